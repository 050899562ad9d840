/*
 * Reads an OpenDocument spreadsheet package into a BookSink, one sheet and one non-empty cell at a
 * time. ReadOds checks the mimetype, refuses a package whose manifest declares encryption, fills a
 * Styles table from styles.xml and then streams content.xml through ContentHandler. Elements that
 * come before office:spreadsheet in content.xml add to the same Styles table. ContentHandler
 * tracks the current table, row and column, and collects a row's cells as each cell element
 * closes. When the row ends, it expands row and column repeats into separate sink calls. Date and
 * time cells become text, using the kind that their style's data style gives.
 */
#include "spreadsheet/engine/formats/ods_reader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "spreadsheet/engine/formats/book_sink.h"
#include "spreadsheet/engine/formats/number_format.h"
#include "spreadsheet/engine/formats/xml_stream.h"
#include "spreadsheet/engine/formats/zip_archive.h"
#include "spreadsheet/engine/model/cell_range.h"

namespace engine {

namespace {

// Elements and attributes are matched by namespace URI, so whatever prefixes a file uses, they
// match.
constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kStyle = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr std::string_view kNumber = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";
constexpr std::string_view kCalcExt =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
constexpr std::string_view kSpreadsheetType = "application/vnd.oasis.opendocument.spreadsheet";

// A cell holds at most 32,767 characters; a text that grows past this (a space repeated
// two billion times, say) is cut here.
constexpr std::size_t kMaxTextBytes = 4 * 32767;

// Reads a repeat count. An absent attribute gives fallback. Anything other than a whole number of
// at least 1 that fits in int64_t marks the file damaged.
int64_t Count(const char* text, int64_t fallback) {
    if (!text)
        return fallback;
    int64_t n = 0;
    const std::string_view t(text);
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (error != std::errc() || end != t.data() + t.size() || n < 1)
        Damaged("неверное число повторений \"" + std::string(t) + "\"");
    return n;
}

// Absent, partly numeric, out-of-range or infinite text gives nothing. For a typed cell without a
// formula, Value then marks the file damaged.
std::optional<double> Number(const char* text) {
    if (!text)
        return std::nullopt;
    const std::string_view t(text);
    double v = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (error != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// "2024-03-15" or "2024-03-15T10:30:00.5" as a serial.
std::optional<double> DateSerial(const char* text) {
    if (!text)
        return std::nullopt;
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    // Only year, month and day are required. Missing time fields stay 0, and anything after the
    // seconds, such as a time zone, is ignored. Example: "2024-03-15T12:00:00" gives the serial of
    // 15 March plus 0.5.
    const int n = std::sscanf(text, "%d-%u-%uT%u:%u:%lf", &y, &mo, &d, &h, &mi, &s);
    if (n < 3 || mo < 1 || mo > 12 || d < 1 || d > 31 || y < -9999 || y > 9999)
        return std::nullopt;
    return DateSerial1900(y, mo, d) + (h * 3600.0 + mi * 60.0 + s) / 86400;
}

// "PT10H30M15S", "-P1DT2H" as a fraction of days.
std::optional<double> DurationSerial(const char* text) {
    if (!text)
        return std::nullopt;
    std::string_view t(text);
    double sign = 1;
    if (!t.empty() && t.front() == '-') {
        sign = -1;
        t.remove_prefix(1);
    }
    if (t.empty() || t.front() != 'P')
        return std::nullopt;
    t.remove_prefix(1);
    double seconds = 0;
    bool inTime = false;
    // Each step reads a number and the unit letter after it. Days are allowed only before T, and
    // hours, minutes and seconds only after it, so a duration with a year or month part, such as
    // "P1M", gives nothing. Example: "-P1DT2H" is 86400 + 7200 seconds, which is -1.0833 days.
    while (!t.empty()) {
        if (t.front() == 'T') {
            inTime = true;
            t.remove_prefix(1);
            continue;
        }
        double v = 0;
        const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
        // A number with no unit letter after it, or no number at all, gives nothing.
        if (error != std::errc() || end == t.data() + t.size())
            return std::nullopt;
        const char unit = *end;
        t.remove_prefix(static_cast<std::size_t>(end - t.data()) + 1);
        if (unit == 'D' && !inTime)
            seconds += v * 86400;
        else if (unit == 'H' && inTime)
            seconds += v * 3600;
        else if (unit == 'M' && inTime)
            seconds += v * 60;
        else if (unit == 'S' && inTime)
            seconds += v;
        else
            return std::nullopt;
    }
    return sign * seconds / 86400;
}

// Which cell styles show dates or times: data styles by name, cell styles by name with
// their data style and parent. And which table styles hide their sheets.
class Styles {
public:
    // Styles are stored by name and resolved only when KindOf is called. A cell style may
    // therefore name a data style or parent that appears later, as long as all of them are read
    // before the cell.
    void Start(std::string_view ns, std::string_view name, const char** a) {
        if (ns == kNumber && (name == "date-style" || name == "time-style")) {
            const char* styleName = Attribute(a, kStyle, "name");
            // A date or time style without a name is kept under the empty name. Because current_
            // is then empty, its parts cannot change any kind.
            current_ = styleName ? styleName : "";
            dataKinds_[current_] = name == "date-style" ? DateKind::Date : DateKind::Time;
        } else if (ns == kNumber && !current_.empty() &&
                   (name == "hours" || name == "minutes" || name == "seconds" || name == "am-pm")) {
            // An hours, minutes, seconds or am-pm part turns a date style into DateTime; a time
            // style stays Time.
            DateKind& kind = dataKinds_[current_];
            if (kind == DateKind::Date)
                kind = DateKind::DateTime;
        } else if (ns == kStyle && name == "style") {
            const char* family = Attribute(a, kStyle, "family");
            const char* styleName = Attribute(a, kStyle, "name");
            // Every style element resets tableStyle_, so table-properties count only inside a
            // style of family table.
            tableStyle_ =
                family && std::string_view(family) == "table" && styleName ? styleName : "";
            if (!family || std::string_view(family) != "table-cell" || !styleName)
                return;
            const char* data = Attribute(a, kStyle, "data-style-name");
            const char* parent = Attribute(a, kStyle, "parent-style-name");
            cellStyles_[styleName] = {data ? data : "", parent ? parent : ""};
        } else if (ns == kStyle && name == "table-properties" && !tableStyle_.empty()) {
            const char* display = Attribute(a, kTable, "display");
            if (display && std::string_view(display) == "false")
                hiddenTables_.insert(tableStyle_);
        }
    }
    void End(std::string_view ns, std::string_view name) {
        if (ns == kNumber && (name == "date-style" || name == "time-style"))
            current_.clear();
        else if (ns == kStyle && name == "style")
            tableStyle_.clear();
    }

    bool HidesTable(const char* tableStyle) const {
        return tableStyle && hiddenTables_.contains(tableStyle);
    }

    // Walks from the cell style up through its parents until one names a data style. An unknown
    // style or data style gives None, and the 16-hop limit stops a chain that loops. Example:
    // "ce1" with no data style, whose parent "Default" names a date-style, gives Date.
    DateKind KindOf(const std::string& cellStyle) const {
        std::string name = cellStyle;
        for (int hops = 0; hops < 16 && !name.empty(); ++hops) {
            const auto found = cellStyles_.find(name);
            if (found == cellStyles_.end())
                return DateKind::None;
            if (!found->second.data.empty()) {
                const auto kind = dataKinds_.find(found->second.data);
                return kind == dataKinds_.end() ? DateKind::None : kind->second;
            }
            name = found->second.parent;
        }
        return DateKind::None;
    }

private:
    struct CellStyle {
        std::string data;
        std::string parent;
    };
    std::unordered_map<std::string, DateKind> dataKinds_;
    std::unordered_map<std::string, CellStyle> cellStyles_;
    std::string current_;
    std::string tableStyle_;
    std::unordered_set<std::string> hiddenTables_;
};

// Passes styles.xml to Styles; the part's text is never needed.
class StylesHandler : public XmlHandler {
public:
    explicit StylesHandler(Styles& styles) : styles_(styles) {}
    void Start(std::string_view ns, std::string_view name, const char** a) override {
        styles_.Start(ns, name, a);
    }
    void End(std::string_view ns, std::string_view name) override { styles_.End(ns, name); }
    void Text(std::string_view) override {}

private:
    Styles& styles_;
};

// What one cell element says before its text is known.
struct PendingCell {
    // The repeat count from number-columns-repeated. The cell's value is handed over once for each
    // of these columns.
    int64_t columns = 1;
    std::string type;
    // Set only when the cell's value attribute parses. For booleans it only marks that
    // boolean-value was present.
    std::optional<double> number;
    std::optional<std::string> stringValue;
    bool formula = false;
    bool error = false;
    bool truth = false;
    DateKind kind = DateKind::None;
    bool covered = false;
};

class ContentHandler : public XmlHandler {
public:
    ContentHandler(BookSink& sink, Styles& styles) : sink_(sink), styles_(styles) {}

    // Inside a cell, every element only deepens cellDepth_ and goes to CellContentStart, so
    // nothing inside a cell can start a row or a table.
    void Start(std::string_view ns, std::string_view name, const char** a) override {
        if (cellDepth_ > 0) {
            ++cellDepth_;
            CellContentStart(ns, name, a);
            return;
        }
        if (ns == kOffice && name == "spreadsheet") {
            inSpreadsheet_ = true;
        } else if (!inSpreadsheet_) {
            styles_.Start(ns, name, a);
        } else if (ns == kTable && name == "table" && !inTable_) {
            StartTable(a);
        } else if (!inTable_) {
            return;
        } else if (ns == kTable && name == "table-column") {
            AddColumns(a);
        } else if (ns == kTable && name == "table-row") {
            rowRepeat_ = Count(Attribute(a, kTable, "number-rows-repeated"), 1);
            column_ = 1;
            rowCells_.clear();
        } else if (ns == kTable && (name == "table-cell" || name == "covered-table-cell")) {
            StartCell(name == "covered-table-cell", a);
        }
    }

    void End(std::string_view ns, std::string_view name) override {
        // The end of the cell element itself brings the depth to 0 and finishes the cell. Deeper
        // ends close paragraphs and annotations.
        if (cellDepth_ > 0) {
            if (--cellDepth_ == 0)
                EndCell();
            else
                CellContentEnd(ns, name);
            return;
        }
        if (!inSpreadsheet_) {
            styles_.End(ns, name);
        } else if (ns == kOffice && name == "spreadsheet") {
            inSpreadsheet_ = false;
        } else if (ns == kTable && name == "table" && inTable_) {
            inTable_ = false;
        } else if (ns == kTable && name == "table-row" && inTable_) {
            EndRow();
        }
    }

    void Text(std::string_view text) override {
        // Text counts only inside a cell, inside a paragraph and outside every annotation.
        if (cellDepth_ > 0 && hidden_ == 0 && paragraphDepth_ > 0)
            AddText(text);
    }

private:
    void StartTable(const char** a) {
        inTable_ = true;
        const char* name = Attribute(a, kTable, "name");
        // A table without a name is passed on with an empty name. Its hidden flag comes from the
        // display property of its table style.
        sink_.Sheet(name ? name : "", styles_.HidesTable(Attribute(a, kTable, "style-name")));
        row_ = 1;
        columnStyles_.clear();
        nextColumn_ = 1;
    }

    // Columns are only needed for their default cell style, which may make a date.
    void AddColumns(const char** a) {
        const int64_t n = Count(Attribute(a, kTable, "number-columns-repeated"), 1);
        const char* style = Attribute(a, kTable, "default-cell-style-name");
        // Columns past kMaxColumns get no style range, but nextColumn_ still advances so later
        // column numbers stay right.
        if (style && nextColumn_ <= kMaxColumns)
            columnStyles_.push_back({nextColumn_, nextColumn_ + n - 1, style});
        nextColumn_ += n;
    }

    std::string ColumnStyle(int64_t column) const {
        for (const auto& range : columnStyles_)
            if (column >= range.first && column <= range.last)
                return range.style;
        return {};
    }

    void StartCell(bool covered, const char** a) {
        cellDepth_ = 1;
        // Each cell starts from a fresh PendingCell and text state. A covered cell keeps only its
        // repeat count and yields no value.
        cell_ = PendingCell{};
        cell_.covered = covered;
        cell_.columns = Count(Attribute(a, kTable, "number-columns-repeated"), 1);
        text_.clear();
        paragraphs_ = 0;
        paragraphDepth_ = 0;
        hidden_ = 0;
        if (covered)
            return;
        const char* type = Attribute(a, kOffice, "value-type");
        cell_.type = type ? type : "";
        const char* calcType = Attribute(a, kCalcExt, "value-type");
        cell_.error = calcType && std::string_view(calcType) == "error";
        cell_.formula = Attribute(a, kTable, "formula") != nullptr;
        if (const char* s = Attribute(a, kOffice, "string-value"))
            cell_.stringValue = s;
        const std::string& t = cell_.type;
        if (t == "float" || t == "percentage" || t == "currency") {
            cell_.number = Number(Attribute(a, kOffice, "value"));
        } else if (t == "date") {
            cell_.number = DateSerial(Attribute(a, kOffice, "date-value"));
            const char* style = Attribute(a, kTable, "style-name");
            // When the cell has no style of its own, the column's default cell style decides.
            cell_.kind = styles_.KindOf(style ? style : ColumnStyle(column_));
            // When no style gives a kind, a fractional serial shows as DateTime and a whole one as
            // Date, so "2024-03-15T10:30:00" gives DateTime.
            if (cell_.kind == DateKind::None)
                cell_.kind = cell_.number && *cell_.number != std::floor(*cell_.number)
                                 ? DateKind::DateTime
                                 : DateKind::Date;
        } else if (t == "time") {
            cell_.number = DurationSerial(Attribute(a, kOffice, "time-value"));
            cell_.kind = DateKind::Time;
        } else if (t == "boolean") {
            const char* v = Attribute(a, kOffice, "boolean-value");
            // Only "true" and "1" are true; any other value present is false.
            cell_.truth = v && (std::string_view(v) == "true" || std::string_view(v) == "1");
            cell_.number = v ? std::optional<double>(0) : std::nullopt;
        }
    }

    void CellContentStart(std::string_view ns, std::string_view name, const char** a) {
        // Annotations can nest, so hidden_ counts them, and everything inside one is skipped.
        if (ns == kOffice && name == "annotation") {
            ++hidden_;
        } else if (hidden_ > 0) {
            return;
        } else if (ns == kText && (name == "p" || name == "h")) {
            // Each paragraph after the first is joined with a newline, so two text:p elements
            // holding a and b give "a\nb".
            if (paragraphs_++ > 0)
                AddText("\n");
            ++paragraphDepth_;
        } else if (paragraphDepth_ == 0) {
            return;
        } else if (ns == kText && name == "s") {
            const int64_t n = Count(Attribute(a, kText, "c"), 1);
            // text:s stands for c spaces; a single element adds at most 1024 of them.
            AddText(std::string(static_cast<std::size_t>(std::min<int64_t>(n, 1024)), ' '));
        } else if (ns == kText && name == "tab") {
            AddText("\t");
        } else if (ns == kText && name == "line-break") {
            AddText("\n");
        }
    }
    void CellContentEnd(std::string_view ns, std::string_view name) {
        if (ns == kOffice && name == "annotation")
            --hidden_;
        else if (hidden_ == 0 && ns == kText && (name == "p" || name == "h"))
            --paragraphDepth_;
    }
    void AddText(std::string_view text) {
        if (text_.size() < kMaxTextBytes)
            text_.append(text.substr(0, kMaxTextBytes - text_.size()));
    }

    // Chooses the value in this order: covered cells are empty, calcext errors keep their shown
    // text, and strings prefer string-value over the paragraphs. Parsed values come next. A date
    // or time that DateText cannot show, such as a negative duration, stays a number.
    CellValue Value() const {
        if (cell_.covered)
            return std::monostate{};
        if (cell_.error)
            return text_;
        const std::string& t = cell_.type;
        if (t == "string")
            return cell_.stringValue ? *cell_.stringValue : text_;
        if (t == "boolean" && cell_.number)
            return cell_.truth;
        if (cell_.number) {
            if (cell_.kind != DateKind::None)
                if (auto text = DateText(*cell_.number, cell_.kind))
                    return *std::move(text);
            return *cell_.number;
        }
        // A formula that its writer never computed.
        if (cell_.formula)
            return UncomputedFormula{};
        // A typed cell with no formula whose value attribute was missing or unreadable means the
        // file is damaged.
        if (!t.empty() && t != "void")
            Damaged("ячейка типа \"" + t + "\" без значения");
        if (!text_.empty())
            return text_;
        return std::monostate{};
    }

    void EndCell() {
        CellValue value = Value();
        // Empty and covered cells still move column_ on by their repeat. Only cells with a value
        // are checked against kMaxColumns, so long empty runs at the end of a row pass. Example: a
        // cell at column 5 repeated 3 times fills columns 5 to 7 and leaves column_ at 8.
        const int64_t first = column_;
        column_ += cell_.columns;
        if (std::holds_alternative<std::monostate>(value))
            return;
        if (column_ - 1 > kMaxColumns)
            Damaged("ячейка за последним столбцом листа");
        rowCells_.push_back({first, cell_.columns, std::move(value)});
    }

    void EndRow() {
        // Checks the last repeated row of a row that holds values. A text that goes out more than
        // once, through a row or a column repeat, becomes one shared string.
        if (!rowCells_.empty()) {
            if (row_ + rowRepeat_ - 1 > kMaxRows)
                Damaged("строка за последней строкой листа");
            for (RowCell& cell : rowCells_) {
                // A text repeated across cells is handed over once.
                const auto* text = std::get_if<std::string>(&cell.value);
                if (text && (rowRepeat_ > 1 || cell.columns > 1))
                    cell.shared = std::make_shared<const std::string>(*text);
            }
            // Emits row by row, then cell by cell, then column by column, so a row repeated 2
            // times holding a cell repeated 3 times makes 6 sink calls.
            for (int64_t r = row_; r < row_ + rowRepeat_; ++r)
                for (const RowCell& cell : rowCells_)
                    for (int64_t c = cell.column; c < cell.column + cell.columns; ++c) {
                        if (cell.shared)
                            sink_.SharedCell(static_cast<int>(r), static_cast<int>(c), cell.shared);
                        else
                            sink_.Cell(static_cast<int>(r), static_cast<int>(c), cell.value);
                    }
        }
        // Empty rows only move on; a sheet's last rows repeated a million times cost nothing.
        row_ = std::min<int64_t>(row_ + rowRepeat_, int64_t(kMaxRows) + 1);
    }

    struct ColumnStyleRange {
        int64_t first;
        int64_t last;
        std::string style;
    };
    struct RowCell {
        int64_t column;
        int64_t columns;
        CellValue value;
        SharedText shared = nullptr;
    };

    BookSink& sink_;
    Styles& styles_;
    bool inSpreadsheet_ = false;
    bool inTable_ = false;
    int64_t row_ = 1;
    int64_t rowRepeat_ = 1;
    int64_t column_ = 1;
    int64_t nextColumn_ = 1;
    std::vector<ColumnStyleRange> columnStyles_;
    std::vector<RowCell> rowCells_;
    int cellDepth_ = 0;
    PendingCell cell_;
    std::string text_;
    int paragraphs_ = 0;
    int paragraphDepth_ = 0;
    int hidden_ = 0;
};

// Marks the package as encrypted if any manifest element, in any namespace, is named
// encryption-data.
class ManifestHandler : public XmlHandler {
public:
    bool encrypted = false;
    void Start(std::string_view, std::string_view name, const char**) override {
        encrypted = encrypted || name == "encryption-data";
    }
    void End(std::string_view, std::string_view) override {}
    void Text(std::string_view) override {}
};

} // namespace

// True for any OpenDocument type, including text documents; ReadOds then refuses anything that is
// not a spreadsheet.
bool IsOpenDocument(ZipArchive& zip) {
    const auto mimetype = zip.Find("mimetype");
    if (!mimetype)
        return false;
    const std::string type = zip.ReadAll(*mimetype, 256);
    return type.rfind("application/vnd.oasis.opendocument.", 0) == 0;
}

// Expects a mimetype entry, which IsOpenDocument checks for. The manifest is read first, so an
// encrypted package stops before any parsing. styles.xml is read before content.xml, so its cell
// styles are known when cells arrive. A package without styles.xml still loads.
void ReadOds(ZipArchive& zip, BookSink& sink) {
    const std::string type = zip.ReadAll(*zip.Find("mimetype"), 256);
    if (type.rfind(kSpreadsheetType, 0) != 0)
        throw BookError(kNotAWorkbook);
    if (const auto manifest = zip.Find("META-INF/manifest.xml")) {
        ManifestHandler handler;
        ParseXmlPart(zip, *manifest, handler);
        if (handler.encrypted)
            throw BookError(kEncrypted);
    }
    Styles styles;
    if (const auto part = zip.Find("styles.xml")) {
        StylesHandler handler(styles);
        ParseXmlPart(zip, *part, handler);
    }
    const auto content = zip.Find("content.xml");
    if (!content)
        Damaged("нет части content.xml");
    ContentHandler handler(sink, styles);
    ParseXmlPart(zip, *content, handler);
}

} // namespace engine
