#pragma once

#include <string>

namespace platform {

// A column's letters, counted from 1, as spreadsheets name their columns: "A" to "Z", then
// "AA" to "AZ", "BA" and on. A column below 1 is std::out_of_range.
std::string ColumnLetters(int column);

// The same letters built in place, ending at end; returns where they start. At most 7 of
// them. For callers that make an address for every cell.
char* PutColumnLetters(int column, char* end);

} // namespace platform
