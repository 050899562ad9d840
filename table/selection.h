#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "spreadsheet/excel_class.h"

// The counter selection as the settings dialog's OK button leaves it: the flags and the
// two column counts computed from them.
TableSelection SelectionOf(const std::array<bool, kCounterCount>& shown);

// The options file's lines: line 1 is the dialog's own show-at-start box, lines 2 to 44 the
// counters 0 to 42, each "1" or "0". Throws std::invalid_argument naming the line.
TableSelection FromOptionLines(const std::vector<std::string>& lines);

// The options file's text, lines ended by CR LF or LF; the last line end may be missing.
TableSelection FromOptionsText(std::string_view text);

// Reads an options file. Throws std::runtime_error naming the file, and the line when the
// content is wrong.
TableSelection ReadOptionsFile(const std::string& path);
