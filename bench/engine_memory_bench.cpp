// Memory of the embedded engine holding a large counter table: rows of 45 cells, each
// written with the calls the table writer makes (text format, value, widths, heights,
// font, alignment, wrapping; frames on the first two columns). Optionally saves it.
//
//   engine_memory_bench [rows=100000] [file.xlsx]
//
// Exits with 1 when the model takes 1 GiB or more.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/column_letters.h"
#include "spreadsheet/engine/formats/xlsx_writer.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/model/cell_range.h"
#include "spreadsheet/engine/server/dispatch.h"

namespace {

// A field of /proc/self/status in KiB: VmRSS now, VmHWM the peak.
long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // Reads the status file line by line and takes the first line that starts with the field and a
    // colon; stol skips the spaces after the colon and stops at " kB". A missing field or an
    // unreadable file gives 0.
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Every property is reached through a fresh get, so each cell makes its full run of calls. Width
// and height are put again for each cell: every column gets its width once per row, every row its
// height 45 times.
void WriteCell(const automation::Object& sheet, int row, int column, const std::string& text,
               bool framed, int colour) {
    const automation::Object cell = sheet.get("Cells", row, column);
    cell.put("NumberFormat", "@");
    cell.put("Value", text);
    // The letters build both the whole-column range, such as "C:C", and the cell address, such as
    // "C7".
    const std::string letters = platform::ColumnLetters(column);
    sheet.get("Columns", letters + ":" + letters).put("ColumnWidth", 6.14f);
    sheet.get("Rows", std::to_string(row) + ":" + std::to_string(row)).put("RowHeight", 13.75f);
    const automation::Object range = sheet.get("Range", letters + std::to_string(row));
    range.get("Font").put("Size", 10);
    if (colour != 0) {
        range.get("Font").put("Bold", true);
        range.get("Font").put("ColorIndex", colour);
    }
    range.put("HorizontalAlignment", 3);
    range.put("VerticalAlignment", 2);
    range.put("WrapText", true);
    if (framed)
        for (int item = 1; item <= 4; ++item) {
            range.get("Borders").get("Item", item).put("LineStyle", 7);
            range.get("Borders").get("Item", item).put("Weight", 3);
        }
}

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for a count that is not a number, and then no row is written.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    constexpr int kColumns = 45;
    const auto app = engine::NewApplication(2);
    const automation::Object excel = engine::ApplicationObject(app);
    excel.get("WorkBooks").call("add");
    const automation::Object sheet = excel.get("WorkSheets").get("Item", 1);

    const long before = StatusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    for (int r = 3; r < rows + 3; ++r)
        for (int c = 1; c <= kColumns; ++c) {
            // For r = 3 and c = 1 the value is 22, so colour 3 and bold; a value of 0 leaves the
            // font plain. Only columns 1 and 2 are framed.
            const int value = (r * 7 + c) % 50;
            WriteCell(sheet, r, c, std::to_string(value), c <= 2, value == 0 ? 0 : 3);
        }
    const double writing = Seconds(start);
    // The growth of resident memory over the writing alone, in KiB divided by 1024 to give MiB. It
    // is measured before any save.
    const double model = (StatusKiB("VmRSS") - before) / 1024.0;
    const auto styles = app->Read(
        [](const engine::Application& a) { return a.ActiveWorkbook()->Styles().Count(); });

    std::printf("cells: %d x %d\n", rows, kColumns);
    std::printf("writing: %.1f s\n", writing);
    std::printf("styles: %zu\n", styles);
    std::printf("model MiB: %.1f (limit 1024)\n", model);

    if (argc > 2) {
        const auto saving = std::chrono::steady_clock::now();
        app->Modify(
            [&](engine::Application& a) { engine::SaveWorkbook(*a.ActiveWorkbook(), argv[2]); });
        std::printf("saving: %.1f s\n", Seconds(saving));
        // VmHWM is the process's peak over its whole run, so it includes the writing as well as
        // the saving.
        std::printf("peak process MiB: %.1f\n", StatusKiB("VmHWM") / 1024.0);
    }
    return model < 1024 ? 0 : 1;
}
