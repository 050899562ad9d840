#include "spreadsheet/engine/formats/book_wire.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>
#include <unordered_map>

#include "spreadsheet/engine/model/workbook.h"

namespace engine {

namespace {

// Counts what the model will keep as the reader hands it over; the receiving side counts
// the same again before it builds anything.
class CellBudget {
public:
    void Sheet() {
        if (++sheets_ > ReadLimits::kMaxSheets)
            throw BookError("в книге больше " + std::to_string(ReadLimits::kMaxSheets) + " листов");
        rowEnds_.clear();
        lastRow_ = 0;
    }
    void Cell(int row, int column) {
        if (sheets_ == 0 || row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
            Damaged("ячейка вне листа");
        if (row > lastRow_) {
            rows_ += row - lastRow_;
            lastRow_ = row;
            if (rows_ > ReadLimits::kMaxRowsInBook)
                throw BookError("книга слишком велика: больше " +
                                std::to_string(ReadLimits::kMaxRowsInBook) +
                                " строк на всех листах");
        }
        if (static_cast<std::size_t>(row) > rowEnds_.size())
            rowEnds_.resize(row, 0);
        int& end = rowEnds_[row - 1];
        if (column <= end)
            return;
        cells_ += column - end;
        end = column;
        if (cells_ > ReadLimits::kMaxCells)
            throw BookError("книга слишком велика: больше " +
                            std::to_string(ReadLimits::kMaxCells) + " ячеек");
    }
    // A text kept once, in a cell or shared by many.
    void Text(std::size_t bytes) {
        text_ += static_cast<int64_t>(bytes);
        if (text_ > ReadLimits::kMaxText)
            throw BookError("книга слишком велика: больше " +
                            std::to_string(ReadLimits::kMaxText >> 20) + " МБ текста");
    }

private:
    int sheets_ = 0;
    int64_t cells_ = 0;
    int64_t rows_ = 0;
    int lastRow_ = 0;
    int64_t text_ = 0;
    std::vector<int> rowEnds_;
};

// A text is shared once it comes a second time: most texts of a journal come once, and a
// text repeated in thousands of cells crosses over and is kept once.
constexpr std::size_t kSharedTextMin = 4; // shorter texts sit in their cells anyway

// What the child hands over: 'S', a name and a hidden flag for each sheet; 'X' and a text
// that cells share from then on, numbered from 0; 'C' and a cell; then 'D' when all went
// well or 'E' and a reason when it did not.
class Encoder : public BookSink {
public:
    explicit Encoder(int out) : out_(out) {}

    void Sheet(const std::string& name, bool hidden) override {
        budget_.Sheet();
        Byte('S');
        Text(name);
        Byte(hidden ? 1 : 0);
    }
    void Cell(int row, int column, CellValue value) override {
        if (std::holds_alternative<std::monostate>(value))
            return;
        budget_.Cell(row, column);
        const auto* text = std::get_if<std::string>(&value);
        if (text && text->size() >= kSharedTextMin) {
            auto [seen, first] = seen_.try_emplace(*text, kNotShared);
            return TextCell(row, column, *text, first ? nullptr : &seen->second);
        }
        CellStart(row, column);
        if (text) {
            budget_.Text(text->size());
            Byte('t');
            Text(*text);
        } else if (const auto* number = std::get_if<double>(&value)) {
            Byte('n');
            Put(number, sizeof *number);
        } else if (const auto* truth = std::get_if<bool>(&value)) {
            Byte(*truth ? 'T' : 'F');
        } else {
            Byte('u');
        }
    }
    void SharedCell(int row, int column, const SharedText& text) override {
        if (text->size() < kSharedTextMin)
            return Cell(row, column, *text);
        budget_.Cell(row, column);
        // Known by where it is kept: held here, so no other text takes its place.
        auto [seen, first] = seenShared_.try_emplace(text.get(), text, kNotShared);
        TextCell(row, column, *text, first ? nullptr : &seen->second.second);
    }
    void Done() { Byte('D'); }
    void Failed(const std::string& reason) {
        Byte('E');
        Text(reason);
    }
    bool Flush() {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t n = ::write(out_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        buffer_.clear();
        return true;
    }

private:
    void CellStart(int row, int column) {
        Byte('C');
        Number(static_cast<uint32_t>(row));
        Number(static_cast<uint32_t>(column));
    }
    // A text that came before (shared is its number, or kNotShared until it comes a second
    // time) is handed over as a shared one; the first time, as the cell's own.
    void TextCell(int row, int column, const std::string& text, uint32_t* shared) {
        if (shared && *shared == kNotShared) {
            budget_.Text(text.size());
            Byte('X');
            Text(text);
            *shared = nextShared_++;
        }
        CellStart(row, column);
        if (shared) {
            Byte('x');
            Number(*shared);
        } else {
            budget_.Text(text.size());
            Byte('t');
            Text(text);
        }
    }
    void Byte(char b) { Put(&b, 1); }
    void Number(uint32_t v) { Put(&v, sizeof v); }
    void Text(const std::string& text) {
        Number(static_cast<uint32_t>(text.size()));
        Put(text.data(), text.size());
    }
    void Put(const void* data, std::size_t size) {
        buffer_.append(static_cast<const char*>(data), size);
        if (buffer_.size() >= (1u << 16) && !Flush())
            throw std::runtime_error("канал закрыт");
    }

    static constexpr uint32_t kNotShared = UINT32_MAX;
    int out_;
    std::string buffer_;
    CellBudget budget_;
    std::unordered_map<std::string, uint32_t> seen_;
    std::unordered_map<const std::string*, std::pair<SharedText, uint32_t>> seenShared_;
    uint32_t nextShared_ = 0;
};

} // namespace

int ReadBookInto(const std::string& path, const BookReader& read, int out) {
    Encoder encode(out);
    try {
        read(path, encode);
        encode.Done();
    } catch (const BookError& error) {
        encode.Failed(error.what());
    } catch (const std::bad_alloc&) {
        encode.Failed(std::string(kDamaged) + " (не хватило памяти)");
    }
    return encode.Flush() ? 0 : 1;
}

namespace {

struct Broken {};

class Decoder {
public:
    explicit Decoder(std::string_view bytes) : bytes_(bytes) {}
    char Byte() { return Take(1)[0]; }
    uint32_t Number() { return Load<uint32_t>(); }
    double Real() { return Load<double>(); }
    std::string Text() { return Chars(Number()); }
    std::string Chars(uint32_t size) { return std::string(Take(size)); }
    bool AtEnd() const { return bytes_.empty(); }

private:
    std::string_view Take(std::size_t size) {
        if (size > bytes_.size())
            throw Broken();
        const std::string_view taken = bytes_.substr(0, size);
        bytes_.remove_prefix(size);
        return taken;
    }
    template <typename T> T Load() {
        T v;
        std::memcpy(&v, Take(sizeof v).data(), sizeof v);
        return v;
    }
    std::string_view bytes_;
};

// A name the workbook accepts: the file's own when it can, else "ЛистN".
std::string SheetName(const Workbook& book, const std::string& stored, int index) {
    if (!Workbook::SheetNameProblem(stored) && !book.FindSheet(stored))
        return stored;
    for (int n = index + 1;; ++n) {
        std::string name = "Лист" + std::to_string(n);
        if (!book.FindSheet(name))
            return name;
    }
}

LoadedValue DecodeValue(Decoder& decode, const std::vector<SharedText>& shared) {
    switch (decode.Byte()) {
    case 'n':
        return CellValue(decode.Real());
    case 'T':
        return CellValue(true);
    case 'F':
        return CellValue(false);
    case 't':
        return CellValue(decode.Text());
    case 'x': {
        const uint32_t index = decode.Number();
        if (index >= shared.size())
            throw Broken();
        return shared[index];
    }
    case 'u':
        return CellValue(UncomputedFormula{});
    default:
        throw Broken();
    }
}

std::pair<CellPos, LoadedValue> DecodeCell(Decoder& decode, CellBudget& budget,
                                           const std::vector<SharedText>& shared) {
    const int row = static_cast<int>(decode.Number());
    const int column = static_cast<int>(decode.Number());
    budget.Cell(row, column);
    LoadedValue value = DecodeValue(decode, shared);
    if (const auto* plain = std::get_if<CellValue>(&value))
        if (const auto* text = std::get_if<std::string>(plain))
            budget.Text(text->size());
    return {CellPos{row, column}, std::move(value)};
}

// Builds the workbook sheet by sheet, checking what comes as the child did.
void Load(std::string_view bytes, Workbook& book) {
    Decoder decode(bytes);
    CellBudget budget;
    Worksheet* sheet = nullptr;
    std::vector<SharedText> shared;
    std::vector<std::pair<CellPos, LoadedValue>> cells;
    const auto finishSheet = [&] {
        if (sheet)
            sheet->LoadValues(std::move(cells));
        cells = {};
    };
    for (;;) {
        switch (decode.Byte()) {
        case 'S': {
            finishSheet();
            budget.Sheet();
            const std::string name = decode.Text();
            sheet = &book.AddSheet(SheetName(book, name, book.SheetCount()));
            sheet->SetHidden(decode.Byte() != 0);
            break;
        }
        case 'X': {
            const uint32_t size = decode.Number();
            budget.Text(size);
            shared.push_back(std::make_shared<const std::string>(decode.Chars(size)));
            break;
        }
        case 'C':
            cells.push_back(DecodeCell(decode, budget, shared));
            break;
        case 'E':
            throw BookError(decode.Text());
        case 'D':
            if (!decode.AtEnd())
                throw Broken();
            finishSheet();
            if (book.SheetCount() == 0)
                throw BookError(kNoSheets);
            return;
        default:
            throw Broken();
        }
    }
}

} // namespace

void LoadBook(std::string_view bytes, Workbook& book) {
    try {
        Load(bytes, book);
    } catch (const Broken&) {
        Damaged("процесс чтения передал неполные данные");
    }
}

} // namespace engine
