#pragma once

#include <string>
#include <vector>

namespace engine {

class Worksheet;

// Cells as a spreadsheet application puts them on the clipboard: tab-separated text, and
// an HTML table that keeps bold type, colours, alignment and merged ranges for a mail.
struct CopiedCells {
    std::string tsv;
    std::string html;
};

// The cells of rows (from 1, in the order given) between columns left and right. The
// application's lock must be held.
CopiedCells CopyCells(const Worksheet& sheet, const std::vector<int>& rows, int left, int right);

} // namespace engine
