/*
 * Turns a column number counted from 1 into spreadsheet letters, built backwards from the end of a
 * buffer.
 */
#include "platform/column_letters.h"

#include <stdexcept>

namespace platform {

char* PutColumnLetters(int column, char* end) {
    if (column < 1)
        throw std::out_of_range("номер столбца меньше 1: " + std::to_string(column));
    while (column > 0) {
        *--end = static_cast<char>('A' + (column - 1) % 26);
        column = (column - 1) / 26;
    }
    return end;
}

std::string ColumnLetters(int column) {
    char text[8]; // 26 to the 7th is more than any int
    char* const end = text + sizeof text;
    return std::string(PutColumnLetters(column, end), end);
}

} // namespace platform
