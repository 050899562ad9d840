#pragma once

#include <array>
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

struct MemberName {
    std::string_view text;
    Member member;
};

// Each member's name as the calls spell it.
inline constexpr std::array<MemberName, 39> kMemberNames = {{
    {"Activate", Member::Activate},
    {"ActiveWindow", Member::ActiveWindow},
    {"add", Member::Add},
    {"Bold", Member::Bold},
    {"Borders", Member::Borders},
    {"Cells", Member::Cells},
    {"Close", Member::Close},
    {"ColorIndex", Member::ColorIndex},
    {"ColumnWidth", Member::ColumnWidth},
    {"Columns", Member::Columns},
    {"Count", Member::Count},
    {"End", Member::End},
    {"Font", Member::Font},
    {"FreezePanes", Member::FreezePanes},
    {"HorizontalAlignment", Member::HorizontalAlignment},
    {"Item", Member::Item},
    {"LineStyle", Member::LineStyle},
    {"MergeCells", Member::MergeCells},
    {"Name", Member::Name},
    {"NumberFormat", Member::NumberFormat},
    {"Open", Member::Open},
    {"Orientation", Member::Orientation},
    {"Range", Member::Range},
    {"Row", Member::Row},
    {"RowHeight", Member::RowHeight},
    {"Rows", Member::Rows},
    {"Saved", Member::Saved},
    {"Select", Member::Select},
    {"Sheets", Member::Sheets},
    {"SheetsInNewWorkbook", Member::SheetsInNewWorkbook},
    {"ShrinkToFit", Member::ShrinkToFit},
    {"Size", Member::Size},
    {"Value", Member::Value},
    {"VerticalAlignment", Member::VerticalAlignment},
    {"Visible", Member::Visible},
    {"Weight", Member::Weight},
    {"WorkBooks", Member::WorkBooks},
    {"WorkSheets", Member::WorkSheets},
    {"WrapText", Member::WrapText},
}};

// The member a name stands for, without regard to case; Unknown for any other name.
Member MemberOf(std::string_view name);

} // namespace engine
