/*
 * Turns ranked lines, a line's trend, the worse list and the kept reports into rows whose first
 * row is the heading, then hands them to Table, which writes either CSV or plain padded columns.
 * The CSV path quotes a field only when it holds a comma, quote or line break, or looks like a
 * formula. The plain path first replaces control characters with visible marks and then measures
 * widths in characters. A value that was not read becomes an empty CSV field and "err" on a
 * terminal.
 */
#include "history/history_text.h"

#include <algorithm>
#include <string_view>

#include "history/counter_choice.h"
#include "history/line_names.h"
#include "history/report_facts.h"
#include "history/times.h"

namespace history {

namespace {

// Characters, not bytes: the columns line up on a terminal.
std::size_t Width(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // A byte of the form 10xxxxxx continues a UTF-8 sequence, so counting only the other bytes
        // counts code points: "Рост" is 8 bytes but width 4.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A number as the lists write one: an optional minus and digits.
bool IsNumber(const std::string& text) {
    // digits is where the digits start, 1 after a minus, so "-" alone fails the size check while
    // "-12" passes.
    const std::size_t digits = text.starts_with('-') ? 1 : 0;
    return text.size() > digits &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits), text.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// A spreadsheet that opens the file runs a field that starts so as a formula.
bool LooksLikeAFormula(const std::string& text) {
    // A negative number such as "-5" starts with a formula character but is not marked, so it
    // stays a number in the sheet; "-x" or "=A1" is marked.
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string::npos &&
           !IsNumber(text);
}

std::string CsvField(const std::string& text) {
    const bool formula = LooksLikeAFormula(text);
    if (!formula && text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    // A formula-like field opens its quotes with an apostrophe, so =1+1 is written as "'=1+1";
    // inner quotes are doubled as CSV requires.
    std::string quoted = formula ? "\"'" : "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A line break would split a row of the plain list, a tab or another control character
// would move its columns: each shows as a mark of its own.
std::string Shown(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A CR directly before LF is dropped, so a Windows line break yields one mark, not two.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\r' || c == '\n')
            shown += "↵";
        else if (c < 0x20)
            shown += "\xE2\x90" + std::string(1, static_cast<char>(0x80 + c)); // U+2400 + c
        else if (c == 0x7F)
            shown += "␡";
        else
            shown += static_cast<char>(c);
    }
    return shown;
}

std::string Value(std::optional<int64_t> value, bool csv) {
    // Only the terminal shows "err"; in CSV a missing value is an empty field, which a spreadsheet
    // reads as a blank cell.
    return value ? std::to_string(*value) : csv ? std::string() : std::string("err");
}

std::string CsvTable(const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c)
            text += (c ? "," : "") + CsvField(row[c]);
        text += "\n";
    }
    return text;
}

// Set out in columns padded to the widest cell.
std::string PlainTable(std::vector<std::vector<std::string>> rows) {
    std::vector<std::size_t> widths;
    for (auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Cells are converted before they are measured, since a mark has a different width
            // from the character it replaces: a tab becomes one mark, one character wide.
            row[c] = Shown(row[c]);
            // Rows may differ in length, so widths grows to the longest row seen so far.
            widths.resize(std::max(widths.size(), row.size()));
            widths[c] = std::max(widths[c], Width(row[c]));
        }
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            text += (c ? "  " : "") + row[c];
            // The last cell of a row is not padded; every other cell is padded to its column
            // width, and two spaces separate it from the next.
            if (c + 1 < row.size())
                text += std::string(widths[c] - Width(row[c]), ' ');
        }
        // An empty last column leaves no blanks at the end of the row.
        text.erase(text.find_last_not_of(' ') + 1);
        text += "\n";
    }
    return text;
}

std::string Table(const std::vector<std::vector<std::string>>& rows, bool csv) {
    return csv ? CsvTable(rows) : PlainTable(rows);
}

} // namespace

std::string RankedListText(const std::vector<RankedLine>& lines, bool csv) {
    std::vector<std::vector<std::string>> rows{
        {"Направление", "LTG", "Последнее", "Рост", "Отчетов", "Внимание", "Отметка"}};
    for (const RankedLine& line : lines)
        rows.push_back({line.direction, LineName(line.key), Value(line.latest, csv),
                        Value(line.growth, csv), std::to_string(line.reports),
                        AttentionName(line.attention.level),
                        line.mark ? MarkText(*line.mark) : std::string()});
    return Table(rows, csv);
}

std::string TrendText(const std::vector<TrendPoint>& trend, const std::vector<int>& counters,
                      bool csv) {
    std::vector<std::string> head{"Дата", "Отчет", "Направление"};
    for (int n : counters)
        head.push_back(CounterName(n));
    std::vector<std::vector<std::string>> rows{head};
    for (const TrendPoint& point : trend) {
        std::vector<std::string> row{FormatTime(point.report.facts.takenAt),
                                     point.report.facts.fileName, point.line.direction};
        for (int n : counters) {
            // n indexes the counter array unchecked, so every number in counters must lie within
            // it; kUnknown there means the counter was not read.
            const int32_t value = point.line.counters[static_cast<std::size_t>(n)];
            row.push_back(
                Value(value == kUnknown ? std::nullopt : std::optional<int64_t>(value), csv));
        }
        rows.push_back(row);
    }
    return Table(rows, csv);
}

std::string KnownLeftOutText(const WorseList& list) {
    // Empty for zero, so appending the result adds nothing.
    if (list.knownLeftOut == 0)
        return {};
    return "Не показаны известные линии, которые не выросли после отметки: " +
           std::to_string(list.knownLeftOut) + "\n";
}

std::string WorseListText(const WorseList& list, bool csv) {
    const std::vector<std::vector<std::string>> rows = WorseRows(list);
    if (csv)
        return Table(rows, true);
    // The report names pass through Shown, so a control character in them keeps this heading on
    // one line.
    std::string text = "Что ухудшилось с прошлого отчета: " + Shown(WorseReportsText(list)) + "\n";
    // Without an earlier report only the heading line is written, with no table.
    if (!list.before)
        return text;
    text += list.lines.empty() ? "Ни один счетчик не вырос.\n" : Table(rows, false);
    return text + KnownLeftOutText(list);
}

std::string ReportsText(const std::vector<KeptReport>& reports, bool csv) {
    std::vector<std::vector<std::string>> rows{
        {"ID", "Станция", "Дата", "Откуда дата", "Файл", "Линий"}};
    for (const KeptReport& report : reports)
        rows.push_back({std::to_string(report.id), report.facts.exchange,
                        FormatTime(report.facts.takenAt), TakenFromText(report.facts.takenFrom),
                        report.facts.fileName, std::to_string(report.lineCount)});
    return Table(rows, csv);
}

} // namespace history
