#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

// Every member name the engine answers. A call's name is looked up once; each object then
// switches on the id.
enum class Member : uint8_t {
    Unknown,
    Activate,
    ActiveWindow,
    Add,
    Bold,
    Borders,
    Cells,
    Close,
    ColorIndex,
    ColumnWidth,
    Columns,
    Count,
    End,
    Font,
    FreezePanes,
    HorizontalAlignment,
    Item,
    LineStyle,
    MergeCells,
    Name,
    NumberFormat,
    Open,
    Orientation,
    Range,
    Row,
    RowHeight,
    Rows,
    Saved,
    Select,
    Sheets,
    SheetsInNewWorkbook,
    ShrinkToFit,
    Size,
    Value,
    VerticalAlignment,
    Visible,
    Weight,
    WorkBooks,
    WorkSheets,
    WrapText,
};

// The member a name stands for, without regard to case; Unknown for any other name.
Member MemberOf(std::string_view name);

} // namespace engine
