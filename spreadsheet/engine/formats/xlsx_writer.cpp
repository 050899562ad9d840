#include "spreadsheet/engine/formats/xlsx_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <locale.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

#include "platform/atomic_file.h"
#include "platform/error_text.h"
#include "platform/input_files.h"
#include "spreadsheet/engine/model/utf8_text.h"
#include "spreadsheet/engine/model/workbook.h"

namespace engine {

namespace {

constexpr std::size_t kMaxCellChars = 32767; // what a cell of the file format holds

class SaveFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// libxlsxwriter prints numbers with the C library, which follows the locale: the program
// with a window runs in the user's, and a Russian one writes "42,5", which no reader takes.
// The saving thread counts in the C locale while it saves.
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread() : c_(::newlocale(LC_ALL_MASK, "C", locale_t{})) {
        if (!c_)
            throw SaveFailure("недостаточно памяти");
        previous_ = ::uselocale(c_);
    }
    ~CNumbersOnThisThread() {
        ::uselocale(previous_);
        ::freelocale(c_);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

private:
    locale_t c_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

// The library's own texts are English; system is the errno of a failed file operation.
std::string Reason(lxw_error error, int system = 0) {
    const std::string why = system != 0 ? ": " + platform::SystemErrorText(system) : "";
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return "недостаточно памяти";
    case LXW_ERROR_CREATING_XLSX_FILE:
        return "не удалось создать файл" + why;
    case LXW_ERROR_CREATING_TMPFILE:
        return "не удалось создать временный файл" + why;
    case LXW_ERROR_READING_TMPFILE:
        return "не удалось прочитать временный файл" + why;
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return "не удалось записать файл" + why;
    default:
        return "внутренняя ошибка записи (код " + std::to_string(static_cast<int>(error)) + ")";
    }
}

void Check(lxw_error error) {
    if (error != LXW_NO_ERROR)
        throw SaveFailure(Reason(error));
}

uint8_t BorderOf(const Border& b) {
    const bool medium = b.weight == LineWeight::Medium || b.weight == LineWeight::Thick;
    switch (b.style) {
    case LineStyle::None:
        return LXW_BORDER_NONE;
    case LineStyle::Continuous:
        switch (b.weight) {
        case LineWeight::Hair:
            return LXW_BORDER_HAIR;
        case LineWeight::Thin:
            return LXW_BORDER_THIN;
        case LineWeight::Medium:
            return LXW_BORDER_MEDIUM;
        case LineWeight::Thick:
            return LXW_BORDER_THICK;
        }
        break;
    case LineStyle::Dash:
        return medium ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_DASHED;
    case LineStyle::Dot:
        return b.weight == LineWeight::Hair ? LXW_BORDER_HAIR : LXW_BORDER_DOTTED;
    case LineStyle::Double:
        return LXW_BORDER_DOUBLE;
    case LineStyle::DashDot:
        return medium ? LXW_BORDER_MEDIUM_DASH_DOT : LXW_BORDER_DASH_DOT;
    case LineStyle::DashDotDot:
        return medium ? LXW_BORDER_MEDIUM_DASH_DOT_DOT : LXW_BORDER_DASH_DOT_DOT;
    case LineStyle::SlantDashDot:
        return LXW_BORDER_SLANT_DASH_DOT;
    }
    return LXW_BORDER_THIN;
}

uint8_t AlignOf(HAlign a) {
    switch (a) {
    case HAlign::General:
        return LXW_ALIGN_NONE;
    case HAlign::Left:
        return LXW_ALIGN_LEFT;
    case HAlign::Center:
        return LXW_ALIGN_CENTER;
    case HAlign::Right:
        return LXW_ALIGN_RIGHT;
    case HAlign::Fill:
        return LXW_ALIGN_FILL;
    case HAlign::Justify:
        return LXW_ALIGN_JUSTIFY;
    case HAlign::CenterAcross:
        return LXW_ALIGN_CENTER_ACROSS;
    case HAlign::Distributed:
        return LXW_ALIGN_DISTRIBUTED;
    }
    return LXW_ALIGN_NONE;
}

uint8_t AlignOf(VAlign a) {
    switch (a) {
    case VAlign::Top:
        return LXW_ALIGN_VERTICAL_TOP;
    case VAlign::Center:
        return LXW_ALIGN_VERTICAL_CENTER;
    case VAlign::Bottom:
        return LXW_ALIGN_NONE; // the file's default
    case VAlign::Justify:
        return LXW_ALIGN_VERTICAL_JUSTIFY;
    case VAlign::Distributed:
        return LXW_ALIGN_VERTICAL_DISTRIBUTED;
    }
    return LXW_ALIGN_NONE;
}

// The font the window draws every cell in, the standard sans (Liberation Sans where it is
// missing). A spreadsheet application counts column widths in digits of the file's default
// font: with this one as the default, its columns come out as wide as the window's.
constexpr const char* kCellFont = "Arial";

void UseCellFontAsDefault(lxw_workbook* file) {
    // libxlsxwriter made the default format first, with a font of its own.
    if (lxw_format* normal = STAILQ_FIRST(file->formats))
        format_set_font_name(normal, kCellFont);
}

// One lxw_format per style that some cell uses; the default style needs none.
class Formats {
public:
    Formats(lxw_workbook* file, const StyleTable& styles)
        : file_(file), styles_(styles), made_(styles.Count(), nullptr) {}

    lxw_format* For(uint32_t index) {
        if (index == 0)
            return nullptr;
        if (!made_[index])
            made_[index] = Make(styles_.Get(index));
        return made_[index];
    }

private:
    lxw_format* Make(const Style& s) {
        lxw_format* f = workbook_add_format(file_);
        if (!f)
            throw SaveFailure(Reason(LXW_ERROR_MEMORY_MALLOC_FAILED));
        format_set_font_name(f, kCellFont);
        if (s.fontSize != kDefaultFontSize)
            format_set_font_size(f, s.fontSize);
        if (s.bold)
            format_set_bold(f);
        if (const auto rgb = PaletteColor(s.colorIndex))
            format_set_font_color(f, *rgb == 0 ? lxw_color_t{LXW_COLOR_BLACK} : lxw_color_t{*rgb});
        if (s.hAlign != HAlign::General)
            format_set_align(f, AlignOf(s.hAlign));
        if (s.vAlign != VAlign::Bottom)
            format_set_align(f, AlignOf(s.vAlign));
        if (s.wrap)
            format_set_text_wrap(f);
        if (s.shrink)
            format_set_shrink(f);
        if (s.orientation != 0)
            format_set_rotation(f, s.orientation == 255 ? 270 : s.orientation);
        if (s.numberFormat != kGeneralFormat)
            format_set_num_format(f, styles_.NumberFormat(s.numberFormat).c_str());
        format_set_left(f, BorderOf(s.edge(Edge::Left)));
        format_set_right(f, BorderOf(s.edge(Edge::Right)));
        format_set_top(f, BorderOf(s.edge(Edge::Top)));
        format_set_bottom(f, BorderOf(s.edge(Edge::Bottom)));
        return f;
    }

    lxw_workbook* file_;
    const StyleTable& styles_;
    std::vector<lxw_format*> made_;
};

void WriteColumns(lxw_worksheet* ws, const Worksheet& sheet) {
    // Column ranges in the file must not overlap: write runs of equal width.
    const float fallback = sheet.DefaultColumnWidth();
    auto setRun = [ws](int first, int last, float width) {
        Check(worksheet_set_column(ws, lxw_col_t(first - 1), lxw_col_t(last - 1), width, nullptr));
    };
    const std::map<int, float> widths = sheet.ColumnWidths();
    int next = 1;
    for (auto it = widths.begin(); it != widths.end();) {
        const int first = it->first;
        const float width = it->second;
        int last = first;
        while (++it != widths.end() && it->first == last + 1 && it->second == width)
            last = it->first;
        if (fallback != kDefaultColumnWidth && first > next)
            setRun(next, first - 1, fallback);
        setRun(first, last, width);
        next = last + 1;
    }
    if (fallback != kDefaultColumnWidth && next <= kMaxColumns)
        setRun(next, kMaxColumns, fallback);
}

// Text that the file can hold as it is: printable ASCII needs no cleaning.
bool PlainText(std::string_view text) {
    if (text.size() > kMaxCellChars)
        return false;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

// Writes one stored cell over whatever the row had there. A cell hidden by a merge keeps
// no value.
void WriteCell(lxw_worksheet* ws, lxw_row_t row, lxw_col_t column, const Cell& cell,
               const CellStore& cells, const StyleTable& styles, Formats& formats, bool hidden) {
    lxw_format* format = formats.For(cell.style);
    switch (hidden ? CellStore::Kind::Empty : CellStore::KindOf(cell)) {
    case CellStore::Kind::Empty:
    case CellStore::Kind::Uncomputed: // a workbook read from a file; its formula is gone
        Check(worksheet_write_blank(ws, row, column, format));
        return;
    case CellStore::Kind::Number:
        if (styles.IsText(styles.Get(cell.style)))
            Check(worksheet_write_string(ws, row, column, ValueText(cells.NumberOf(cell)).c_str(),
                                         format));
        else
            Check(worksheet_write_number(ws, row, column, cells.NumberOf(cell), format));
        return;
    case CellStore::Kind::Truth:
        Check(worksheet_write_boolean(ws, row, column, CellStore::TruthOf(cell), format));
        return;
    case CellStore::Kind::Text:
        break;
    }
    const std::string_view text = cells.TextOf(cell);
    if (text.empty()) {
        Check(worksheet_write_blank(ws, row, column, format));
    } else if (text.size() < 16 && PlainText(text)) {
        char copy[16];
        text.copy(copy, text.size());
        copy[text.size()] = '\0';
        Check(worksheet_write_string(ws, row, column, copy, format));
    } else {
        const std::string safe = PlainText(text) ? std::string(text) : XmlSafe(text, kMaxCellChars);
        if (safe.empty())
            Check(worksheet_write_blank(ws, row, column, format));
        else
            Check(worksheet_write_string(ws, row, column, safe.c_str(), format));
    }
}

// The rows of a sheet in order, each written whole before the next: the file is written in
// libxlsxwriter's constant_memory mode, which keeps one row in memory and no second copy of
// the sheet. Every cell of a merged range gets the top-left cell's format first; each
// stored cell is then written over it with its own. A merge is given to libxlsxwriter on
// its last row, where the cells it writes itself land on that padding or fail quietly on
// rows already written.
void WriteRows(lxw_worksheet* ws, const Worksheet& sheet, const StyleTable& styles,
               Formats& formats) {
    if (sheet.DefaultRowHeight() != kDefaultRowHeight)
        worksheet_set_default_row(ws, sheet.DefaultRowHeight(), LXW_FALSE);
    const CellStore& cells = sheet.Cells();
    std::vector<CellRange> byTop = sheet.Merges();
    std::sort(byTop.begin(), byTop.end(),
              [](const CellRange& a, const CellRange& b) { return a.top < b.top; });
    const std::map<int, float>& heights = sheet.RowHeights();

    int lastRow = cells.RowCount();
    if (!heights.empty())
        lastRow = std::max(lastRow, heights.rbegin()->first);
    for (const CellRange& m : byTop)
        lastRow = std::max(lastRow, m.bottom);

    auto height = heights.begin();
    std::vector<CellRange> covering; // merged ranges over the row being written
    std::size_t nextMerge = 0;
    for (int r = 1; r <= lastRow; ++r) {
        const auto at = lxw_row_t(r - 1);
        if (height != heights.end() && height->first == r) {
            Check(worksheet_set_row(ws, at, height->second, nullptr));
            ++height;
        }
        while (nextMerge < byTop.size() && byTop[nextMerge].top <= r)
            covering.push_back(byTop[nextMerge++]);
        std::erase_if(covering, [r](const CellRange& m) { return m.bottom < r; });
        for (const CellRange& m : covering) {
            const Cell* topLeft = cells.Find(m.TopLeft());
            lxw_format* format = formats.For(topLeft ? topLeft->style : 0);
            for (int c = m.left; c <= m.right; ++c)
                Check(worksheet_write_blank(ws, at, lxw_col_t(c - 1), format));
            if (m.bottom == r)
                Check(worksheet_merge_range(ws, lxw_row_t(m.top - 1), lxw_col_t(m.left - 1), at,
                                            lxw_col_t(m.right - 1), "", format));
        }
        const auto row = cells.Row(r);
        for (int c = 1; c <= static_cast<int>(row.size()); ++c) {
            bool hidden = false;
            for (const CellRange& m : covering)
                if (m.Contains({r, c}) && CellPos{r, c} != m.TopLeft())
                    hidden = true;
            WriteCell(ws, at, lxw_col_t(c - 1), row[c - 1], cells, styles, formats, hidden);
        }
    }
}

// The page setup of the program's own printout, for whoever prints the file elsewhere:
// landscape A4, the frozen titles on every page, where the table came from above and the
// page number below.
constexpr uint8_t kA4 = 9;
constexpr double kSideMargin = 10 / 25.4; // inches
constexpr double kEndMargin = 0.75;
constexpr double kHeaderMargin = 0.3;

// A header or footer holds 255 characters at most, and "&" starts a code there.
std::string HeaderText(std::string_view codes, std::string_view text) {
    std::string escaped;
    for (const char c : text)
        escaped += c == '&' ? std::string("&&") : std::string(1, c);
    std::string header(codes);
    const std::size_t room = LXW_HEADER_FOOTER_MAX - header.size();
    if (escaped.size() > room) {
        std::size_t cut = room - std::string_view("…").size();
        while (cut > 0 && (static_cast<unsigned char>(escaped[cut]) & 0xC0) == 0x80)
            --cut;
        // An "&" left alone at the end would escape nothing.
        if (cut > 0 && escaped[cut - 1] == '&' && (cut < 2 || escaped[cut - 2] != '&'))
            --cut;
        escaped = escaped.substr(0, cut) + "…";
    }
    return header + escaped;
}

void RepeatTitles(lxw_worksheet* ws, const Worksheet& sheet) {
    const std::optional<CellPos> frozen = sheet.FrozenAt();
    if (!frozen)
        return;
    if (frozen->row > 1)
        Check(worksheet_repeat_rows(ws, 0, lxw_row_t(frozen->row - 2)));
    if (frozen->column > 1)
        Check(worksheet_repeat_columns(ws, 0, lxw_col_t(frozen->column - 2)));
}

void SetUpPages(lxw_worksheet* ws, const Worksheet& sheet,
                const std::optional<WorkbookOrigin>& origin) {
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, kA4);
    worksheet_set_margins(ws, kSideMargin, kSideMargin, kEndMargin, kEndMargin);
    RepeatTitles(ws, sheet);
    // The sheet's name in bold on the left, as the printout has it.
    const std::string header = origin ? HeaderText("&L&\"-,Bold\"&A&R", OriginHeading(*origin))
                                      : std::string("&L&\"-,Bold\"&A");
    lxw_header_footer_options margin{};
    margin.margin = kHeaderMargin;
    Check(worksheet_set_header_opt(ws, header.c_str(), &margin));
    Check(worksheet_set_footer_opt(ws, "&Cстр. &P из &N", &margin));
}

// libxlsxwriter does not flush the file to disk; the rename must not outrun the data.
void SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw SaveFailure("не удалось открыть записанный файл");
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (!ok)
        throw SaveFailure("не удалось записать файл на диск");
}

// libxlsxwriter tells of a failure on stderr, in English and with the temporary file's
// name, ahead of the program's own message. While it works, whatever reaches stderr is held
// back; then its lines are dropped and the rest passed on. Saves on two threads share one
// holding.
class LibraryLinesHeldBack {
public:
    LibraryLinesHeldBack() {
        const std::lock_guard lock(mutex_);
        if (users_++ > 0)
            return;
        std::fflush(stderr);
        held_ = ::memfd_create("pelvar-stderr", MFD_CLOEXEC);
        saved_ = held_ < 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved_ < 0 || ::dup2(held_, STDERR_FILENO) < 0)
            Release();
    }
    ~LibraryLinesHeldBack() {
        const std::lock_guard lock(mutex_);
        if (--users_ > 0 || held_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        PassOn();
        Release();
    }
    LibraryLinesHeldBack(const LibraryLinesHeldBack&) = delete;
    LibraryLinesHeldBack& operator=(const LibraryLinesHeldBack&) = delete;

private:
    static bool Library(std::string_view line) {
        return line.starts_with("[ERROR]") || line.starts_with("[WARNING]");
    }
    static void PassOn() {
        std::string text;
        char chunk[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(held_, chunk, sizeof chunk, at);
            if (n <= 0)
                break;
            text.append(chunk, static_cast<std::size_t>(n));
            at += n;
        }
        std::string passed;
        for (std::size_t from = 0; from < text.size();) {
            const std::size_t end = std::min(text.find('\n', from), text.size() - 1) + 1;
            const std::string_view line(text.data() + from, end - from);
            if (!Library(line))
                passed += line;
            from = end;
        }
        for (std::size_t done = 0; done < passed.size();) {
            const ssize_t n = ::write(STDERR_FILENO, passed.data() + done, passed.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    }
    static void Release() {
        if (saved_ >= 0)
            ::close(saved_);
        if (held_ >= 0)
            ::close(held_);
        saved_ = held_ = -1;
    }

    static inline std::mutex mutex_;
    static inline int users_ = 0;
    static inline int held_ = -1;
    static inline int saved_ = -1;
};

void WriteFile(const Workbook& book, const std::string& file) {
    const CNumbersOnThisThread numbers;
    const LibraryLinesHeldBack quiet;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* out = workbook_new_opt(file.c_str(), &options);
    if (!out)
        throw SaveFailure(Reason(LXW_ERROR_MEMORY_MALLOC_FAILED));
    try {
        if (book.SheetCount() == 0)
            throw SaveFailure("в книге нет листов");
        UseCellFontAsDefault(out);
        Formats formats(out, book.Styles());
        for (int i = 0; i < book.SheetCount(); ++i) {
            const Worksheet& sheet = book.Sheet(i);
            const std::string name = XmlSafe(sheet.Name(), 31);
            lxw_worksheet* ws = workbook_add_worksheet(out, name.c_str());
            if (!ws)
                throw SaveFailure("недопустимое имя листа \"" + name + "\"");
            WriteColumns(ws, sheet);
            SetUpPages(ws, sheet, book.Origin());
            if (const auto frozen = sheet.FrozenAt())
                worksheet_freeze_panes(ws, lxw_row_t(frozen->row - 1),
                                       lxw_col_t(frozen->column - 1));
            const CellRange& sel = sheet.Selection();
            if (sel != CellRange{})
                worksheet_set_selection(ws, lxw_row_t(sel.top - 1), lxw_col_t(sel.left - 1),
                                        lxw_row_t(sel.bottom - 1), lxw_col_t(sel.right - 1));
            if (&sheet == &book.ActiveSheet())
                worksheet_activate(ws);
            WriteRows(ws, sheet, book.Styles(), formats);
        }
    } catch (...) {
        lxw_workbook_free(out);
        throw;
    }
    errno = 0;
    const lxw_error closed = workbook_close(out);
    if (closed != LXW_NO_ERROR)
        throw SaveFailure(Reason(closed, errno));
    SyncFile(file);
}

} // namespace

void WriteXlsx(const Workbook& book, const std::string& path) {
    platform::RefuseInputAsOutput(path);
    const std::string temporary = platform::TemporaryPathBeside(path);
    try {
        WriteFile(book, temporary);
    } catch (const SaveFailure& failure) {
        platform::DiscardTemporary(temporary);
        throw std::runtime_error("Не удалось сохранить книгу \"" + path + "\": " + failure.what());
    } catch (...) {
        platform::DiscardTemporary(temporary);
        throw;
    }
    platform::CommitTemporary(temporary, path);
}

void SaveWorkbook(Workbook& book, const std::string& path) {
    WriteXlsx(book, path);
    book.MarkSaved(path);
}

} // namespace engine
