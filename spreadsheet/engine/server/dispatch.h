#pragma once

#include <memory>

#include "spreadsheet/automation.h"
#include "spreadsheet/engine/model/workbook.h"

namespace engine {

class Application;
class Workbook;

// The automation side of the engine: objects that answer calls by member name, each call
// made under the application's lock. Failures are automation::AutomationError naming the
// member and the reason.
//
// application: get "WorkBooks" [n], "WorkSheets" [n], "Sheets" name|n, "ActiveWindow",
//   "SheetsInNewWorkbook", "Visible"; put "SheetsInNewWorkbook", "Visible".
// workbooks: call "add", "Open" path (both return the workbook); get "Item" n, "Count".
// workbook: call "Close", "Activate"; get "WorkSheets" [n], "Sheets" [name|n], "Name".
// worksheets: get "Item" n|name, "Count".
// worksheet: get "Cells" row, column; "Range" address; "Columns" address|n;
//   "Rows" address|n; "Select"; "Name"; put "Name".
// range: get "Select", "Value", "Font", "Borders", "NumberFormat", "MergeCells",
//   "ColumnWidth", "RowHeight"; put "Value", "NumberFormat", "WrapText", "ShrinkToFit",
//   "MergeCells", "Orientation", "HorizontalAlignment", "VerticalAlignment",
//   "ColumnWidth", "RowHeight".
// font: get and put "Size", "ColorIndex", "Bold".
// borders: get "Item" 1..4 (left, right, top, bottom edge of every cell).
// border: get and put "LineStyle", "Weight".
// window: get and put "FreezePanes".
automation::Object ApplicationObject(std::shared_ptr<Application> app);

// The object that "add" and "Open" return for book.
automation::Object WorkbookObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book);

// Tells the workbook behind book where it came from; false when book is no workbook of
// this engine. No call by member name: nothing a server would see.
bool SetWorkbookOrigin(const automation::Object& book, WorkbookOrigin origin);

} // namespace engine
