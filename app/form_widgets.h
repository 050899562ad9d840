#pragma once

// The small widgets the forms are built of.

#include <atomic>

#include <QFont>
#include <QGroupBox>
#include <QList>
#include <QProgressBar>
#include <QString>
#include <QStringList>
#include <QWidget>

class QRadioButton;

// The forms' font: "MS Sans Serif" 8 point where it exists.
QFont FormFont();

// A radio group whose choice is an item index.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent);
    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton* Item(int index) const;
    int ItemCount() const;

private:
    QList<QRadioButton*> buttons_;
};

// The progress bar with its integer tag, the end mark: a word the window shares with the
// job's threads, written by the user-interface and worker threads, read by the ticker.
class TProgressBar : public QProgressBar {
    Q_OBJECT
public:
    TProgressBar(std::atomic<int>& tag, QWidget* parent);
    int Tag() const { return tag_.load(); }
    void SetTag(int tag) { tag_.store(tag); }
    int Step() const { return step_; }
    // Adds the step; a step past the maximum starts over from the beginning of the scale.
    void StepIt();

private:
    std::atomic<int>& tag_;
    int step_ = 10;
};

// The client area, which can show one transient line of text at (10, 10).
class ClientArea : public QWidget {
    Q_OBJECT
public:
    explicit ClientArea(QWidget* parent) : QWidget(parent) {}
    void SetText(const QString& text);
    const QString& Text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};
