/*
 * Turns the settings dialog's 44 box states into file text and saves it, ignoring any failure.
 */
#include "app/options_file.h"

#include <exception>

#include "platform/atomic_file.h"

std::string FormatOptionsFile(const std::array<bool, 44>& states) {
    std::string text;
    // Each line is one digit plus CR LF, 3 characters.
    text.reserve(44 * 3);
    for (bool ticked : states)
        text += ticked ? "1\r\n" : "0\r\n";
    return text;
}

void WriteOptionsFileQuietly(const std::string& path, const std::string& text) {
    try {
        platform::WriteFileAtomically(path, text);
    } catch (const std::exception&) {
    }
}
