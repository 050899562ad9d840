/*
 * Reads a workbook in a separate reader, a child process by default or the isolation's run
 * callback, and rebuilds it here from the bytes it hands over. On the reading side, ReadBookInto
 * drives a format reader into an Encoder, which checks sheet and cell limits with CellBudget. It
 * then writes sheet and cell records and a final D or E record to a descriptor. On this side,
 * ReadContained gets those bytes, and Load decodes them, checks the same limits again, replaces
 * unusable sheet names and fills the Workbook one sheet at a time. A short or malformed stream
 * raises Broken, which ReadContained turns into BookError.
 */
#include "spreadsheet/engine/formats/book_reading.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <unistd.h>

#include "platform/child_process.h"
#include "spreadsheet/engine/model/workbook.h"

namespace engine {

namespace {

// Guards the stored isolation; Isolation copies it under the lock, so each read uses one
// consistent set even while SetReaderIsolation runs.
std::mutex isolationMutex;

// Made on first use: a test's or fuzz target's own static set-up may come first.
ReaderIsolation& StoredIsolation() {
    // A journal of 65,536 rows takes a second or two; a reader still busy after the limit
    // is stuck.
    static ReaderIsolation isolation;
    return isolation;
}

ReaderIsolation Isolation() {
    std::lock_guard lock(isolationMutex);
    return StoredIsolation();
}

// Counts the cells the model will keep, as the reader hands them over.
class CellBudget {
public:
    // The cell count runs across the whole book, while row ends start over for each sheet.
    void Sheet() {
        if (++sheets_ > ReadLimits::kMaxSheets)
            throw BookError("в книге больше " + std::to_string(ReadLimits::kMaxSheets) + " листов");
        rowEnds_.clear();
    }
    // Each row costs its farthest column: cells (2,3) then (2,5) charge 3 then 2; a later (2,4)
    // charges nothing.
    void Cell(int row, int column) {
        // A cell before any sheet, or outside the sheet, counts as damage.
        if (sheets_ == 0 || row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
            Damaged("ячейка вне листа");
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

private:
    int sheets_ = 0;
    int64_t cells_ = 0;
    // Farthest column charged so far, per row of the current sheet.
    std::vector<int> rowEnds_;
};

// What the child hands over: 'S' and a name for each sheet, 'C' and a cell, then 'D' when
// all went well or 'E' and a reason when it did not.
class Encoder : public BookSink {
public:
    // out is a descriptor the encoder writes to and never closes.
    explicit Encoder(int out) : out_(out) {}

    void Sheet(const std::string& name) override {
        budget_.Sheet();
        Byte('S');
        Text(name);
    }
    void Cell(int row, int column, CellValue value) override {
        // Empty cells are neither counted nor sent.
        if (std::holds_alternative<std::monostate>(value))
            return;
        budget_.Cell(row, column);
        Byte('C');
        // Row and column are positive after the budget check, so the casts keep them. Numbers go
        // out in this machine's byte order, which Decoder reads back with memcpy.
        Number(static_cast<uint32_t>(row));
        Number(static_cast<uint32_t>(column));
        if (const auto* number = std::get_if<double>(&value)) {
            Byte('n');
            Put(number, sizeof *number);
        } else if (const auto* truth = std::get_if<bool>(&value)) {
            Byte(*truth ? 'T' : 'F');
        } else {
            Byte('t');
            Text(std::get<std::string>(value));
        }
    }
    void Done() { Byte('D'); }
    void Failed(const std::string& reason) {
        Byte('E');
        Text(reason);
    }
    bool Flush() {
        // Loops over partial writes and retries on EINTR; the buffer is cleared only once every
        // byte is written.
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
    void Byte(char b) { Put(&b, 1); }
    void Number(uint32_t v) { Put(&v, sizeof v); }
    void Text(const std::string& text) {
        Number(static_cast<uint32_t>(text.size()));
        Put(text.data(), text.size());
    }
    void Put(const void* data, std::size_t size) {
        buffer_.append(static_cast<const char*>(data), size);
        // Flushing at 64 KiB keeps memory bounded on large books.
        if (buffer_.size() >= (1u << 16) && !Flush())
            throw std::runtime_error("канал закрыт");
    }

    int out_;
    std::string buffer_;
    CellBudget budget_;
};

} // namespace

// BookError and bad_alloc become an E record, so the caller sees a reason rather than an early
// end. The status is 0 only if every byte went out.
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

// Marks a short or unknown record; ReadContained reports it as damage.
struct Broken {};

class Decoder {
public:
    explicit Decoder(std::string_view bytes) : bytes_(bytes) {}
    char Byte() { return Take(1)[0]; }
    uint32_t Number() { return Load<uint32_t>(); }
    double Real() { return Load<double>(); }
    std::string Text() {
        const uint32_t size = Number();
        return std::string(Take(size));
    }
    bool AtEnd() const { return bytes_.empty(); }

private:
    std::string_view Take(std::size_t size) {
        // A length read from the stream that exceeds what remains stops here, before any read past
        // the end.
        if (size > bytes_.size())
            throw Broken();
        const std::string_view taken = bytes_.substr(0, size);
        bytes_.remove_prefix(size);
        return taken;
    }
    template <typename T> T Load() {
        T v;
        // memcpy avoids unaligned loads from the byte stream.
        std::memcpy(&v, Take(sizeof v).data(), sizeof v);
        return v;
    }
    std::string_view bytes_;
};

// A name the workbook accepts: the file's own when it can, else "ЛистN".
std::string SheetName(const Workbook& book, const std::string& stored, int index) {
    // Keeps the stored name only if the workbook accepts it and no earlier sheet holds it. A bad
    // third sheet (index 2) becomes Лист3, or Лист4 if Лист3 is taken.
    if (!Workbook::SheetNameProblem(stored) && !book.FindSheet(stored))
        return stored;
    for (int n = index + 1;; ++n) {
        std::string name = "Лист" + std::to_string(n);
        if (!book.FindSheet(name))
            return name;
    }
}

CellValue DecodeValue(Decoder& decode) {
    // Tags mirror Encoder::Cell; any other byte is Broken.
    switch (decode.Byte()) {
    case 'n':
        return decode.Real();
    case 'T':
        return true;
    case 'F':
        return false;
    case 't':
        return decode.Text();
    default:
        throw Broken();
    }
}

// Builds the workbook sheet by sheet, checking what comes as the child did.
void Load(std::string_view bytes, Workbook& book) {
    Decoder decode(bytes);
    // Repeats the child's checks, so a stream from a misbehaving reader still cannot pass the
    // limits.
    CellBudget budget;
    Worksheet* sheet = nullptr;
    std::vector<std::pair<CellPos, CellValue>> cells;
    // Hands a sheet's cells to it in one LoadValues call; before the first sheet, sheet is null
    // and nothing is loaded.
    const auto finishSheet = [&] {
        if (sheet)
            sheet->LoadValues(std::move(cells));
        cells = {};
    };
    for (;;) {
        switch (decode.Byte()) {
        case 'S':
            finishSheet();
            budget.Sheet();
            // SheetCount before AddSheet is the index the new sheet will take.
            sheet = &book.AddSheet(SheetName(book, decode.Text(), book.SheetCount()));
            break;
        case 'C': {
            // A value above INT_MAX turns negative here, and the budget rejects it.
            const int row = static_cast<int>(decode.Number());
            const int column = static_cast<int>(decode.Number());
            budget.Cell(row, column);
            cells.emplace_back(CellPos{row, column}, DecodeValue(decode));
            break;
        }
        case 'E':
            // Cells already decoded go away with the book.
            throw BookError(decode.Text());
        case 'D':
            // Bytes after D mean the stream is not one the Encoder wrote.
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

void Damaged(const std::string& detail) {
    throw BookError(std::string(kDamaged) + " (" + detail + ")");
}

void Unsupported(const std::string& what) {
    throw BookError("формат не поддерживается: " + what);
}

// Reads already started keep the copy they took.
void SetReaderIsolation(ReaderIsolation changed) {
    std::lock_guard lock(isolationMutex);
    StoredIsolation() = std::move(changed);
}

std::shared_ptr<Workbook> ReadContained(const std::string& path, const std::string& name,
                                        const BookReader& read) {
    std::string bytes;
    try {
        const ReaderIsolation apart = Isolation();
        if (apart.run) {
            // The work runs ReadBookInto on the descriptor the callback hands it.
            bytes = apart.run([&](int out) { return ReadBookInto(path, read, out); }, apart.limit);
        } else {
            // A copy, so appending the path leaves the stored command unchanged.
            std::vector<std::string> command = apart.command;
            if (command.empty())
                command.push_back(platform::ProgramBeside(kBookReaderProgram));
            command.push_back(path);
            bytes = platform::RunProgram(command, {apart.limit, apart.memory});
        }
    } catch (const platform::ProgramNotStarted& failure) {
        // No fault of the file's.
        throw BookError(failure.what());
    } catch (const platform::ChildFailure& failure) {
        // A crash, timeout or memory limit in the reader is reported as a damaged file.
        Damaged(failure.what());
    }
    auto book = std::make_shared<Workbook>(name, nullptr);
    try {
        // A BookError from Load, such as the child's E reason, passes through unchanged.
        Load(bytes, *book);
    } catch (const Broken&) {
        Damaged("процесс чтения передал неполные данные");
    }
    return book;
}

} // namespace engine
