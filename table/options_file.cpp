/*
 * Converts Options to and from the settings text. FormatOptions writes one "1" or "0" line per
 * box. FromOptionsText splits text into lines, and FromOptionLines checks the line count and every
 * value. ReadOptionsFile and WriteOptionsFile add file access and name the path in their errors.
 */
#include "table/options_file.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

#include "platform/atomic_file.h"
#include "platform/input_reading.h"

namespace {
// One line for the dialog's show-at-start box, then one per counter.
constexpr int kOptionLines = 1 + kCounterCount;
} // namespace

Options Options::AllTicked() {
    Options options;
    options.showAtStart = true;
    options.shown.fill(true);
    return options;
}

std::string FormatOptions(const Options& options) {
    std::string text;
    // Every line is three characters, a digit and CR LF.
    text.reserve(kOptionLines * 3);
    text += options.showAtStart ? "1\r\n" : "0\r\n";
    for (bool ticked : options.shown)
        text += ticked ? "1\r\n" : "0\r\n";
    return text;
}

Options FromOptionLines(const std::vector<std::string>& lines) {
    if (lines.size() != static_cast<std::size_t>(kOptionLines))
        throw std::invalid_argument("в файле должно быть " + std::to_string(kOptionLines) +
                                    " строки, а их " + std::to_string(lines.size()));
    Options options;
    for (int k = 0; k < kOptionLines; ++k) {
        const std::string& line = lines[k];
        if (line != "1" && line != "0")
            throw std::invalid_argument("строка " + std::to_string(k + 1) +
                                        ": ожидается \"1\" или \"0\", а стоит \"" + line + "\"");
        if (k == 0)
            options.showAtStart = line == "1";
        else
            options.shown[k - 1] = line == "1";
    }
    return options;
}

Options FromOptionsText(std::string_view text) {
    // An editor may have saved it as UTF-8 with a byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<std::string> lines;
    // Splitting example: "1\r\n0" gives "1" and "0". A final CR LF leaves empty text and adds no
    // line, but a blank line in between becomes an empty line and fails validation.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return FromOptionLines(lines);
}

Options ReadOptionsFile(const std::string& path) {
    std::error_code error;
    // The error_code overload returns false when the path cannot be checked, leaving the read
    // below to report the failure.
    if (std::filesystem::is_directory(path, error))
        throw std::runtime_error("Вместо файла настроек указана папка \"" + path + "\"");
    std::string content;
    try {
        // The size limit stops an oversized file from being loaded whole.
        content = platform::ReadInputFile(path, platform::kSmallFileSizeLimit);
    } catch (const platform::InputFileError& error) {
        throw std::runtime_error("Не удалось прочитать файл настроек \"" + path +
                                 "\": " + error.what());
    }
    try {
        return FromOptionsText(content);
    } catch (const std::invalid_argument& e) {
        // Only content errors get the path prefix here; read errors were wrapped above.
        throw std::runtime_error("Файл настроек \"" + path + "\": " + e.what());
    }
}

void WriteOptionsFile(const std::string& path, const Options& options) {
    platform::WriteFileAtomically(path, FormatOptions(options));
}

void WriteOptionsFileQuietly(const std::string& path, const Options& options) {
    try {
        // Any std::exception is swallowed, including the runtime_error WriteOptionsFile throws.
        WriteOptionsFile(path, options);
    } catch (const std::exception&) {
    }
}
