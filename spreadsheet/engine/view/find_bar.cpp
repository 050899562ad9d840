/*
 * Builds the find bar: a label, a text field, back and forward arrow buttons, a red label for the
 * outcome and a close button, all hidden until Open is called. Either arrow button, and Enter or
 * Shift+Enter in the field, emits FindAsked with its direction, and ShowNotFound is there for the
 * answer. The close button and Escape both hide the bar and emit Closed.
 */
#include "spreadsheet/engine/view/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace engine {

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    setObjectName("FindBar");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    auto* label = new QLabel(QStringLiteral("Найти:"), this);
    field_ = new QLineEdit(this);
    field_->setClearButtonEnabled(true);
    field_->setMinimumWidth(240);
    label->setBuddy(field_);
    auto* previous = new QToolButton(this);
    previous->setArrowType(Qt::UpArrow);
    previous->setToolTip(QStringLiteral("Предыдущее (Shift+Enter)"));
    auto* next = new QToolButton(this);
    next->setArrowType(Qt::DownArrow);
    next->setToolTip(QStringLiteral("Следующее (Enter)"));
    outcome_ = new QLabel(this);
    outcome_->setStyleSheet(QStringLiteral("color: #b00000"));
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Закрыть (Esc)"));
    layout->addWidget(label);
    layout->addWidget(field_);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(outcome_);
    layout->addStretch(1);
    layout->addWidget(close);
    // The field's key presses pass through eventFilter first, so Enter and Escape are handled
    // there instead of by the line edit.
    field_->installEventFilter(this);
    connect(previous, &QToolButton::clicked, this, [this] { emit FindAsked(false); });
    connect(next, &QToolButton::clicked, this, [this] { emit FindAsked(true); });
    // Editing the text clears an earlier "не найдено", which was about the old text.
    connect(field_, &QLineEdit::textEdited, this, [this] { ShowNotFound(false); });
    connect(close, &QToolButton::clicked, this, [this] {
        hide();
        emit Closed();
    });
    hide();
}

void FindBar::Open() {
    show();
    field_->setFocus();
    field_->selectAll();
}

QString FindBar::Text() const {
    return field_->text();
}

void FindBar::ShowNotFound(bool notFound) {
    outcome_->setText(notFound ? QStringLiteral("не найдено") : QString());
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Holding Shift searches backward and anything else searches forward; returning true
            // keeps the key from reaching the field.
            emit FindAsked(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide();
            emit Closed();
            return true;
        }
    }
    // Other events, and events of other watched objects, take the usual way.
    return QWidget::eventFilter(watched, event);
}

} // namespace engine
