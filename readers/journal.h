#pragma once

#include <string>

#include "records/records.h"
#include "records/steck.h"
#include "spreadsheet/automation.h"

// The cross-connection journal: rows from 3 on of its first worksheet, columns A to D.
namespace readers {

// The first row from 3 on whose cell in column A reads as empty text. A cell of blanks
// counts as filled, and so does a formula whose result the file does not hold.
int FirstEmptyRow(const automation::Object& sheet);

// Rows 3 up to endRow, not including it, pushed onto rows: the LTG pair and the PDC link
// as integers, the direction as text. A cell that is not an integer throws
// ConversionError naming the file of path, the row, the column and the text; so does a
// cell whose formula's result the file does not hold.
void ReadJournalRows(const automation::Object& sheet, const std::string& path, int endRow,
                     sTeck<Small_tApoint>& rows);

// What the user should know of a journal read up to endRow, one line each, or empty
// text: the first sheet is hidden, no row was read, filled rows follow the empty row that
// ended the reading.
std::string JournalWarning(const automation::Object& sheet, const std::string& path, int endRow);

// Gives each record the direction of the earliest journal row of its line; a record whose
// LTG line did not convert gets "err" when such a row exists.
void MatchJournal(const sTeck<Small_tApoint>& rows, sTeck<tApoint>& records);

} // namespace readers
