#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "spreadsheet/engine/model/style_table.h"
#include "spreadsheet/engine/model/worksheet.h"

namespace engine {

class Application;

// What an application keeps of changes: how many there have been, and whether the current
// access made one.
struct ChangeNotes {
    uint64_t count = 0;
    bool pending = false;
    void Note() {
        ++count;
        pending = true;
    }
};

// Where a table came from, told by the program that made it: the header of its printout
// names it. Kept in memory only.
struct WorkbookOrigin {
    std::string report;      // the report it was made from; a comparison's newer one
    std::string olderReport; // a comparison's older report; empty for a table of one report
    std::string journal;
    std::chrono::system_clock::time_point made;
    // Why cells say "err", by sheet (from 0), row and column, as the program that wrote
    // them knew: shown beside the cell, never saved.
    std::map<std::tuple<int, int, int>, std::string> notes = {};

    // The note of the cell, or null.
    const std::string* NoteAt(int sheet, CellPos cell) const;
};

// What the header of each printed page says of where a workbook came from: "Отчёт: …
// Журнал: …  Таблица составлена дд.мм.гггг чч:мм" with the files' names and the local time,
// or "Сравнение: <older> → <newer>" ahead of the journal for a comparison.
std::string OriginHeading(const WorkbookOrigin& origin);

// A workbook: its worksheets in order and the styles their cells share. Sheets are
// numbered from 0 here (the automation interface counts from 1). Every function expects
// the application's lock to be held.
class Workbook {
public:
    // app hears about every change; may be null for a workbook outside an application.
    Workbook(std::string name, Application* app);
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    const std::string& Name() const { return name_; }
    // The file it was opened from or last saved to; empty for a new workbook.
    const std::string& Path() const { return path_; }

    StyleTable& Styles() { return styles_; }
    const StyleTable& Styles() const { return styles_; }

    int SheetCount() const { return static_cast<int>(sheets_.size()); }
    Worksheet& Sheet(int index) const { return *sheets_.at(index); }
    int IndexOf(const Worksheet& sheet) const;
    // By name, without regard to case; null when there is none.
    Worksheet* FindSheet(std::string_view name) const;
    // Throws std::invalid_argument when the name is not allowed or taken.
    Worksheet& AddSheet(std::string name);
    void RenameSheet(Worksheet& sheet, std::string name);

    Worksheet& ActiveSheet() const { return *sheets_.at(activeSheet_); }
    void ActivateSheet(const Worksheet& sheet);

    const std::optional<WorkbookOrigin>& Origin() const { return origin_; }
    void SetOrigin(WorkbookOrigin origin) { origin_ = std::move(origin); }

    // Changed since it was made, opened or last saved.
    bool Modified() const { return modified_; }
    // Was open at some time while the application was visible.
    bool ShownEver() const { return shownEver_; }
    bool Closed() const { return closed_; }
    // Some sheet holds a value: a book without any has nothing worth keeping.
    bool HoldsValues() const;

    // Used by Worksheet and Application.
    void NoteChange(bool content) {
        if (content)
            modified_ = true;
        if (notes_)
            notes_->Note();
    }
    // Saved to path: unchanged since, and named after the file.
    void MarkSaved(const std::string& path);
    void MarkOpened(const std::string& path) {
        path_ = path;
        modified_ = false;
    }
    void MarkShown() { shownEver_ = true; }
    // As "Saved" puts it: false tells that nothing is lost when the book is closed unsaved.
    void SetModified(bool modified) {
        modified_ = modified;
        if (notes_)
            notes_->Note();
    }
    // A closed workbook, or one whose application is gone, tells nobody of its changes.
    void MarkClosed() {
        closed_ = true;
        notes_ = nullptr;
    }
    void Detach() { notes_ = nullptr; }
    void Attach(Application* app);
    void SetActivatedAt(uint64_t stamp) { activatedAt_ = stamp; }
    uint64_t ActivatedAt() const { return activatedAt_; }

    // Why a sheet name is not allowed, or nothing when it is: empty, longer than 31
    // characters, one of []:*?/\, a control character, or an apostrophe at either end.
    static std::optional<std::string> SheetNameProblem(std::string_view name);

private:
    std::string name_;
    std::string path_;
    ChangeNotes* notes_;
    StyleTable styles_;
    std::vector<std::unique_ptr<Worksheet>> sheets_;
    int activeSheet_ = 0;
    bool modified_ = false;
    bool shownEver_ = false;
    bool closed_ = false;
    uint64_t activatedAt_ = 0;
    std::optional<WorkbookOrigin> origin_;
};

// Sheet names compare like this: case folded for Latin and Cyrillic letters.
bool SameSheetName(std::string_view a, std::string_view b);

} // namespace engine
