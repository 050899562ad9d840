#include "tests/support/fake_journal.h"

#include <regex>

namespace fake {

JournalFiles::JournalFiles(RecordingServer& server) {
    server.SetResponder([this](const Call& call) -> std::optional<automation::Variant> {
        if (call.kind == automation::CallKind::Call && automation::SameName(call.member, "Open")) {
            const std::string path = call.args.empty() ? "" : call.args[0].ToText();
            if (!books_.count(path))
                throw automation::AutomationError("Open", "файл не найден: " + path);
            return std::nullopt; // a new workbook object, labelled by its path
        }
        if (call.kind == automation::CallKind::Get && automation::SameName(call.member, "Value")) {
            static const std::regex cell(
                R"re(^app\.WorkBooks\(\)\.Open\("(.*)"\)\.WorkSheets\(1\)\.Cells\((\d+), (\d+)\)$)re",
                std::regex::icase);
            std::smatch m;
            if (std::regex_match(call.target, m, cell)) {
                const auto book = books_.find(m[1].str());
                if (book != books_.end()) {
                    const auto value =
                        book->second.find({std::stoi(m[2].str()), std::stoi(m[3].str())});
                    if (value != book->second.end())
                        return value->second;
                }
            }
            return automation::Variant();
        }
        return std::nullopt;
    });
}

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
