#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "records/records.h"
#include "records/steck.h"
#include "spreadsheet/automation.h"
#include "table/selection.h"

// The counter table in the result workbook. Sheet 1 is "TGRP", sheet 2 "DLU". Every step
// issues its server calls by member name, one by one in a fixed order; nothing is batched
// and nothing is read back.
namespace table {

// Why a cell of the table says "err": the sheet's number (1 "TGRP", 2 "DLU"), the cell's
// row and column, and where the report has the value.
struct CellNote {
    int sheet;
    int row;
    int column;
    std::string text;
    bool operator==(const CellNote&) const = default;
};

// The session's handles as the writer works on them. Each step leaves the worksheet it
// used in `sheet`.
struct Target {
    const automation::Object& app;
    const automation::Object& resultBook;
    automation::Object& sheet;
    // Lets the platform dispatch the messages waiting for the calling thread. May be empty.
    std::function<void()> processMessages;
    // Where the writer tells why each "err" it writes says so, when the record knows. May be
    // null. No server call: the workbook itself keeps nothing of it.
    std::vector<CellNote>* notes = nullptr;

    void NoteWhy(int sheetNumber, int row, int column, const tApoint& record, int counter) const;

    void ProcessMessages() const;
    // The worksheets of the result workbook.
    automation::Variant ResultSheets() const;
};

inline constexpr int kTgrpSheet = 1;
inline constexpr int kDluSheet = 2;

// "C3" for row 3, column 3; "AE10" for row 10, column 31.
std::string CellAddress(int row, int column);

enum class CellColour { None, Red, Blue };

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
void WriteCell(const Target& target, int sheetNumber, int row, int column, const std::string& text,
               const CellStyle& style);

// The same calls, with a number that a spreadsheet application sums and sorts: the number
// format "General" and the value as a number.
void WriteNumberCell(const Target& target, int sheetNumber, int row, int column, double value,
                     const CellStyle& style);

// A data row's counter cell: not framed, size 10, at the counter columns' width and height.
CellStyle CounterCellStyle(bool bold, CellColour colour);

// A red "err" that keeps the width, height, font and frame the sheet had there.
void WriteErrorCell(const Target& target, int sheetNumber, int row, int column);

// Merges and frames the cells between two corners given in either order. The note explains
// the range to whoever reads the code or the settings dialog; the workbook never gets it.
void MergeRange(const Target& target, int sheetNumber, int startRow, int startColumn, int endRow,
                int endColumn, const std::string& note);

// The title ranges that the selection gives (TitleRanges), first those of "TGRP", then
// those of "DLU", placed relative to the column title row and the first column.
void MergeTitleRanges(const Target& target, int row, int column, const TableSelection& selection);

// Freezes both sheets above and left of address. A sheet that cannot be frozen only costs
// the user some scrolling: every failure is swallowed.
void FreezeTitles(const Target& target, const std::string& address);
// Selects the sheet of that name and freezes it above and left of address; it stays the
// selected sheet. Failures pass to the caller.
void FreezeSheet(const Target& target, const std::string& name, const std::string& address);

// Thin edges around a range of the sheet, such as "C3:AS122".
void FrameThin(const Target& target, int sheetNumber, const std::string& rangeText);

// The whole table: the titles, the merged title ranges, one row per record, the frames of
// the counter blocks, and the server shown.
void WriteTable(const Target& target, const sTeck<tApoint>& records,
                const TableSelection& selection);

// The steps of WriteTable, in its order.
// Row 1 the group titles, row 2 the column titles, as far as the selection shows them.
void WriteTitles(const Target& target, const TableSelection& selection);
// What column A of a sheet needs for the directions written in it.
struct DirectionsWritten {
    // The widest name's DirectionWidth; 0 before any.
    double widest = 0;
    // The rows whose name is wider than kDirectionWidthLimit, with it, in order: only these
    // can need more than one line.
    std::vector<std::pair<int, std::string>> overLimit;

    void Add(int row, const std::string& name);
};
// How many records went to each sheet, from row 3 on, and their directions.
struct RowsWritten {
    int tgrp = 0;
    int dlu = 0;
    DirectionsWritten tgrpDirections;
    DirectionsWritten dluDirections;
};
// "12-3-5": the LTG pair and the PDC link as column 2 shows them.
std::string LtgText(const tApoint& record);
// The direction in column 1 and the LTG pair with the PDC link in column 2 of a data row;
// returns the column where the counters start.
int WriteLineHead(const Target& target, int sheetNumber, int row, const tApoint& record);
// A whole data row: the head, then each counter the sheet shows, as the record has it.
void WriteRecordRow(const Target& target, int sheetNumber, int row, const tApoint& record,
                    const TableSelection& selection);
RowsWritten WriteRecordRows(const Target& target, const sTeck<tApoint>& records,
                            const TableSelection& selection);
// The widest the direction column grows to fit its names, in column units.
inline constexpr double kDirectionWidthLimit = 40;
// The column units that name needs in one line of a direction cell.
double DirectionWidth(const std::string& name);
// The height a row needs for its direction in a column width units wide, in points; 0 when
// the row's own height holds it (one line).
double DirectionRowHeight(const std::string& name, double width);
// Column A of each sheet as wide as its longest direction needs, from the data rows' 13 up
// to kDirectionWidthLimit; a row whose name is longer still grows to hold its lines.
void FitDirectionColumns(const Target& target, const RowsWritten& rows);
// The thin frames of the counter blocks follow the dialog's counts, not the columns written;
// a sheet whose count is 0 gets none.
void FrameCounterBlocks(const Target& target, const RowsWritten& rows,
                        const TableSelection& selection);
void ShowServer(const Target& target);

} // namespace table
