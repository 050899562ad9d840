/*
 * Builds the forms' small widgets: a font with fallbacks, a radio group read by item index, a
 * progress bar that wraps around and shares its tag with other threads, and a client area that
 * paints one line of text.
 */
#include "app/form_widgets.h"

#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

QFont FormFont() {
    // "MS Sans Serif" is not on these machines; the fallback keeps its small size.
    QFont font;
    // The families are tried in order, so a machine without the first takes the next; the 8-point
    // size holds either way.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 2, 4);
    // Every button has the group as parent, so checking one unchecks the others, and the list
    // order gives the index.
    for (const QString& text : items) {
        auto* button = new QRadioButton(text, this);
        layout->addWidget(button);
        buttons_ << button;
    }
    layout->addStretch();
}

int TRadioGroup::ItemIndex() const {
    for (int i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked())
            return i;
    return -1;
}

void TRadioGroup::SetItemIndex(int index) {
    // An index out of range, -1 included, changes nothing.
    if (index >= 0 && index < buttons_.size())
        buttons_[index]->setChecked(true);
}

QRadioButton* TRadioGroup::Item(int index) const {
    return buttons_.value(index);
}

int TRadioGroup::ItemCount() const {
    return static_cast<int>(buttons_.size());
}

TProgressBar::TProgressBar(std::atomic<int>& tag, QWidget* parent)
    : QProgressBar(parent), tag_(tag) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

void TProgressBar::StepIt() {
    int position = value() + step_;
    if (position > maximum())
        position = minimum() + (position - minimum()) % (maximum() - minimum());
    setValue(position);
}

void ClientArea::SetText(const QString& text) {
    text_ = text;
    update();
}

void ClientArea::paintEvent(QPaintEvent*) {
    if (text_.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    // The point is the baseline, one ascent below y = 10, so the text's top sits at (10, 10); an
    // empty text paints nothing.
    painter.drawText(QPoint(10, 10 + painter.fontMetrics().ascent()), text_);
}
