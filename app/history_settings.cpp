#include "app/history_settings.h"

#include <QSettings>

history::HistorySettings LoadHistorySettings() {
    const QSettings stored(QSettings::IniFormat, QSettings::UserScope, "Pelvar", "history");
    history::HistorySettings settings;
    settings.keep = stored.value("keep", true).toBool();
    settings.location = stored.value("location").toString().toStdString();
    return settings;
}

void SaveHistorySettings(const history::HistorySettings& settings) {
    QSettings stored(QSettings::IniFormat, QSettings::UserScope, "Pelvar", "history");
    stored.setValue("keep", settings.keep);
    stored.setValue("location", QString::fromStdString(settings.location));
    stored.sync();
}
