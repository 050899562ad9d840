/*
 * Turns a block of sheet cells into both clipboard forms at once. CopyCells walks the given rows
 * and the columns from left to right. It writes each cell's shown value to the tab-separated text
 * and to an HTML cell styled by CellCss. Spans decides whether a merged range can be written as
 * one spanning HTML cell, and the cells that such a range covers are then left out of the HTML
 * table.
 */
#include "spreadsheet/engine/view/sheet_clipboard.h"

#include <algorithm>
#include <cstdio>

#include "spreadsheet/engine/model/style_table.h"
#include "spreadsheet/engine/model/worksheet.h"

namespace engine {

namespace {
// A value with a tab, a line end or a quote is quoted, its quotes doubled.
std::string TsvField(const std::string& text) {
    // For example a"b is written as "a""b", outer quotes included; a value without any of these
    // characters is written as it is.
    if (text.find_first_of("\t\n\r\"") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

std::string HtmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // A line break inside a cell becomes <br>, so it still shows in the HTML table.
        case '\n':
            out += "<br>";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string CellCss(const Style& style) {
    std::string css;
    if (style.bold)
        css += "font-weight:bold;";
    if (const std::optional<uint32_t> rgb = PaletteColor(style.colorIndex)) {
        char colour[16];
        // The mask keeps the low 24 bits, printed as six hex digits, for example color:#FF0000;.
        std::snprintf(colour, sizeof colour, "color:#%06X;", *rgb & 0xFFFFFFu);
        css += colour;
    }
    switch (style.hAlign) {
    case HAlign::Center:
    case HAlign::CenterAcross:
        css += "text-align:center;";
        break;
    case HAlign::Right:
        css += "text-align:right;";
        break;
    // Left and general alignment add nothing.
    default:
        break;
    }
    return css;
}

// The rows and columns a merged range covers among those copied, when it starts at
// (row, column) and lies whole within them; 1 by 1 otherwise.
std::pair<int, int> Spans(const Worksheet& sheet, const std::vector<int>& rows, std::size_t at,
                          int column, int right) {
    const std::optional<CellRange> merge = sheet.MergeAt({rows[at], column});
    // Only the top-left cell of a range may span, and only when the range ends at or before column
    // right.
    if (!merge || merge->top != rows[at] || merge->left != column || merge->right > right)
        return {1, 1};
    int down = 1;
    // down counts rows that follow one another both in the copied list and in the sheet. With rows
    // {3, 4, 6}, a range over rows 3–4 spans 2 rows. A range over rows 3–5 also stops at 2 and
    // fails the check below, so it is copied cell by cell.
    while (at + down < rows.size() && rows[at + down] == rows[at] + down &&
           rows[at + down] <= merge->bottom)
        ++down;
    if (rows[at] + down - 1 != merge->bottom)
        return {1, 1};
    return {down, merge->right - merge->left + 1};
}
} // namespace

CopiedCells CopyCells(const Worksheet& sheet, const std::vector<int>& rows, int left, int right) {
    CopiedCells out;
    out.html = "<html><head><meta http-equiv=\"content-type\" content=\"text/html; "
               "charset=utf-8\"></head><body><table border=\"1\" cellspacing=\"0\">";
    // Cells that a merged range written before covers get no cell of their own in HTML.
    std::vector<std::pair<int, int>> covered; // row index, column
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out.html += "<tr>";
        for (int c = left; c <= right; ++c) {
            const CellPos p{rows[i], c};
            const std::optional<CellRange> merge = sheet.MergeAt(p);
            // Cells of a merge other than its top-left one are written empty in both forms.
            const bool topLeft = !merge || merge->TopLeft() == p;
            const std::string text = topLeft ? ValueText(sheet.Value(p)) : std::string();
            out.tsv += TsvField(text);
            out.tsv += c < right ? '\t' : '\n';
            // covered pairs an index into rows, not a sheet row, with a sheet column.
            if (std::find(covered.begin(), covered.end(), std::pair(static_cast<int>(i), c)) !=
                covered.end())
                continue;
            // A span of 2 rows by 3 columns marks the 5 cells other than its own as covered.
            const auto [down, across] = Spans(sheet, rows, i, c, right);
            for (int r = 0; r < down; ++r)
                for (int k = 0; k < across; ++k)
                    if (r > 0 || k > 0)
                        covered.emplace_back(static_cast<int>(i) + r, c + k);
            out.html += "<td";
            if (down > 1)
                out.html += " rowspan=\"" + std::to_string(down) + "\"";
            if (across > 1)
                out.html += " colspan=\"" + std::to_string(across) + "\"";
            // A cell inside a merge takes the style of the range's top-left cell, even when it is
            // written as an HTML cell of its own.
            const std::string css = CellCss(sheet.StyleAt(merge ? merge->TopLeft() : p));
            if (!css.empty())
                out.html += " style=\"" + css + "\"";
            out.html += ">" + HtmlText(text) + "</td>";
        }
        out.html += "</tr>";
    }
    out.html += "</table></body></html>";
    return out;
}

} // namespace engine
