// floor_xlsxwriter [--constant-memory] REPORT JOURNAL OUTPUT.xlsx: the counter table with
// nothing between the
// inputs and the file. The report goes through the same parser as pelvar-batch; the
// journal is read with FreeXL directly; every cell, format, width, height, merge and
// freeze that pelvar-batch writes with all counters shown, its default font, its page
// setup and column A fitted to the directions, is written straight through libxlsxwriter:
// no automation layer, no spreadsheet model. With --constant-memory the
// workbook is written in libxlsxwriter's constant_memory mode (each row goes to disk as the
// next begins; strings inline instead of shared). The benchmarks measure the program
// against both.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <freexl.h>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>
#include <xlsxwriter.h>

#include "readers/int_conversion.h"
#include "readers/report_parser.h"
#include "records/counter_table.h"
#include "records/line_key.h"
#include "records/steck.h"
#include "spreadsheet/engine/model/workbook.h"
#include "table/table_writer.h"
#include "table/title_ranges.h"

namespace {

std::string CellText(const FreeXL_CellValue& cell) {
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return std::to_string(cell.value.int_value);
    case FREEXL_CELL_DOUBLE: {
        const double v = cell.value.double_value;
        if (v == std::floor(v) && std::fabs(v) < 1e15)
            return std::to_string(static_cast<long long>(v));
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", v);
        return text;
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return cell.value.text_value ? cell.value.text_value : "";
    default:
        return "";
    }
}

// The first sheet's rows from row 3 up to the first empty cell in column A.
std::unordered_map<LineKey, std::string, LineKeyHash> ReadJournal(const char* path) {
    const void* xls = nullptr;
    if (freexl_open(path, &xls) != FREEXL_OK)
        throw std::runtime_error(std::string("cannot open ") + path);
    freexl_select_active_worksheet(xls, 0);
    unsigned rows = 0;
    unsigned short columns = 0;
    freexl_worksheet_dimensions(xls, &rows, &columns);
    std::unordered_map<LineKey, std::string, LineKeyHash> directions;
    const auto text = [&](unsigned r, unsigned short c) {
        FreeXL_CellValue cell{};
        if (c >= columns || freexl_get_cell_value(xls, r, c, &cell) != FREEXL_OK)
            return std::string();
        return CellText(cell);
    };
    for (unsigned r = 2; r < rows; ++r) {
        const std::string a = text(r, 0);
        if (a.empty())
            break;
        const auto ltg1 = ParseInteger(a);
        const auto ltg2 = ParseInteger(text(r, 1));
        const auto pdc = ParseInteger(text(r, 2));
        if (!ltg1 || !ltg2 || !pdc)
            throw std::runtime_error("journal row " + std::to_string(r + 1) + " is not numeric");
        directions.try_emplace(LineKey{*ltg1, *ltg2, *pdc}, text(r, 3));
    }
    freexl_close(xls);
    return directions;
}

enum class Colour { None, Red, Blue };

constexpr const char* kFont = "Arial";

// One format per distinct look, made on first use.
class Formats {
public:
    explicit Formats(lxw_workbook* book) : book_(book) {}

    // A framed (medium) or block-framed (thin) text cell, centred and wrapped.
    lxw_format* Cell(int size, bool bold, Colour colour, uint8_t border) {
        const auto key = std::make_tuple(size, bold, colour, border);
        auto found = cells_.find(key);
        if (found != cells_.end())
            return found->second;
        lxw_format* f = workbook_add_format(book_);
        format_set_font_name(f, kFont);
        format_set_num_format(f, "@");
        if (size != 11)
            format_set_font_size(f, size);
        if (bold)
            format_set_bold(f);
        if (colour == Colour::Red)
            format_set_font_color(f, 0xFF0000);
        else if (colour == Colour::Blue)
            format_set_font_color(f, 0x0000FF);
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        format_set_text_wrap(f);
        if (border != LXW_BORDER_NONE)
            format_set_border(f, border);
        return cells_[key] = f;
    }

    // The red "err" of a line whose LTG numbers did not convert: text, red, nothing else.
    lxw_format* ErrorLtg() {
        if (!errorLtg_) {
            errorLtg_ = workbook_add_format(book_);
            format_set_font_name(errorLtg_, kFont);
            format_set_num_format(errorLtg_, "@");
            format_set_font_color(errorLtg_, 0xFF0000);
        }
        return errorLtg_;
    }

    // The cells that a merged title range covers besides its own.
    lxw_format* MergedRest() {
        if (!mergedRest_) {
            mergedRest_ = workbook_add_format(book_);
            format_set_font_name(mergedRest_, kFont);
            format_set_border(mergedRest_, LXW_BORDER_MEDIUM);
        }
        return mergedRest_;
    }

private:
    lxw_workbook* book_;
    std::map<std::tuple<int, bool, Colour, uint8_t>, lxw_format*> cells_;
    lxw_format* errorLtg_ = nullptr;
    lxw_format* mergedRest_ = nullptr;
};

constexpr double kCounterWidth = 6.14;
constexpr double kNameWidth = 13;
constexpr double kRowHeight = 13.75;

// Landscape A4, the titles on every page, the sheet's name and where the table came from
// above, the page number below.
void SetUpPages(lxw_worksheet* ws, const std::string& heading, bool titles) {
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9);
    worksheet_set_margins(ws, 10 / 25.4, 10 / 25.4, 0.75, 0.75);
    if (titles) {
        worksheet_repeat_rows(ws, 0, 1);
        worksheet_repeat_columns(ws, 0, 1);
    }
    std::string header = "&L&\"-,Bold\"&A&R";
    for (const char c : heading)
        header += c == '&' ? std::string("&&") : std::string(1, c);
    lxw_header_footer_options margin{};
    margin.margin = 0.3;
    worksheet_set_header_opt(ws, header.c_str(), &margin);
    worksheet_set_footer_opt(ws, "&Cстр. &P из &N", &margin);
}

// The title ranges of one sheet: those within row 1, or those that reach row 2.
template <typename F> void ForTitleRanges(bool dlu, bool twoRows, F&& f) {
    for (const TitleRange& r : TitleRanges(TableSelection::All(), 2, 1)) {
        if ((r.sheet == 2) != dlu || (r.startRow != r.endRow) != twoRows)
            continue;
        f(std::min(r.startRow, r.endRow) - 1, r.startColumn - 1, std::max(r.startRow, r.endRow) - 1,
          r.endColumn - 1);
    }
}

// Merges come before the titles, which are written over their padding. In constant_memory
// mode rows go strictly in order: a merge that reaches row 2 waits until row 2 is the
// current row, or its padding would end row 1 early. The file holds the same cells.
void WriteHeader(lxw_worksheet* ws, Formats& formats, bool dlu, bool constantMemory,
                 double nameWidth) {
    lxw_format* title = formats.Cell(10, true, Colour::None, LXW_BORDER_MEDIUM);
    const auto merge = [&](int top, int left, int bottom, int right) {
        worksheet_merge_range(ws, lxw_row_t(top), lxw_col_t(left), lxw_row_t(bottom),
                              lxw_col_t(right), "", formats.MergedRest());
    };
    if (nameWidth == kNameWidth) {
        worksheet_set_column(ws, 0, 1, kNameWidth, nullptr);
    } else {
        worksheet_set_column(ws, 0, 0, nameWidth, nullptr);
        worksheet_set_column(ws, 1, 1, kNameWidth, nullptr);
    }
    worksheet_freeze_panes(ws, 2, 2);

    worksheet_set_row(ws, 0, 13.75, nullptr);
    ForTitleRanges(dlu, false, merge);
    if (!constantMemory)
        ForTitleRanges(dlu, true, merge);
    worksheet_write_string(ws, 0, 0, "Направление", title);
    worksheet_write_string(ws, 0, 1, "LTG", title);
    int column = 2;
    for (const CounterGroup& group : kCounterGroups) {
        const char* groupTitle = dlu ? group.dluTitle : group.tgrpTitle;
        if (!groupTitle)
            continue;
        worksheet_write_string(ws, 0, lxw_col_t(column), groupTitle, title);
        column += group.lastCounter - group.firstCounter + 1;
    }

    worksheet_set_row(ws, 1, 24.75, nullptr);
    if (constantMemory)
        ForTitleRanges(dlu, true, merge);
    column = 2;
    for (const CounterGroup& group : kCounterGroups) {
        if (!(dlu ? group.dluTitle : group.tgrpTitle))
            continue;
        for (int n = group.firstCounter; n <= group.lastCounter; ++n) {
            const CounterInfo& counter = kCounters[n];
            worksheet_write_string(
                ws, 1, lxw_col_t(column), counter.columnTitle,
                formats.Cell(counter.titleFontSize, true, Colour::None, LXW_BORDER_MEDIUM));
            ++column;
        }
    }
    worksheet_set_column(ws, 2, lxw_col_t(column - 1), kCounterWidth, nullptr);
}

void WriteRecord(lxw_worksheet* ws, Formats& formats, const tApoint& r, int row, bool dlu,
                 double nameWidth) {
    const auto at = lxw_row_t(row - 1);
    const double height = table::DirectionWidth(r.direction) > table::kDirectionWidthLimit
                              ? table::DirectionRowHeight(r.direction, nameWidth)
                              : 0;
    worksheet_set_row(ws, at, height > 0 ? height : kRowHeight, nullptr);
    lxw_format* name = formats.Cell(10, true, Colour::None, LXW_BORDER_MEDIUM);
    if (!r.direction.empty())
        worksheet_write_string(ws, at, 0, r.direction.c_str(), name);
    else
        worksheet_write_blank(ws, at, 0, name);
    if (r.ltg1 != -1) {
        const std::string ltg =
            std::to_string(r.ltg1) + "-" + std::to_string(r.ltg2) + "-" + std::to_string(r.pdcLink);
        worksheet_write_string(ws, at, 1, ltg.c_str(), name);
    } else {
        worksheet_write_string(ws, at, 1, "err", formats.ErrorLtg());
    }
    int column = 2;
    for (int n = 0; n < kCounterCount; ++n) {
        if (dlu && !HasDluColumn(n))
            continue;
        const int32_t v = r.counters[n];
        Colour colour = Colour::Red;
        if (v == 0 || (dlu && n == 0))
            colour = Colour::None;
        if (v == -1)
            colour = Colour::Blue;
        const std::string text = v == -1 ? "err" : std::to_string(v);
        worksheet_write_string(ws, at, lxw_col_t(column), text.c_str(),
                               formats.Cell(10, v != 0, colour, LXW_BORDER_THIN));
        ++column;
    }
}

} // namespace

int main(int argc, char** argv) {
    const bool constantMemory = argc == 5 && std::string(argv[1]) == "--constant-memory";
    if (argc != 4 && !constantMemory) {
        std::fprintf(stderr,
                     "usage: floor_xlsxwriter [--constant-memory] REPORT JOURNAL OUTPUT.xlsx\n");
        return 2;
    }
    const char* const* files = argv + (constantMemory ? 2 : 1);
    try {
        sTeck<tApoint> records;
        readers::ParseReport(readers::ReadReportFile(files[0]), records);
        const auto directions = ReadJournal(files[1]);

        lxw_workbook_options options{};
        options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
        lxw_workbook* book = workbook_new_opt(files[2], &options);
        if (!book)
            throw std::runtime_error(std::string("cannot create ") + files[2]);
        // Column A is as wide as its widest name needs before any row is written.
        double widest[2] = {kNameWidth, kNameWidth};
        std::vector<const std::string*> named(static_cast<std::size_t>(records.Count()));
        for (int i = 0; i < records.Count(); ++i) {
            const tApoint r = records.At(i);
            const auto found = directions.find(KeyOf(r));
            if (found != directions.end())
                named[static_cast<std::size_t>(i)] = &found->second;
            const std::string name = found == directions.end() ? r.direction
                                     : r.ltg1 == -1            ? std::string("err")
                                                               : found->second;
            double& w = widest[r.isDlu ? 1 : 0];
            w = std::max(w, table::DirectionWidth(name));
        }
        for (double& w : widest)
            w = std::min(w, table::kDirectionWidthLimit);

        engine::WorkbookOrigin origin{files[0], "", files[1], std::chrono::system_clock::now()};
        const std::string heading = engine::OriginHeading(origin);
        if (lxw_format* normal = STAILQ_FIRST(book->formats))
            format_set_font_name(normal, kFont);
        Formats formats(book);
        lxw_worksheet* tgrp = workbook_add_worksheet(book, "TGRP");
        lxw_worksheet* dlu = workbook_add_worksheet(book, "DLU");
        lxw_worksheet* third = workbook_add_worksheet(book, "Лист3");
        SetUpPages(tgrp, heading, true);
        SetUpPages(dlu, heading, true);
        SetUpPages(third, heading, false);
        WriteHeader(tgrp, formats, false, constantMemory, widest[0]);
        WriteHeader(dlu, formats, true, constantMemory, widest[1]);
        worksheet_activate(dlu);

        int tgrpRow = 3;
        int dluRow = 3;
        for (int i = 0; i < records.Count(); ++i) {
            tApoint r = records.At(i);
            if (const std::string* name = named[static_cast<std::size_t>(i)])
                r.direction = r.ltg1 == -1 ? "err" : *name;
            if (r.isDlu)
                WriteRecord(dlu, formats, r, dluRow++, true, widest[1]);
            else
                WriteRecord(tgrp, formats, r, tgrpRow++, false, widest[0]);
        }
        if (workbook_close(book) != LXW_NO_ERROR)
            throw std::runtime_error(std::string("cannot write ") + files[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "floor_xlsxwriter: %s\n", error.what());
        return 1;
    }
    return 0;
}
