/*
 * Answers a recording server's calls as journal workbooks would. From each call's target label the
 * responder recovers the workbook path and the cell. It then reads them from books_, which maps a
 * path to its (row, column) values and is filled beforehand by Add and SetCell. Calls it does not
 * recognise get the server's default answer.
 */
#include "tests/support/fake_journal.h"

#include <algorithm>
#include <regex>

namespace fake {

namespace {

// Row answered when a downward jump finds no filled cell, and the cap on any row found.
constexpr int kLastRow = 1048576;

bool Is(const Call& call, automation::CallKind kind, const char* member) {
    return call.kind == kind && automation::SameName(call.member, member);
}

} // namespace

JournalFiles::JournalFiles(RecordingServer& server) {
    server.SetResponder([this](const Call& call) { return Answer(call); });
}

std::optional<automation::Variant> JournalFiles::Answer(const Call& call) const {
    using automation::CallKind;
    // Matches the label the server gives the first worksheet of an opened workbook and captures
    // its path, so cells of any other workbook find no book.
    static const std::regex sheet(R"re(^app\.WorkBooks\(\)\.Open\("(.*)"\)\.WorkSheets\(1\))re",
                                  std::regex::icase);
    static const std::regex cell(R"re(\.Cells\((\d+), (\d+)\)(\.End\(-4121\))?$)re",
                                 std::regex::icase);
    std::smatch s, c;
    const bool onJournal = std::regex_search(call.target, s, sheet);
    const auto book = onJournal ? books_.find(s[1].str()) : books_.end();
    const auto valueAt = [&](int row, int column) {
        if (book != books_.end())
            if (const auto found = book->second.find({row, column}); found != book->second.end())
                return found->second;
        return automation::Variant();
    };
    // The path must have been given to Add or SetCell; any other path makes the call fail.
    if (Is(call, CallKind::Call, "Open")) {
        const std::string path = call.args.empty() ? "" : call.args[0].ToText();
        if (!books_.count(path))
            throw automation::AutomationError("Open", "файл не найден: " + path);
        return std::nullopt; // a new workbook object, labelled by its path
    }
    // 0 for a hidden journal sheet, -1 for every other target.
    if (Is(call, CallKind::Get, "Visible"))
        return automation::Variant(onJournal && hidden_.count(s[1].str()) ? 0 : -1);
    if (Is(call, CallKind::Get, "Name"))
        return automation::Variant("Журнал");
    const bool onCell = std::regex_search(call.target, c, cell);
    if (Is(call, CallKind::Get, "Value"))
        return onCell && !c[3].matched ? valueAt(std::stoi(c[1].str()), std::stoi(c[2].str()))
                                       : automation::Variant();
    // Keys sort by row, then column, so scanning from {row + 1, 0} meets the nearest filled cell
    // below first: with (3, 1) and (5, 1) filled, Cells(3, 1).End(-4121) answers Row 5.
    if (Is(call, CallKind::Get, "Row") && onCell && c[3].matched) {
        const int column = std::stoi(c[2].str());
        if (book != books_.end())
            for (auto at = book->second.lower_bound({std::stoi(c[1].str()) + 1, 0});
                 at != book->second.end(); ++at)
                if (at->first.second == column && !at->second.IsEmpty())
                    return automation::Variant(std::min(at->first.first, kLastRow));
        return automation::Variant(kLastRow);
    }
    return std::nullopt;
}

// Empty values are skipped, so they neither show nor stop a jump; adding a path again merges into
// its existing cells.
void JournalFiles::Add(const std::string& path, const std::vector<Row>& rows) {
    auto& cells = books_[path];
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].IsEmpty())
                cells[{static_cast<int>(r) + 3, static_cast<int>(c) + 1}] = rows[r][c];
}

void JournalFiles::SetCell(const std::string& path, int row, int column,
                           automation::Variant value) {
    books_[path][{row, column}] = std::move(value);
}

} // namespace fake
