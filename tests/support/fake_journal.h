#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "spreadsheet/automation.h"
#include "tests/support/recording_server.h"

namespace fake {

// Journal workbooks served by a recording server. "Open" with a known path answers a
// workbook whose first worksheet holds the given cells; an unknown path fails. Every other
// cell's "Value" is empty, the result workbook's included.
class JournalFiles {
public:
    using Row = std::vector<automation::Variant>; // columns A, B, C, D, ...

    explicit JournalFiles(RecordingServer& server);

    // rows[0] is row 3.
    void Add(const std::string& path, const std::vector<Row>& rows);
    void SetCell(const std::string& path, int row, int column, automation::Variant value);

private:
    std::map<std::string, std::map<std::pair<int, int>, automation::Variant>> books_;
};

} // namespace fake
