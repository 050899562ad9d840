#pragma once

#include "session/excel_class.h"
#include "spreadsheet/automation.h"

// What the engine keeps of where a table came from, told by the session once the table is
// written: the header of its printout and of the saved file name the files, and the
// window says why each "err" of it reads so. False when book is no workbook of the engine.
bool NoteTableOrigin(const automation::Object& book, const TableOrigin& origin);
