#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace engine {

// The bar under the sheet in which the window finds a text: Enter for the next cell,
// Shift+Enter for the one before, Escape to close it. It only asks; the window searches.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

    // Shows the bar with its text selected and the focus in it.
    void Open();
    QString Text() const;
    // "не найдено" beside the text, or nothing.
    void ShowNotFound(bool notFound);

    QLineEdit* Field() const { return field_; }
    QLabel* Outcome() const { return outcome_; }

signals:
    void FindAsked(bool forward);
    void Closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* field_;
    QLabel* outcome_;
};

} // namespace engine
