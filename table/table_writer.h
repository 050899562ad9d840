#pragma once

#include <string>

#include "spreadsheet/excel_class.h"

// The helpers that every cell and range of the counter table goes through. They work on the
// session's result workbook and leave the worksheet they used in the session's `sheet`.
// Sheet 1 is "TGRP", sheet 2 "DLU". FreezeTitles and WriteTable are members of Excel_Class
// and are defined beside these.
namespace table {

// "C3" for row 3, column 3; "AE10" for row 10, column 31.
std::string CellAddress(int row, int column);
// The letters alone: "C" for column 3, "AA" for column 27.
std::string ColumnLetters(int column);

struct CellStyle {
    double rowHeight;
    double columnWidth;
    bool framed;
    int fontSize;
    bool bold;
    CellColour colour;
};

// Stores the text as text, sets the width of the whole column and the height of the whole
// row, then the font, alignment and frame of the cell.
void WriteCell(Excel_Class& session, int sheetNumber, int row, int column, const std::string& text,
               const CellStyle& style);

// A red "err" that keeps the width, height, font and frame the sheet had there.
void WriteErrorCell(Excel_Class& session, int sheetNumber, int row, int column);

// Merges and frames the cells between two corners given in either order. The note explains
// the range to whoever reads the code or the settings dialog; the workbook never gets it.
void MergeRange(Excel_Class& session, int sheetNumber, int startRow, int startColumn, int endRow,
                int endColumn, const std::string& note);

// The 26 fixed title ranges, first those of "TGRP", then those of "DLU", placed relative to
// the column title row and the first column.
void MergeTitleRanges(Excel_Class& session, int row, int column);

} // namespace table
