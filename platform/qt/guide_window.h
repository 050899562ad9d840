#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace platform {

// The staff's guide, a Markdown file, shown in a window of the program with its pictures.
class GuideWindow : public QWidget {
    Q_OBJECT
public:
    explicit GuideWindow(QWidget* parent = nullptr);

    // Shows the guide at path; the pictures are found relative to its folder. False when
    // the file cannot be read.
    bool Open(const QString& path);

    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

} // namespace platform
