#include "platform/qt/guide_window.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace platform {

GuideWindow::GuideWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("GuideWindow");
    setWindowTitle(QStringLiteral("Руководство пользователя Pelvar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    browser_ = new QTextBrowser(this);
    // Links to the web go to the desktop's browser; links within the guide stay here.
    browser_->setOpenExternalLinks(true);
    layout->addWidget(browser_);
    resize(900, 700);
}

bool GuideWindow::Open(const QString& path) {
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        return false;
    // The source's own folder is where "images/..." is looked up.
    browser_->setSource(QUrl::fromLocalFile(file.absoluteFilePath()),
                        QTextDocument::MarkdownResource);
    return !browser_->document()->isEmpty();
}

} // namespace platform
