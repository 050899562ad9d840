#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "spreadsheet/automation.h"
#include "tests/support/recording_server.h"

namespace fake {

// Journal workbooks served by a recording server. "Open" with a known path answers a
// workbook whose first worksheet holds the given cells; an unknown path fails. Every other
// cell's "Value" is empty, the result workbook's included. A sheet is visible unless Hide
// says otherwise, and a jump down from a cell ("End" with xlDown, then "Row") stops at the
// next filled cell of its column or at the sheet's last row.
class JournalFiles {
public:
    using Row = std::vector<automation::Variant>; // columns A, B, C, D, ...

    explicit JournalFiles(RecordingServer& server);

    // rows[0] is row 3.
    void Add(const std::string& path, const std::vector<Row>& rows);
    void SetCell(const std::string& path, int row, int column, automation::Variant value);
    // The first worksheet of path is hidden.
    void Hide(const std::string& path) { hidden_.insert(path); }

private:
    std::optional<automation::Variant> Answer(const Call& call) const;

    std::map<std::string, std::map<std::pair<int, int>, automation::Variant>> books_;
    std::set<std::string> hidden_;
};

} // namespace fake
