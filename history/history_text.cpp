#include "history/history_text.h"

#include <algorithm>

#include "history/counter_choice.h"
#include "history/report_lines.h"

namespace history {

namespace {

// Characters, not bytes: the columns line up on a terminal.
std::size_t Width(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string Value(std::optional<int64_t> value, bool csv) {
    return value ? std::to_string(*value) : csv ? std::string() : std::string("err");
}

// Rows of cells, joined by commas or set out in columns padded to the widest cell.
std::string Table(const std::vector<std::vector<std::string>>& rows, bool csv) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths.resize(std::max(widths.size(), row.size()));
            widths[c] = std::max(widths[c], Width(row[c]));
        }
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (csv) {
                text += (c ? "," : "") + CsvField(row[c]);
            } else {
                text += (c ? "  " : "") + row[c];
                if (c + 1 < row.size())
                    text += std::string(widths[c] - Width(row[c]), ' ');
            }
        }
        text += "\n";
    }
    return text;
}

} // namespace

std::string RankedListText(const std::vector<RankedLine>& lines, bool csv) {
    std::vector<std::vector<std::string>> rows{
        {"Направление", "LTG", "Последнее", "Рост", "Отчетов"}};
    for (const RankedLine& line : lines)
        rows.push_back({line.direction, LineName(line.key), Value(line.latest, csv),
                        Value(line.growth, csv), std::to_string(line.reports)});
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
            const int32_t value = point.line.counters[static_cast<std::size_t>(n)];
            row.push_back(
                Value(value == kUnknown ? std::nullopt : std::optional<int64_t>(value), csv));
        }
        rows.push_back(row);
    }
    return Table(rows, csv);
}

} // namespace history
