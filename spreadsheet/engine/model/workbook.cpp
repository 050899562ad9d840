/*
 * Keeps a workbook's sheets, names and change state, and builds the printed heading of a table's
 * origin. Sheet names are checked by SheetNameProblem and compared case-folded through
 * SameSheetName before AddSheet or RenameSheet accepts them. Each change then reaches NoteChange,
 * which sets modified_ only for content and counts the change in the application's ChangeNotes
 * while notes_ points at one.
 */
#include "spreadsheet/engine/model/workbook.h"

#include <filesystem>
#include <stdexcept>

#include "platform/local_time.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/model/utf8_text.h"

namespace engine {

bool SameSheetName(std::string_view a, std::string_view b) {
    return FoldCase(a) == FoldCase(b);
}

// notes_ borrows the application's ChangeNotes; with no application it stays null and changes are
// kept in modified_ alone.
Workbook::Workbook(std::string name, Application* app)
    : name_(std::move(name)), notes_(app ? &app->Notes() : nullptr) {}

void Workbook::Attach(Application* app) {
    notes_ = app ? &app->Notes() : nullptr;
}

bool Workbook::HoldsValues() const {
    for (const auto& sheet : sheets_)
        if (sheet->HoldsValues())
            return true;
    return false;
}

int Workbook::IndexOf(const Worksheet& sheet) const {
    for (int i = 0; i < SheetCount(); ++i)
        if (sheets_[i].get() == &sheet)
            return i;
    throw std::logic_error("лист не из этой книги");
}

Worksheet* Workbook::FindSheet(std::string_view name) const {
    for (const auto& sheet : sheets_)
        if (SameSheetName(sheet->Name(), name))
            return sheet.get();
    return nullptr;
}

std::optional<std::string> Workbook::SheetNameProblem(std::string_view name) {
    if (name.empty())
        return "имя листа не может быть пустым";
    // The limit counts code points, not bytes: a name of 31 Cyrillic letters takes 62 bytes and
    // still passes.
    if (CodePointCount(name) > 31)
        return "имя листа длиннее 31 знака";
    bool bad = false;
    ForEachCodePoint(name, [&bad](char32_t c) {
        if (c < 0x20 || c == 0xFFFD ||
            std::u32string_view(U"[]:*?/\\").find(c) != std::u32string_view::npos)
            bad = true;
    });
    if (bad)
        return "имя листа не может содержать знаки [ ] : * ? / \\ и управляющие знаки";
    if (name.front() == '\'' || name.back() == '\'')
        return "имя листа не может начинаться или кончаться апострофом";
    return std::nullopt;
}

Worksheet& Workbook::AddSheet(std::string name) {
    if (auto problem = SheetNameProblem(name))
        throw std::invalid_argument(*problem + ": \"" + name + "\"");
    if (FindSheet(name))
        throw std::invalid_argument("лист \"" + name + "\" уже есть в книге");
    sheets_.push_back(std::make_unique<Worksheet>(*this, std::move(name)));
    NoteChange(true);
    return *sheets_.back();
}

void Workbook::RenameSheet(Worksheet& sheet, std::string name) {
    if (auto problem = SheetNameProblem(name))
        throw std::invalid_argument(*problem + ": \"" + name + "\"");
    // Renaming a sheet to its own name, or to the same name in another case, is allowed because
    // the holder found is then the sheet itself.
    const Worksheet* holder = FindSheet(name);
    if (holder && holder != &sheet)
        throw std::invalid_argument("лист \"" + name + "\" уже есть в книге");
    sheet.SetName(std::move(name));
    NoteChange(true);
}

void Workbook::ActivateSheet(const Worksheet& sheet) {
    activeSheet_ = IndexOf(sheet);
    // Switching sheets is counted for the application but does not mark the book modified.
    NoteChange(false);
}

void Workbook::MarkSaved(const std::string& path) {
    // Named after its file from now on, as a workbook opened from a file is.
    const std::string fileName = std::filesystem::path(path).filename().string();
    // A path with no file-name part, such as one ending in a separator, keeps the old name.
    if (!fileName.empty())
        name_ = fileName;
    path_ = path;
    modified_ = false;
    // This bypasses NoteChange, so modified_ is cleared rather than set, while the application
    // still counts the change.
    if (notes_)
        notes_->Note();
}

namespace {

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

} // namespace

const std::string* WorkbookOrigin::NoteAt(int sheet, CellPos cell) const {
    const auto found = notes.find({sheet, cell.row, cell.column});
    return found == notes.end() ? nullptr : &found->second;
}

std::string OriginHeading(const WorkbookOrigin& origin) {
    std::string heading =
        origin.olderReport.empty()
            ? "Отчёт: " + FileName(origin.report)
            : "Сравнение: " + FileName(origin.olderReport) + " → " + FileName(origin.report);
    if (!origin.journal.empty())
        heading += "   Журнал: " + FileName(origin.journal);
    return heading + "   Таблица составлена " + platform::LocalTimeText(origin.made);
}

} // namespace engine
