/*
 * Stores settings as escaped name=value lines: FormatSettings writes each map entry in key order,
 * ParseSettings reads them back, and the file functions add the size-limited read and the atomic
 * write.
 */
#include "platform/settings_file.h"

#include "platform/atomic_file.h"
#include "platform/input_reading.h"

namespace platform {

namespace {

std::string Escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// A backslash takes the next character, with n and r turned into line breaks; a lone backslash at
// the end stays as it is.
std::string Unescaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

} // namespace

std::string FormatSettings(const Settings& settings) {
    std::string text;
    for (const auto& [name, value] : settings)
        text += Escaped(name) + "=" + Escaped(value) + "\n";
    return text;
}

Settings ParseSettings(std::string_view text) {
    Settings settings;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A file with CRLF line ends reads the same as one with LF.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Only the first '=' splits, so a value may hold '=' itself; a later line with the same
        // name overwrites an earlier one.
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos && equals > 0)
            settings[Unescaped(line.substr(0, equals))] = Unescaped(line.substr(equals + 1));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return settings;
}

Settings ReadSettingsFile(const std::string& path) {
    try {
        return ParseSettings(ReadInputFile(path, kSmallFileSizeLimit));
    } catch (const InputFileError&) {
        return {};
    }
}

void WriteSettingsFile(const std::string& path, const Settings& settings) {
    WriteFileAtomically(path, FormatSettings(settings));
}

} // namespace platform
