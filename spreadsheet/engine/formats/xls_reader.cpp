#include "spreadsheet/engine/formats/xls_reader.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <gsf/gsf.h>
#include <iconv.h>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/utf8.h"
#include "spreadsheet/engine/formats/book_sink.h"
#include "spreadsheet/engine/formats/number_format.h"
#include "spreadsheet/engine/formats/xls_formula.h"

namespace engine {

namespace {

// Record types.
enum : uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kDateMode = 0x0022,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kWriteAccess = 0x005C,
    kRecalcId = 0x01C1,
    kShrFmla = 0x04BC,
    kArray = 0x0221,
    kMulRk = 0x00BD,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kRString = 0x00D6,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

constexpr uint16_t kBiff5 = 0x0500;
constexpr uint16_t kBiff8 = 0x0600;

// ---- The compound file, through libgsf ----

template <typename T> struct GObjectRef {
    T* p = nullptr;
    ~GObjectRef() {
        if (p)
            g_object_unref(p);
    }
};

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

GsfInput* Child(GsfInfile* file, std::string_view name) {
    const int count = gsf_infile_num_children(file);
    for (int i = 0; i < count; ++i) {
        const char* childName = gsf_infile_name_by_index(file, i);
        if (childName && SameNoCase(childName, name))
            return gsf_infile_child_by_index(file, i);
    }
    return nullptr;
}

std::string ReadWorkbookStream(const std::string& path) {
    gsf_init();
    GError* error = nullptr;
    GObjectRef<GsfInput> input{gsf_input_stdio_new(path.c_str(), &error)};
    if (error)
        g_error_free(error);
    if (!input.p)
        throw BookError("файл не читается");
    error = nullptr;
    GObjectRef<GsfInfile> ole{gsf_infile_msole_new(input.p, &error)};
    if (error)
        g_error_free(error);
    if (!ole.p)
        Damaged("составной файл не читается");
    // A workbook of the newer format saved with a password is a compound file that holds
    // the encrypted package.
    if (GObjectRef<GsfInput> package{Child(ole.p, "EncryptedPackage")}; package.p)
        throw BookError(kEncrypted);
    GObjectRef<GsfInput> stream{Child(ole.p, "Workbook")};
    if (!stream.p)
        stream.p = Child(ole.p, "Book");
    if (!stream.p)
        throw BookError(kNotAWorkbook);
    const gsf_off_t size = gsf_input_size(stream.p);
    if (size < 0 || size > ReadLimits::kMaxUnpacked)
        Damaged("поток книги слишком велик");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !gsf_input_read(stream.p, static_cast<std::size_t>(size),
                                    reinterpret_cast<guint8*>(bytes.data())))
        Damaged("поток книги не читается");
    return bytes;
}

// ---- Records ----

struct Record {
    uint16_t type = 0;
    // The record's data, then that of each CONTINUE record after it.
    std::vector<std::string_view> parts;
};

class RecordStream {
public:
    explicit RecordStream(std::string_view bytes) : bytes_(bytes) {}

    void Seek(std::size_t at) {
        if (at > bytes_.size())
            Damaged("лист за концом потока книги");
        at_ = at;
    }
    bool Next(Record& record) {
        if (at_ + 4 > bytes_.size())
            return false;
        record.type = U16(at_);
        record.parts.clear();
        record.parts.push_back(Body());
        while (at_ + 4 <= bytes_.size() && U16(at_) == kContinue)
            record.parts.push_back(Body());
        return true;
    }

private:
    uint16_t U16(std::size_t at) const {
        return static_cast<uint16_t>(static_cast<uint8_t>(bytes_[at]) |
                                     static_cast<uint8_t>(bytes_[at + 1]) << 8);
    }
    std::string_view Body() {
        const std::size_t length = U16(at_ + 2);
        if (at_ + 4 + length > bytes_.size())
            Damaged("запись за концом потока книги");
        const std::string_view body = bytes_.substr(at_ + 4, length);
        at_ += 4 + length;
        return body;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
};

// Reads a record's data across its CONTINUE parts. Text characters that run on into the
// next part start it with a fresh flags byte, which says how wide they are from there.
class Cursor {
public:
    explicit Cursor(const Record& record) : parts_(record.parts) {}

    uint8_t U8() {
        Ensure();
        return static_cast<uint8_t>(parts_[part_][at_++]);
    }
    uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
    uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
    double Real() {
        uint64_t bits = U32();
        bits |= static_cast<uint64_t>(U32()) << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    void Skip(std::size_t n) {
        while (n > 0) {
            Ensure();
            const std::size_t step = std::min(n, parts_[part_].size() - at_);
            at_ += step;
            n -= step;
        }
    }
    // count characters, one or two bytes wide.
    std::string Chars(std::size_t count, bool wide) {
        std::string text;
        while (count > 0) {
            if (at_ == parts_[part_].size()) {
                NextPart();
                wide = (U8() & 1) != 0;
            }
            char32_t c = U8();
            if (wide)
                c |= static_cast<char32_t>(U8()) << 8;
            platform::AppendUtf8(text, c);
            --count;
        }
        return text;
    }
    // A BIFF8 string: its character count (one or two bytes long), flags, characters,
    // and then formatting runs and phonetic data, which are skipped.
    std::string UnicodeString(bool shortCount) {
        const std::size_t count = shortCount ? U8() : U16();
        const uint8_t flags = U8();
        const std::size_t runs = (flags & 0x08) ? U16() : 0;
        const std::size_t extra = (flags & 0x04) ? U32() : 0;
        std::string text = Chars(count, (flags & 0x01) != 0);
        Skip(runs * 4 + extra);
        return text;
    }
    std::string_view RawBytes(std::size_t count) {
        Ensure();
        if (count > parts_[part_].size() - at_)
            Damaged("текст за концом записи");
        const std::string_view bytes = parts_[part_].substr(at_, count);
        at_ += count;
        return bytes;
    }
    bool AtEnd() const { return at_ == parts_[part_].size() && part_ + 1 == parts_.size(); }

private:
    void Ensure() {
        while (at_ == parts_[part_].size())
            NextPart();
    }
    void NextPart() {
        if (part_ + 1 >= parts_.size())
            Damaged("запись короче, чем в ней указано");
        ++part_;
        at_ = 0;
    }

    const std::vector<std::string_view>& parts_;
    std::size_t part_ = 0;
    std::size_t at_ = 0;
};

// 8-bit text of a BIFF5 workbook, in the code page its CODEPAGE record names.
class CodePage {
public:
    ~CodePage() {
        if (converter_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(converter_);
    }
    void Set(uint16_t page) { page_ = page; }
    std::string Decode(std::string_view bytes) {
        if (converter_ == reinterpret_cast<iconv_t>(-1))
            Open();
        std::string out(bytes.size() * 4, '\0');
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char* to = out.data();
        std::size_t outLeft = out.size();
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(converter_, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1))
            throw BookError("текст книги не читается в кодировке " + Name());
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    std::string Name() const {
        switch (page_) {
        case 367:
            return "ASCII";
        case 10000:
        case 32768:
            return "MACINTOSH";
        case 32769:
        case 1252:
            return "CP1252";
        default:
            return "CP" + std::to_string(page_);
        }
    }
    void Open() {
        converter_ = iconv_open("UTF-8", Name().c_str());
        if (converter_ == reinterpret_cast<iconv_t>(-1))
            throw BookError("текст книги в неизвестной кодировке (кодовая страница " +
                            std::to_string(page_) + ")");
    }
    uint16_t page_ = 1252; // what a workbook without a CODEPAGE record was written in
    iconv_t converter_ = reinterpret_cast<iconv_t>(-1);
};

const char* ErrorText(uint8_t code) {
    switch (code) {
    case 0x00:
        return "#NULL!";
    case 0x07:
        return "#DIV/0!";
    case 0x0F:
        return "#VALUE!";
    case 0x17:
        return "#REF!";
    case 0x1D:
        return "#NAME?";
    case 0x24:
        return "#NUM!";
    case 0x2A:
        return "#N/A";
    default:
        return "#N/A";
    }
}

double RkValue(uint32_t rk) {
    double v;
    if (rk & 0x02) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x01) ? v / 100 : v;
}

struct SheetEntry {
    std::string name;
    uint32_t offset = 0;
    bool hidden = false;
};

// A formula cell whose stored number waits for the shared formula that its tokens point
// to: that record comes after the first cell of the group.
struct PendingNumber {
    uint16_t row, column, xf;
    double value;
    std::pair<uint16_t, uint16_t> shared;
};

class BiffReader {
public:
    BiffReader(std::string_view stream, BookSink& sink) : records_(stream), sink_(sink) {}

    void Read() {
        ReadGlobals();
        for (const SheetEntry& sheet : sheets_) {
            sink_.Sheet(sheet.name, sheet.hidden);
            ReadSheet(sheet.offset);
        }
    }

private:
    void ReadGlobals() {
        Record record;
        if (!records_.Next(record) || record.type != kBof)
            Unsupported("книга Excel версии 4.0 или старше");
        Cursor bof(record);
        version_ = bof.U16();
        if (version_ != kBiff5 && version_ != kBiff8)
            Unsupported("книга Excel версии 4.0 или старше");
        while (records_.Next(record) && record.type != kEof)
            Global(record);
    }

    void Global(const Record& record) {
        Cursor c(record);
        switch (record.type) {
        case kFilePass:
            throw BookError(kEncrypted);
        case kCodePage:
            codePage_.Set(c.U16());
            break;
        case kDateMode:
            from1904_ = c.U16() == 1;
            break;
        case kFormat: {
            const uint16_t index = c.U16();
            formats_[index] = FormatKind(version_ == kBiff8 ? Text(c) : ShortText(c));
            break;
        }
        case kXf:
            c.Skip(2);
            xfFormats_.push_back(c.U16());
            break;
        case kBoundSheet: {
            SheetEntry entry;
            entry.offset = c.U32();
            entry.hidden = (c.U8() & 0x03) != 0; // hidden or very hidden
            const uint8_t type = c.U8();
            entry.name = ShortText(c);
            if (type == 0) // charts, macro sheets and modules are no worksheets
                sheets_.push_back(std::move(entry));
            break;
        }
        case kSst:
            ReadSst(c);
            break;
        case kRecalcId:
            computedByExcel_ = true;
            break;
        case kWriteAccess: {
            // LibreOffice signs every .xls it writes with this user name, whoever runs it.
            using namespace std::string_view_literals;
            const std::string_view signature = version_ == kBiff8 ? "\4\0\0Calc "sv : "\4Calc "sv;
            writtenByLibreOffice_ = record.parts[0].substr(0, signature.size()) == signature;
            break;
        }
        default:
            break;
        }
    }

    void ReadSst(Cursor& c) {
        c.U32();
        const uint32_t unique = c.U32();
        strings_.reserve(std::min<uint32_t>(unique, 1u << 20));
        for (uint32_t i = 0; i < unique; ++i)
            strings_.push_back(std::make_shared<const std::string>(c.UnicodeString(false)));
    }

    // Text with a 16-bit count (FORMAT, LABEL, STRING).
    std::string Text(Cursor& c) {
        if (version_ == kBiff8)
            return c.UnicodeString(false);
        const uint16_t count = c.U16();
        return codePage_.Decode(c.RawBytes(count));
    }
    // Text with an 8-bit count (BOUNDSHEET; FORMAT in BIFF5).
    std::string ShortText(Cursor& c) {
        if (version_ == kBiff8)
            return c.UnicodeString(true);
        const uint8_t count = c.U8();
        return codePage_.Decode(c.RawBytes(count));
    }

    DateKind KindOfXf(uint16_t xf) const {
        if (xf >= xfFormats_.size())
            return DateKind::None;
        const uint16_t format = xfFormats_[xf];
        const auto found = formats_.find(format);
        return found != formats_.end() ? found->second : BuiltInFormatKind(format);
    }

    CellValue NumberValue(double v, uint16_t xf) const {
        if (!std::isfinite(v))
            return std::string("#NUM!"); // no writer stores these; only damage does
        const DateKind kind = KindOfXf(xf);
        if (kind != DateKind::None)
            if (auto text = DateText(v, kind, from1904_))
                return *std::move(text);
        return v;
    }

    void Put(uint16_t row, uint16_t column, CellValue value) {
        sink_.Cell(row + 1, column + 1, std::move(value));
    }

    void ReadSheet(uint32_t offset) {
        records_.Seek(offset);
        Record record;
        if (!records_.Next(record) || record.type != kBof)
            Damaged("лист без начала");
        int depth = 1; // charts embedded in the sheet are substreams of their own
        pendingString_.reset();
        pendingNumbers_.clear();
        sharedResults_.clear();
        while (depth > 0) {
            if (!records_.Next(record))
                Damaged("лист без конца");
            if (record.type == kBof)
                ++depth;
            else if (record.type == kEof)
                --depth;
            else if (depth == 1)
                Cell(record);
        }
        for (const PendingNumber& p : pendingNumbers_) {
            const auto found = sharedResults_.find(p.shared);
            const FormulaResult kind =
                found != sharedResults_.end() ? found->second : FormulaResult::Either;
            Put(p.row, p.column, FormulaNumber(p.value, p.xf, kind));
        }
    }

    // Over 50 lines: one switch over the cell records, each read as its layout says.
    void Cell(const Record& record) {
        Cursor c(record);
        if (record.type == kShrFmla || record.type == kArray)
            return SharedFormula(c, record.type);
        if (record.type == kString) {
            if (pendingString_)
                Put(pendingString_->first, pendingString_->second, Text(c));
            pendingString_.reset();
            return;
        }
        switch (record.type) {
        case kNumber:
        case kRk:
        case kLabelSst:
        case kLabel:
        case kRString:
        case kBoolErr:
        case kFormula:
            break;
        case kMulRk:
            return MulRk(c);
        default:
            return;
        }
        const uint16_t row = c.U16();
        const uint16_t column = c.U16();
        const uint16_t xf = c.U16();
        switch (record.type) {
        case kNumber:
            return Put(row, column, NumberValue(c.Real(), xf));
        case kRk:
            return Put(row, column, NumberValue(RkValue(c.U32()), xf));
        case kLabelSst: {
            const uint32_t index = c.U32();
            if (index >= strings_.size())
                Damaged("нет строки с номером " + std::to_string(index));
            return sink_.SharedCell(row + 1, column + 1, strings_[index]);
        }
        case kLabel:
        case kRString:
            return Put(row, column, Text(c));
        case kBoolErr: {
            const uint8_t value = c.U8();
            if (c.U8() != 0)
                return Put(row, column, std::string(ErrorText(value)));
            return Put(row, column, value != 0);
        }
        case kFormula:
            return Formula(c, row, column, xf);
        }
    }

    void MulRk(Cursor& c) {
        const uint16_t row = c.U16();
        uint16_t column = c.U16();
        // Six bytes a cell, then two that name the last column.
        for (;;) {
            const uint16_t xf = c.U16();
            if (c.AtEnd())
                return;
            const double v = RkValue(c.U32());
            Put(row, column, NumberValue(v, xf));
            if (column == 0xFFFF)
                Damaged("ячейка вне листа");
            ++column;
        }
    }

    // The value the formula had when the workbook was last computed, when the file holds
    // it.
    void Formula(Cursor& c, uint16_t row, uint16_t column, uint16_t xf) {
        uint8_t result[8];
        for (uint8_t& b : result)
            b = c.U8();
        pendingString_.reset();
        if (result[6] != 0xFF || result[7] != 0xFF) {
            double v;
            std::memcpy(&v, result, sizeof v);
            c.Skip(6); // flags and a cache word
            const std::string tokens = Tokens(c);
            if (const auto shared = SharedFormulaAt(tokens))
                return pendingNumbers_.push_back({row, column, xf, v, *shared});
            return Put(row, column, FormulaNumber(v, xf, ResultOf(tokens, version_ == kBiff8)));
        }
        switch (result[0]) {
        case 0: // text, in the STRING record that follows
            pendingString_.emplace(row, column);
            return;
        case 1:
            return Put(row, column, result[2] != 0);
        case 2:
            return Put(row, column, std::string(ErrorText(result[2])));
        case 3:
            // Empty text, or the stand-in of a writer that computes nothing (python's
            // xlwt puts it in every formula). Excel marks a workbook it has computed.
            if (!computedByExcel_)
                return Put(row, column, UncomputedFormula{});
            return Put(row, column, std::string());
        default:
            Damaged("неизвестный вид результата формулы");
        }
    }

    // A number stored as the result of a formula whose tokens say kind. A text formula
    // with a number is a stand-in, and LibreOffice stores 0 for every text result it has
    // not computed itself, which a reference or an IF may give as well.
    CellValue FormulaNumber(double v, uint16_t xf, FormulaResult kind) const {
        if (kind == FormulaResult::Text ||
            (v == 0 && kind == FormulaResult::Either && writtenByLibreOffice_))
            return UncomputedFormula{};
        return NumberValue(v, xf);
    }

    // The parsed expression that ends a FORMULA, SHRFMLA or ARRAY record.
    static std::string Tokens(Cursor& c) {
        const uint16_t count = c.U16();
        std::string tokens;
        for (uint16_t i = 0; i < count; ++i)
            tokens += static_cast<char>(c.U8());
        return tokens;
    }

    // What the formula of a group of cells gives, kept under its first cell.
    void SharedFormula(Cursor& c, uint16_t type) {
        const uint16_t firstRow = c.U16();
        c.U16();
        const uint8_t firstColumn = c.U8();
        c.U8();
        c.Skip(type == kShrFmla ? 2 : 6); // use count; flags and a cache word
        sharedResults_[{firstRow, firstColumn}] = ResultOf(Tokens(c), version_ == kBiff8);
    }

    RecordStream records_;
    BookSink& sink_;
    uint16_t version_ = 0;
    bool from1904_ = false;
    CodePage codePage_;
    std::unordered_map<uint16_t, DateKind> formats_;
    std::vector<uint16_t> xfFormats_;
    std::vector<SharedText> strings_;
    std::vector<SheetEntry> sheets_;
    std::optional<std::pair<uint16_t, uint16_t>> pendingString_;
    // Whether the workbook says who computed its formulas' results.
    bool computedByExcel_ = false;
    bool writtenByLibreOffice_ = false;
    std::vector<PendingNumber> pendingNumbers_;
    std::map<std::pair<uint16_t, uint16_t>, FormulaResult> sharedResults_;
};

} // namespace

void ReadXls(const std::string& path, BookSink& sink) {
    const std::string stream = ReadWorkbookStream(path);
    BiffReader(stream, sink).Read();
}

} // namespace engine
