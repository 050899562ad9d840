#include "platform/qt/qt_desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLibraryInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTranslator>
#include <QUrl>

namespace platform {

namespace {
// The desktop's launcher hands a file of a type it has no application for to some other
// program, or fails only after it has returned: ask the desktop first. An answer we cannot
// get leaves the decision to the launcher.
bool HasDefaultApplication(const QString& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return true;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), type.name()});
    if (!query.waitForStarted(3000))
        return true;
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    return !query.readAllStandardOutput().trimmed().isEmpty();
}
} // namespace

bool QtDesktopOpener::OpenWithDefaultApplication(const std::string& path) {
    const QString file = QString::fromStdString(path);
    if (!HasDefaultApplication(file))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

std::string AppDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
}

std::string AppConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString();
}

bool InstallQtTranslations(QObject* owner, const QString& folder) {
    auto* translator = new QTranslator(owner);
    if (!translator->load(QStringLiteral("qtbase_ru"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

QString QtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

} // namespace platform
