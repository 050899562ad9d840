/*
 * Reads an Office Open XML workbook from a zip archive and streams its worksheets' cells into a
 * BookSink. The reader finds the workbook part through the package's root relationships, then
 * reads that part for the sheet list, the date system and the recalculation flag. Next it reads
 * the workbook's relationships to locate the shared strings and styles parts, and parses both
 * fully, because every SheetHandler reads them by reference. Each worksheet part is then parsed in
 * the workbook's sheet order. Every handler is a streaming XmlHandler fed by ParseXmlPart, so each
 * one keeps its own position state between Start, Text and End calls.
 */
#include "spreadsheet/engine/formats/xlsx_reader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/utf8.h"
#include "spreadsheet/engine/formats/book_sink.h"
#include "spreadsheet/engine/formats/number_format.h"
#include "spreadsheet/engine/formats/xml_stream.h"
#include "spreadsheet/engine/formats/zip_archive.h"
#include "spreadsheet/engine/model/cell_range.h"

namespace engine {

namespace {

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Relationship targets are relative to the folder of the part that names them.
std::string ResolvePart(const std::string& from, std::string_view target) {
    std::string path;
    // A leading slash makes the target absolute from the package root, so the base folder of from
    // is dropped.
    if (!target.empty() && target.front() == '/') {
        target.remove_prefix(1);
    } else {
        // The base keeps its trailing slash, so "xl/workbook.xml" gives "xl/".
        const auto slash = from.rfind('/');
        if (slash != std::string::npos)
            path = from.substr(0, slash + 1);
    }
    std::vector<std::string> parts;
    std::string joined = path + std::string(target);
    std::size_t start = 0;
    // Splits on '/' and folds ".." against the segments kept so far, while empty and "." segments
    // are skipped. For example, "xl/" plus "../customXml/item1.xml" gives "customXml/item1.xml". A
    // ".." with nothing left to pop is dropped rather than climbing above the root.
    while (start <= joined.size()) {
        // find yields npos for the last segment, and min turns that into the string's end.
        const auto end = std::min(joined.find('/', start), joined.size());
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string resolved;
    for (const std::string& part : parts)
        resolved += (resolved.empty() ? "" : "/") + part;
    return resolved;
}

// Names the relationships part of a part, so "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"
// and the empty package root gives "_rels/.rels".
std::string RelsOf(const std::string& part) {
    const auto slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + name + ".rels";
}

struct Relationship {
    std::string type; // the last segment of the type's URI: "worksheet", "styles", ...
    std::string target;
};

// Collects a part's internal relationships, both by Id and in document order. Entries lacking Id,
// Type or Target, or marked External, are left out. On a duplicate Id, byId keeps the first entry
// while inOrder keeps both.
class RelsHandler : public XmlHandler {
public:
    std::unordered_map<std::string, Relationship> byId;
    std::vector<Relationship> inOrder;

    void Start(std::string_view, std::string_view name, const char** a) override {
        if (name != "Relationship")
            return;
        const char* id = AttributeAnyNs(a, "Id");
        const char* type = AttributeAnyNs(a, "Type");
        const char* target = AttributeAnyNs(a, "Target");
        const char* mode = AttributeAnyNs(a, "TargetMode");
        if (!id || !type || !target || (mode && std::string_view(mode) == "External"))
            return;
        std::string_view t(type);
        // If the type has no '/', rfind's npos plus one is 0 and the whole type is kept. Otherwise
        // ".../relationships/worksheet" becomes "worksheet".
        Relationship r{std::string(t.substr(t.rfind('/') + 1)), target};
        inOrder.push_back(r);
        byId.emplace(id, std::move(r));
    }
    void End(std::string_view, std::string_view) override {}
    void Text(std::string_view) override {}
};

// Parts are found without regard to case; a missing optional part gives nothing.
std::optional<std::string> PartName(ZipArchive& zip, const std::string& part) {
    return zip.Find(part);
}

// A part without a relationships part yields an empty handler, not an error.
RelsHandler ReadRels(ZipArchive& zip, const std::string& part) {
    RelsHandler rels;
    if (const auto stored = PartName(zip, RelsOf(part)))
        ParseXmlPart(zip, *stored, rels);
    return rels;
}

struct SheetEntry {
    std::string name;
    std::string relId;
    bool hidden = false;
};

// An absent attribute counts as false, and so does any spelling other than "1" or "true".
bool IsTrue(const char* v) {
    return v && (std::string_view(v) == "1" || std::string_view(v) == "true");
}

class WorkbookHandler : public XmlHandler {
public:
    std::vector<SheetEntry> sheets;
    bool from1904 = false;
    // The writer stored stand-ins for the formulas' results and left the computing to
    // whoever opens the file.
    bool computeOnOpening = false;

    // If workbookPr or calcPr is absent, its flag keeps the false default.
    void Start(std::string_view, std::string_view name, const char** a) override {
        if (name == "workbookPr") {
            from1904 = IsTrue(AttributeAnyNs(a, "date1904"));
        } else if (name == "calcPr") {
            computeOnOpening = IsTrue(AttributeAnyNs(a, "fullCalcOnLoad"));
        } else if (name == "sheet") {
            const char* sheetName = AttributeAnyNs(a, "name");
            const char* id = AttributeAnyNs(a, "id"); // r:id
            if (!sheetName || !id)
                Damaged("лист без имени или ссылки");
            const char* state = AttributeAnyNs(a, "state"); // hidden, veryHidden
            // A missing state means visible, and any state other than "visible" marks the sheet
            // hidden.
            sheets.push_back({sheetName, id, state && std::string_view(state) != "visible"});
        }
    }
    void End(std::string_view, std::string_view) override {}
    void Text(std::string_view) override {}
};

// "_x000D_" stands for a character that XML cannot hold.
std::string Unescape(const std::string& text) {
    // Text with no "_x" is returned as is, skipping the copy.
    if (text.find("_x") == std::string::npos)
        return text;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape takes seven characters: "_x", four hex digits and "_". For example, "_x000D_"
        // gives code 0x0D, which is appended as UTF-8 before i skips the escape.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            unsigned code = 0;
            const auto [end, error] =
                std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16);
            // If the four characters are not all hex, the underscore is copied literally and
            // scanning resumes at the next character.
            if (error == std::errc() && end == text.data() + i + 6) {
                platform::AppendUtf8(out, static_cast<char32_t>(code));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The text of a string item: its <t>, or the <t> of each run; phonetic hints are not shown.
class StringItem {
public:
    // hidden_ counts open rPh elements, so a t nested inside any of them is ignored and only the
    // visible runs add text.
    void Start(std::string_view name) {
        if (name == "rPh")
            ++hidden_;
        else if (name == "t" && hidden_ == 0)
            inText_ = true;
    }
    void End(std::string_view name) {
        if (name == "rPh")
            --hidden_;
        else if (name == "t")
            inText_ = false;
    }
    void Text(std::string_view text) {
        if (inText_)
            text_.append(text);
    }
    // Clears all state so the same item can collect the next string.
    std::string Take() {
        std::string t = Unescape(text_);
        text_.clear();
        inText_ = false;
        hidden_ = 0;
        return t;
    }

private:
    std::string text_;
    bool inText_ = false;
    int hidden_ = 0;
};

// The strings are stored in si order, so a cell's shared-string index selects the entry at that
// position. Elements inside an si are passed on to the StringItem.
class SharedStringsHandler : public XmlHandler {
public:
    std::vector<SharedText> strings;

    void Start(std::string_view, std::string_view name, const char**) override {
        if (name == "si")
            inItem_ = true;
        else if (inItem_)
            item_.Start(name);
    }
    void End(std::string_view, std::string_view name) override {
        if (name == "si") {
            strings.push_back(std::make_shared<const std::string>(item_.Take()));
            inItem_ = false;
        } else if (inItem_) {
            item_.End(name);
        }
    }
    void Text(std::string_view text) override {
        if (inItem_)
            item_.Text(text);
    }

private:
    bool inItem_ = false;
    StringItem item_;
};

class StylesHandler : public XmlHandler {
public:
    // The vector is filled only when styleSheet ends, so custom formats are known however the
    // numFmts and cellXfs sections are ordered. Entry i serves cells whose s is i.
    std::vector<DateKind> kindOfStyle; // by the cell's s attribute

    void Start(std::string_view, std::string_view name, const char** a) override {
        if (name == "numFmt") {
            const char* id = AttributeAnyNs(a, "numFmtId");
            const char* code = AttributeAnyNs(a, "formatCode");
            if (id && code)
                custom_[std::atoi(id)] = FormatKind(code);
        } else if (name == "cellXfs") {
            inCellXfs_ = true;
        } else if (name == "xf" && inCellXfs_) {
            const char* id = AttributeAnyNs(a, "numFmtId");
            // An xf without numFmtId gets id 0.
            formatOfStyle_.push_back(id ? std::atoi(id) : 0);
        }
    }
    void End(std::string_view, std::string_view name) override {
        if (name == "cellXfs")
            inCellXfs_ = false;
        if (name == "styleSheet")
            for (int id : formatOfStyle_) {
                const auto found = custom_.find(id);
                kindOfStyle.push_back(found != custom_.end() ? found->second
                                                             : BuiltInFormatKind(id));
            }
    }
    void Text(std::string_view) override {}

private:
    std::unordered_map<int, DateKind> custom_;
    std::vector<int> formatOfStyle_;
    bool inCellXfs_ = false;
};

// "C3" into row 3, column 3.
bool ParseReference(std::string_view ref, int& row, int& column) {
    std::size_t i = 0;
    int c = 0;
    // The letters form a base-26 column without a zero digit, so "C" is 3 and "AA" is 27. The loop
    // stops once c passes kMaxColumns, keeping c from overflowing before it is rejected. Only
    // uppercase letters are read.
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && c <= kMaxColumns)
        c = c * 26 + (ref[i++] - 'A' + 1);
    int r = 0;
    const auto [end, error] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    // There must be at least one letter, and all remaining characters must form a row from 1 to
    // kMaxRows. So "C3" passes, while "$C$3" and "C" fail.
    if (i == 0 || error != std::errc() || end != ref.data() + ref.size() || r < 1 || r > kMaxRows ||
        c > kMaxColumns)
        return false;
    row = r;
    column = c;
    return true;
}

std::optional<double> ParseNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The trimmed text must be one whole number, and infinities and NaN are refused.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// "2024-03-15T10:30:00" (a cell of type d) as a serial.
std::optional<double> IsoSerial(std::string_view text) {
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    const std::string copy(text);
    // sscanf stops at the first mismatch, so a bare "2024-03-15" fills three fields and leaves the
    // time at zero.
    const int n = std::sscanf(copy.c_str(), "%d-%u-%uT%u:%u:%lf", &y, &mo, &d, &h, &mi, &s);
    // Only the date fields are required, and only month and day are range-checked.
    if (n < 3 || mo < 1 || mo > 12 || d < 1 || d > 31)
        return std::nullopt;
    // The time becomes a fraction of a day, so 10:30:00 adds (36000 + 1800) / 86400 = 0.4375.
    return DateSerial1900(y, mo, d) + (h * 3600 + mi * 60 + s) / 86400;
}

// Turns one worksheet's sheetData into sink calls, one per c element, in document order. A cell
// without r takes the next column in the current row, and a row without r follows the previous
// row.
class SheetHandler : public XmlHandler {
public:
    SheetHandler(BookSink& sink, const std::vector<SharedText>& strings,
                 const std::vector<DateKind>& kinds, const WorkbookHandler& workbook)
        : sink_(sink), strings_(strings), kinds_(kinds), from1904_(workbook.from1904),
          resultsStored_(!workbook.computeOnOpening) {}

    void Start(std::string_view, std::string_view name, const char** a) override {
        if (name == "sheetData") {
            inData_ = true;
        } else if (!inData_) {
            return;
        } else if (name == "row") {
            const char* r = AttributeAnyNs(a, "r");
            row_ = r ? std::atoi(r) : row_ + 1;
            if (row_ < 1 || row_ > kMaxRows)
                Damaged("строка " + std::to_string(row_) + " вне листа");
            // Resetting the column makes the first cell without r in the row column 1.
            column_ = 0;
        } else if (name == "c") {
            StartCell(a);
        } else if (inCell_) {
            StartInCell(name);
        }
    }
    void End(std::string_view, std::string_view name) override {
        if (name == "sheetData") {
            inData_ = false;
        } else if (!inCell_) {
            return;
        } else if (name == "c") {
            EndCell();
        } else if (name == "v" || name == "f") {
            reading_ = nullptr;
        } else if (name == "is") {
            inInline_ = false;
        } else if (inInline_) {
            inline_.End(name);
        }
    }
    void Text(std::string_view text) override {
        if (reading_)
            reading_->append(text);
        else if (inInline_)
            inline_.Text(text);
    }

private:
    void StartCell(const char** a) {
        const char* ref = AttributeAnyNs(a, "r");
        if (ref) {
            int r = 0;
            // A reference sets both row and column, so it overrides the enclosing row's r.
            if (!ParseReference(ref, r, column_))
                Damaged("неверный адрес ячейки \"" + std::string(ref) + "\"");
            row_ = r;
        } else {
            ++column_;
        }
        if (row_ < 1 || column_ > kMaxColumns)
            Damaged("ячейка вне листа");
        const char* type = AttributeAnyNs(a, "t");
        type_ = type ? type : "n";
        const char* style = AttributeAnyNs(a, "s");
        style_ = style ? std::atoi(style) : 0;
        value_.clear();
        hasValue_ = false;
        hasFormula_ = false;
        inCell_ = true;
    }
    void StartInCell(std::string_view name) {
        if (name == "v") {
            hasValue_ = true;
            // Only v text is captured. The text of f is never captured, because reading_ stays
            // null for it.
            reading_ = &value_;
        } else if (name == "f") {
            hasFormula_ = true; // what it says does not matter: only its stored result
        } else if (name == "is") {
            inInline_ = true;
            hasValue_ = true;
        } else if (inInline_) {
            inline_.Start(name);
        }
    }

    void EndCell() {
        inCell_ = false;
        // A shared-string cell goes to SharedCell with the stored entry, so the sink receives the
        // shared text itself. A formula's stored index is used only when the workbook keeps its
        // results.
        if (type_ == "s" && hasValue_ && !value_.empty() && (!hasFormula_ || resultsStored_))
            return sink_.SharedCell(row_, column_, SharedString());
        sink_.Cell(row_, column_, CellValueNow());
    }

    const SharedText& SharedString() const {
        const auto index = ParseNumber(value_);
        // The index is read as a number and must lie in [0, size). The cast drops any fraction, so
        // "2" selects strings_[2].
        if (!index || *index < 0 || *index >= static_cast<double>(strings_.size()))
            Damaged("нет строки с номером \"" + value_ + "\"");
        return strings_[static_cast<std::size_t>(*index)];
    }

    // The order of checks matters. Inline strings come first, then formulas whose result cannot be
    // used, then empty cells, then typed text and booleans, and last numbers and dates.
    CellValue CellValueNow() {
        if (type_ == "inlineStr")
            return inline_.Take();
        // A formula is uncomputed if the workbook asks for recalculation on opening, stores no v,
        // or stores an empty v. The exception is type str, where an empty result is a real empty
        // string.
        if (hasFormula_ && (!resultsStored_ || !hasValue_ || (value_.empty() && type_ != "str")))
            return UncomputedFormula{};
        // An empty value element is no value, whatever the cell's type says.
        if (!hasValue_ || (value_.empty() && !hasFormula_))
            return std::monostate{};
        // Error cells keep their error text as a string.
        if (type_ == "str" || type_ == "e")
            return Unescape(value_);
        if (type_ == "b")
            return value_ == "1" || value_ == "true";
        // A style index outside the styles read, including any index when no styles part exists,
        // means no date format.
        DateKind kind = style_ >= 0 && static_cast<std::size_t>(style_) < kinds_.size()
                            ? kinds_[style_]
                            : DateKind::None;
        const std::optional<double> number = type_ == "d" ? IsoSerial(value_) : ParseNumber(value_);
        if (!number)
            Damaged("неверное значение \"" + value_ + "\"");
        // An ISO date without a date style becomes a Date if it is a whole day and a DateTime
        // otherwise.
        if (type_ == "d" && kind == DateKind::None)
            kind = *number == std::floor(*number) ? DateKind::Date : DateKind::DateTime;
        // A date written out counts from 1899 whatever the workbook's own serials do.
        if (kind != DateKind::None)
            if (auto text = DateText(*number, kind, type_ != "d" && from1904_))
                return *std::move(text);
        // If DateText gives nothing, the plain number is kept.
        return *number;
    }

    BookSink& sink_;
    const std::vector<SharedText>& strings_;
    const std::vector<DateKind>& kinds_;
    bool from1904_;
    bool resultsStored_;
    bool inData_ = false;
    bool inCell_ = false;
    bool inInline_ = false;
    int row_ = 0;
    int column_ = 0;
    std::string type_;
    int style_ = 0;
    std::string value_;
    bool hasValue_ = false;
    bool hasFormula_ = false;
    std::string* reading_ = nullptr;
    StringItem inline_;
};

// Reads the root relationships at "_rels/.rels" and resolves the officeDocument target from the
// package root. Without one, the conventional path is used.
std::string WorkbookPart(ZipArchive& zip) {
    for (const Relationship& r : ReadRels(zip, "").inOrder)
        if (r.type == "officeDocument")
            return ResolvePart("", r.target);
    return "xl/workbook.xml";
}

} // namespace

void ReadXlsx(ZipArchive& zip, BookSink& sink) {
    const std::string workbookName = WorkbookPart(zip);
    // A workbook part ending in ".bin" is a binary workbook, which this reader does not handle.
    if (EndsWith(workbookName, ".bin"))
        Unsupported("двоичная книга Excel (.xlsb)");
    const auto workbookPart = PartName(zip, workbookName);
    if (!workbookPart)
        throw BookError(kNotAWorkbook);

    WorkbookHandler workbook;
    ParseXmlPart(zip, *workbookPart, workbook);
    const RelsHandler rels = ReadRels(zip, *workbookPart);

    SharedStringsHandler strings;
    StylesHandler styles;
    // Shared strings and styles are parsed before any sheet. If either is missing, its vector
    // stays empty, so any shared-string cell is reported as damaged and every style maps to no
    // date.
    for (const Relationship& r : rels.inOrder) {
        XmlHandler* handler = r.type == "sharedStrings" ? static_cast<XmlHandler*>(&strings)
                              : r.type == "styles"      ? &styles
                                                        : nullptr;
        if (!handler)
            continue;
        if (const auto part = PartName(zip, ResolvePart(*workbookPart, r.target)))
            ParseXmlPart(zip, *part, *handler);
    }

    for (const SheetEntry& entry : workbook.sheets) {
        const auto found = rels.byId.find(entry.relId);
        if (found == rels.byId.end())
            Damaged("нет части листа \"" + entry.name + "\"");
        // Chart and dialog sheets are not worksheets: the worksheets are counted without them.
        if (found->second.type != "worksheet")
            continue;
        const auto part = PartName(zip, ResolvePart(*workbookPart, found->second.target));
        if (!part)
            Damaged("нет части листа \"" + entry.name + "\"");
        // The sheet is announced before its cells are parsed, so the following Cell calls belong
        // to it.
        sink.Sheet(entry.name, entry.hidden);
        // A fresh handler per sheet starts each sheet's row, column and cell state from zero.
        SheetHandler sheet(sink, strings.strings, styles.kindOfStyle, workbook);
        ParseXmlPart(zip, *part, sheet);
    }
}

} // namespace engine
