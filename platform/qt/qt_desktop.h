#pragma once

#include <string>

#include <QString>

#include "platform/desktop.h"

class QObject;

namespace platform {

// Opens files as the desktop's file manager would.
class QtDesktopOpener : public DesktopOpener {
public:
    bool OpenWithDefaultApplication(const std::string& path) override;
};

// The platform's folder for the program's own data of this user; the application's name
// must be set first.
std::string AppDataFolder();
// The platform's folder for the program's settings of this user (~/.config/Pelvar); the
// application's name must be set first.
std::string AppConfigFolder();

// Qt's own texts (standard buttons, the file and print dialogs) in Russian, from Qt's
// translations in folder. The translator belongs to owner and is gone with it. False when
// they are not there: those texts then stay in English and nothing else changes.
bool InstallQtTranslations(QObject* owner, const QString& folder);
// Where Qt keeps its translations.
QString QtTranslationsFolder();

} // namespace platform
