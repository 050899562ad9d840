#pragma once

#include <string>
#include <string_view>
#include <vector>

// The counter report's lines as views into text: breaks are CR LF, a lone CR or a lone LF;
// a last line without a break counts; the text ends at its first NUL.
std::vector<std::string_view> SplitReportLines(std::string_view text);

// The whole file as bytes. Throws std::runtime_error naming the file when it cannot be
// opened or read.
std::string ReadReportFile(const std::string& path);
