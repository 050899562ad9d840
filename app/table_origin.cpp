#include "app/table_origin.h"

#include <chrono>
#include <utility>

#include "spreadsheet/engine/server/dispatch.h"

bool NoteTableOrigin(const automation::Object& book, const TableOrigin& origin) {
    engine::WorkbookOrigin kept{origin.report, origin.olderReport, origin.journal,
                                std::chrono::system_clock::now()};
    // The writer numbers the sheets from 1, as the automation interface does.
    for (const table::CellNote& note : origin.notes)
        kept.notes[{note.sheet - 1, note.row, note.column}] = note.text;
    return engine::SetWorkbookOrigin(book, std::move(kept));
}
