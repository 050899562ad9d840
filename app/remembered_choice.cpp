/*
 * Loads and saves the remembered choice in a folder, falling back to defaults on read and ignoring
 * failures on write.
 */
#include "app/remembered_choice.h"

#include <exception>
#include <filesystem>

namespace fs = std::filesystem;

RememberedChoice ReadRememberedChoice(const std::string& folder) {
    RememberedChoice choice;
    if (folder.empty())
        return choice;
    const fs::path place(folder);
    try {
        choice.options = ReadOptionsFile((place / kRememberedOptionsName).string());
    } catch (const std::exception&) {
        // Nothing sound was kept: the boxes start ticked, and the next exit writes it anew.
    }
    choice.settings = platform::ReadSettingsFile((place / kRememberedSettingsName).string());
    return choice;
}

void WriteRememberedChoiceQuietly(const std::string& folder, const RememberedChoice& choice) {
    if (folder.empty())
        return;
    const fs::path place(folder);
    std::error_code error;
    // A failure here is left to the writes below, which fail quietly.
    fs::create_directories(place, error);
    WriteOptionsFileQuietly((place / kRememberedOptionsName).string(), choice.options);
    // The settings file is tried even when the options file could not be written.
    try {
        platform::WriteSettingsFile((place / kRememberedSettingsName).string(), choice.settings);
    } catch (const std::exception&) {
    }
}
