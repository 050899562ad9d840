#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "records/steck.h"

namespace readers {

// The counter report's lines as views into text: breaks are an LF with any CRs ahead of
// it, a lone CR or a lone LF; a last line without a break counts.
std::vector<std::string_view> SplitReportLines(std::string_view text);

// The whole file as bytes: a regular file within platform::kReportSizeLimit. Throws
// std::runtime_error naming the file when it is none, or cannot be opened or read.
std::string ReadReportFile(const std::string& path);

// One counter record per block of the report's text, pushed onto records in the report's
// order; returns how many. Text saved as UTF-16 or UTF-8 is read in Windows-1251 first, so
// that columns count characters; a NUL reads as a blank. A field that does not convert
// becomes -1; nothing here throws for the text.
int ParseReport(std::string_view text, sTeck<tApoint>& records);

} // namespace readers
