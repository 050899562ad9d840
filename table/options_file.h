#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "table/selection.h"

// "save_option.txt": the settings dialog's check boxes, one line each, "1" or "0" and
// CR LF. Line 1 is the dialog's own show-at-start box, lines 2 to 44 the counters 0 to 42.
struct Options {
    bool showAtStart = true;
    std::array<bool, kCounterCount> shown{};

    TableSelection Selection() const { return SelectionOf(shown); }
    // As the dialog starts when nothing was kept: every box ticked.
    static Options AllTicked();
};

std::string FormatOptions(const Options& options);

// The file's lines, without their ends. Throws std::invalid_argument naming the line.
Options FromOptionLines(const std::vector<std::string>& lines);

// The file's text, lines ended by CR LF or LF; the last line end may be missing, a UTF-8
// byte-order mark may stand ahead.
Options FromOptionsText(std::string_view text);

// Throws std::runtime_error naming the file, and the line when the content is wrong.
Options ReadOptionsFile(const std::string& path);

// Writes the file whole or not at all. Throws std::runtime_error naming the file.
void WriteOptionsFile(const std::string& path, const Options& options);

// The same, but every failure is ignored: the program writes the file while it closes, and
// closing must go on.
void WriteOptionsFileQuietly(const std::string& path, const Options& options);
