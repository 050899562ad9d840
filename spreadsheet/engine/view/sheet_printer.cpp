/*
 * Turns a workbook into printed pages in three steps. The constructor copies every sheet that
 * holds values into a Sheet snapshot under the application's read lock: its cells, its merges, and
 * its grid lines as device-pixel offsets. LayOut then cuts each snapshot into Page records of row
 * and column bands, using RowRuns and ColumnRuns. Paint draws the pages from those records alone,
 * without reading the workbook again. Each Page keeps a pointer to a Sheet owned through
 * unique_ptr in sheets_, so the pointer stays valid while either vector grows.
 */
#include "spreadsheet/engine/view/sheet_printer.h"

#include <algorithm>
#include <stdexcept>

#include <QBuffer>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/view/cell_painter.h"

namespace engine {

namespace {
// Column widths are computed in screen pixels at this density, then scaled by dpi / kScreenDpi to
// reach the device.
constexpr qreal kScreenDpi = 96;

// The header and footer font at 9 points, using the first installed family in the list, else any
// sans-serif.
QFont MarginFont(bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    font.setBold(bold);
    return font;
}

// The part of a sheet that holds values, a merged range with a value taken whole: frames
// and merged titles over empty columns past it would only cost paper.
CellPos PrintedExtent(const Worksheet& sheet) {
    // Each row is scanned from the right, so its first non-empty cell gives that row's last
    // column. Rows are visited in ascending order, so extent.row ends on the last row with a
    // value. Example: values reach column 5 in row 3 and column 2 in row 7, giving {7, 5}. A sheet
    // with no values gives {0, 0}.
    CellPos extent{0, 0};
    const CellStore& cells = sheet.Cells();
    for (int r = 1; r <= cells.RowCount(); ++r) {
        const auto line = cells.Row(r);
        for (int c = static_cast<int>(line.size()); c >= 1; --c)
            if (!line[c - 1].Empty()) {
                extent = {r, std::max(extent.column, c)};
                break;
            }
    }
    // A merged range whose top-left cell holds a value stretches the extent to the range's bottom
    // and right.
    for (const CellRange& m : sheet.Merges())
        if (const Cell* cell = cells.Find(m.TopLeft()); cell && !cell->Empty())
            extent = {std::max(extent.row, m.bottom), std::max(extent.column, m.right)};
    return extent;
}
} // namespace

// What one sheet prints, read from the workbook in one go.
struct WorkbookPrint::Sheet {
    struct Cell {
        CellLook look;
        Style own; // its own style, which a merged range's outline is made of
    };

    QString name;
    int rows = 0;
    int columns = 0;
    int repeatedRows = 0;    // at the top of every page
    int repeatedColumns = 0; // at the left of every page that continues the sheet across
    std::vector<int> left;   // device pixels, from column 1; one past the last column too
    std::vector<int> top;    // likewise for rows
    std::vector<CellRange> merges;
    std::vector<Cell> cells; // row by row
    qreal smallestText = 0;  // points
    qreal scale = 1;         // how much the table shrinks

    // Row-major index. With 4 columns, row 2 column 3 is (1 * 4) + 2 = 6.
    const Cell& At(int row, int column) const {
        return cells[static_cast<std::size_t>(row - 1) * columns + (column - 1)];
    }
    // The right edge of the last column. It is 0 when there are no columns.
    int Width() const { return left.back(); }
    // WidthOf(1, 0) is left[0] - left[0] = 0, so zero repeated columns take no room. HeightOf
    // works the same way.
    int WidthOf(int first, int last) const { return left[last] - left[first - 1]; }
    int HeightOf(int first, int last) const { return top[last] - top[first - 1]; }
};

WorkbookPrint::WorkbookPrint(const Application& app, const std::shared_ptr<Workbook>& book,
                             const QPagedPaintDevice& device) {
    const qreal dpiX = device.logicalDpiX();
    const qreal dpiY = device.logicalDpiY();
    // Device pixels per screen pixel, never below 1. At 600 dpi, 600 / 96 = 6.25 rounds to 6.
    unit_ = std::max(1, qRound(dpiX / kScreenDpi));
    // The column widths as the screen gives them, carried over to the device.
    const int digit = qRound(QFontMetricsF(CellFont(Style{}), &device).horizontalAdvance(u'0') *
                             kScreenDpi / dpiX);
    // The whole workbook is read under one lock, since LookAt requires the lock to be held. Sheets
    // for which HoldsValues is false get no Sheet and no pages.
    app.Read([&](const Application&) {
        if (book->Origin())
            heading_ = QString::fromStdString(OriginHeading(*book->Origin()));
        for (int s = 0; s < book->SheetCount(); ++s)
            if (book->Sheet(s).HoldsValues())
                ReadSheet(book->Sheet(s), digit, dpiX, dpiY);
    });
    // Layout needs only the snapshots, so it runs after the lock is released.
    LayOut(device);
}

WorkbookPrint::~WorkbookPrint() = default;

void WorkbookPrint::ReadSheet(const Worksheet& source, int digit, qreal dpiX, qreal dpiY) {
    auto sheet = std::make_unique<Sheet>();
    sheet->name = QString::fromStdString(source.Name());
    const CellPos used = PrintedExtent(source);
    sheet->rows = used.row;
    sheet->columns = used.column;
    const std::optional<CellPos> frozen = source.FrozenAt();
    // Frozen at row 3, column 2 gives 2 repeated rows and 1 repeated column. Each count is capped
    // at the printed extent so the titles never index past the copied cells.
    sheet->repeatedRows = frozen ? std::min(frozen->row - 1, used.row) : 0;
    sheet->repeatedColumns = frozen ? std::min(frozen->column - 1, used.column) : 0;
    // left[c] is the right edge of column c. Example: a 10-character column with a 7-pixel digit
    // is 75 screen pixels, which at 600 dpi becomes qRound(468.75) = 469.
    sheet->left.push_back(0);
    for (int c = 1; c <= used.column; ++c)
        sheet->left.push_back(
            sheet->left.back() +
            qRound(ColumnPixels(source.ColumnWidth(c), digit) * dpiX / kScreenDpi));
    sheet->top.push_back(0);
    for (int r = 1; r <= used.row; ++r)
        sheet->top.push_back(sheet->top.back() + qRound(source.RowHeight(r) * dpiY / 72.0));
    sheet->merges = source.Merges();
    sheet->cells.reserve(static_cast<std::size_t>(used.row) * used.column);
    for (int r = 1; r <= used.row; ++r)
        for (int c = 1; c <= used.column; ++c) {
            // The own style is kept next to the look's style because PaintMerge draws a merged
            // range's outline from each cell's own edges.
            sheet->cells.push_back({LookAt(source, {r, c}), source.StyleAt({r, c})});
            const CellLook& look = sheet->cells.back().look;
            // smallestText tracks the smallest font size among cells with text, using
            // kDefaultFontSize when a style gives none. It stays 0 on a sheet without text, and
            // then places no floor on the scale.
            if (!look.text.isEmpty()) {
                const qreal size = look.style.fontSize > 0 ? look.style.fontSize : kDefaultFontSize;
                sheet->smallestText =
                    sheet->smallestText > 0 ? std::min(sheet->smallestText, size) : size;
            }
        }
    sheets_.push_back(std::move(sheet));
}

void WorkbookPrint::LayOut(const QPagedPaintDevice& device) {
    pageWidth_ = device.width();
    pageHeight_ = device.height();
    const QFontMetrics margin(MarginFont(true), &device);
    // The header and the footer are each two lines of the bold margin font tall.
    headerHeight_ = margin.height() * 2;
    footerHeight_ = margin.height() * 2;
    for (const auto& sheet : sheets_)
        LayOutSheet(*sheet);
}

void WorkbookPrint::LayOutSheet(Sheet& sheet) {
    // std::max(1, ...) keeps an empty sheet from dividing by zero. Its fit becomes large and the
    // scale then caps at 1.
    const qreal fit = qreal(pageWidth_) / std::max(1, sheet.Width());
    const qreal readable = sheet.smallestText > 0 ? kLeastPrintPoints / sheet.smallestText : 0;
    // Example: a page 6000 wide and a sheet 12000 wide give a fit of 0.5. With 10-point text,
    // readable is 7 / 10 = 0.7, so the scale is 0.7, and roomAcross becomes 6000 / 0.7, about 8571
    // unscaled pixels.
    sheet.scale = std::min<qreal>(1.0, std::max(fit, readable));
    const int roomAcross = static_cast<int>(pageWidth_ / sheet.scale);
    const int roomDown =
        static_cast<int>((pageHeight_ - headerHeight_ - footerHeight_) / sheet.scale);
    // Titles that would take most of every page are printed once.
    if (sheet.HeightOf(1, sheet.repeatedRows) > roomDown / 2)
        sheet.repeatedRows = 0;
    if (sheet.WidthOf(1, sheet.repeatedColumns) > roomAcross / 2)
        sheet.repeatedColumns = 0;
    const std::vector<Band> across = ColumnRuns(sheet, roomAcross);
    const std::vector<Band> down = RowRuns(sheet, roomDown);
    // Column bands form the outer loop, so pages run down a strip before moving across. The
    // numbers restart at 1 for each sheet, and count is that sheet's total.
    const int count = static_cast<int>(across.size() * down.size());
    int number = 0;
    for (const Band& columns : across)
        for (const Band& rows : down)
            pages_.push_back({&sheet, rows, columns, ++number, count});
}

// The columns of each page across. A sheet that fits takes one page; otherwise each page
// after the repeated columns takes what fits, and ends before a merged title rather than
// through it.
std::vector<WorkbookPrint::Band> WorkbookPrint::ColumnRuns(const Sheet& sheet, int room) const {
    // A sheet that fits takes one band starting at column 1 with offset 0. That page therefore
    // starts at column 1 and draws no repeated columns.
    if (sheet.Width() <= room)
        return {{1, sheet.columns, 0}};
    const int titles = sheet.WidthOf(1, sheet.repeatedColumns);
    std::vector<Band> runs;
    int column = sheet.repeatedColumns + 1;
    while (column <= sheet.columns) {
        const int start = column;
        // Every run takes at least one column, even one wider than room. The run then overflows
        // and is clipped.
        while (column <= sheet.columns &&
               (column == start || titles + sheet.WidthOf(start, column) <= room))
            ++column;
        int last = column - 1;
        // If a merge in the title rows (row 1 when none repeat) starts inside the run after its
        // first column and reaches past its end, the run ends before it. Example: a run 5..9 and a
        // merge over columns 8..11 give 5..7, and the next run starts at 8. The final run is never
        // cut.
        for (const CellRange& m : sheet.merges)
            if (last < sheet.columns && m.left > start && m.left <= last && m.right > last &&
                m.top <= std::max(sheet.repeatedRows, 1))
                last = std::min(last, m.left - 1);
        runs.push_back({start, last, titles});
        column = last + 1;
    }
    return runs;
}

// The body rows of each page down; a row taller than the page still gets a page of its own.
std::vector<WorkbookPrint::Band> WorkbookPrint::RowRuns(const Sheet& sheet, int room) const {
    const int titles = sheet.HeightOf(1, sheet.repeatedRows);
    int row = sheet.repeatedRows + 1;
    // With no body rows, one empty band (first > last) still gives each column strip a page that
    // holds only the titles. Example: 2 rows, both repeated, gives {3, 2, titles}.
    if (row > sheet.rows)
        return {{row, row - 1, titles}};
    std::vector<Band> runs;
    while (row <= sheet.rows) {
        const int start = row;
        while (row <= sheet.rows && (row == start || titles + sheet.HeightOf(start, row) <= room))
            ++row;
        runs.push_back({start, row - 1, titles});
    }
    return runs;
}

void WorkbookPrint::Paint(QPainter& painter, QPagedPaintDevice& device, int first, int last) const {
    // Out-of-range page numbers are clamped, so an empty print paints nothing.
    first = std::max(first, 1);
    last = std::min(last, PageCount());
    for (int n = first; n <= last; ++n) {
        // The device is already on a page when painting starts, so a new page is opened only
        // between pages.
        if (n > first)
            device.newPage();
        PaintPage(painter, n);
    }
}

void WorkbookPrint::PaintMargins(QPainter& painter, const Page& page) const {
    painter.setPen(Qt::black);
    painter.setFont(MarginFont(true));
    const QRect header(0, 0, pageWidth_, headerHeight_);
    // The sheet name goes left in bold and the heading right in regular weight. The footer centres
    // this sheet's page number and page count.
    painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, page.sheet->name);
    painter.setFont(MarginFont(false));
    painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, heading_);
    painter.drawText(QRect(0, pageHeight_ - footerHeight_, pageWidth_, footerHeight_),
                     Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("стр. %1 из %2").arg(page.number).arg(page.of));
}

void WorkbookPrint::PaintPage(QPainter& painter, int number) const {
    const Page& page = pages_[number - 1];
    const Sheet& sheet = *page.sheet;
    painter.save();
    PaintMargins(painter, page);
    // Cells are clipped to the band between the header and the footer. The table is drawn in
    // unscaled pixels from just below the header.
    painter.setClipRect(
        QRect(0, headerHeight_, pageWidth_, pageHeight_ - headerHeight_ - footerHeight_));
    painter.translate(0, headerHeight_);
    painter.scale(sheet.scale, sheet.scale);
    std::vector<Band> rows;
    // Up to four blocks are drawn: a corner of titles, title rows above the body columns, title
    // columns beside the body rows, and the body. An empty body band is skipped.
    if (sheet.repeatedRows > 0)
        rows.push_back({1, sheet.repeatedRows, 0});
    if (page.rows.first <= page.rows.last)
        rows.push_back(page.rows);
    std::vector<Band> columns;
    // Repeated columns appear only on pages that continue the sheet across, not on a page whose
    // columns start at column 1.
    if (page.columns.first > 1 && sheet.repeatedColumns > 0)
        columns.push_back({1, sheet.repeatedColumns, 0});
    columns.push_back(page.columns);
    for (const Band& r : rows)
        for (const Band& c : columns)
            PaintBlock(painter, sheet, r, c);
    painter.restore();
}

// Cells of rows by columns, their edges included: those on the block's first grid lines
// stand just outside it.
void WorkbookPrint::PaintBlock(QPainter& painter, const Sheet& sheet, const Band& rows,
                               const Band& columns) const {
    // Shifts sheet coordinates so the band's first column and row land at their offsets. Example:
    // columns 5..9 with titles 300 wide and left[4] = 1000 give origin.x = -700, which puts column
    // 5 at x = 300.
    const QPoint origin(columns.offset - sheet.left[columns.first - 1],
                        rows.offset - sheet.top[rows.first - 1]);
    // The clip reaches 3 screen pixels past the block on every side so borders drawn on its first
    // grid lines stay visible.
    const int edge = 3 * unit_;
    painter.save();
    painter.setClipRect(QRect(columns.offset - edge, rows.offset - edge,
                              sheet.WidthOf(columns.first, columns.last) + 2 * edge,
                              sheet.HeightOf(rows.first, rows.last) + 2 * edge),
                        Qt::IntersectClip);
    for (int r = rows.first; r <= rows.last; ++r)
        for (int c = columns.first; c <= columns.last; ++c)
            if (!sheet.At(r, c).look.merge)
                PaintCell(painter, sheet, r, c, origin);
    for (const CellRange& merge : sheet.merges)
        if (merge.top <= rows.last && merge.bottom >= rows.first && merge.left <= columns.last &&
            merge.right >= columns.first)
            PaintMerge(painter, sheet, merge, rows, columns, origin);
    painter.restore();
}

void WorkbookPrint::PaintCell(QPainter& painter, const Sheet& sheet, int row, int column,
                              const QPoint& origin) const {
    const QRect rect(origin.x() + sheet.left[column - 1], origin.y() + sheet.top[row - 1],
                     sheet.WidthOf(column, column), sheet.HeightOf(row, row));
    const CellLook& look = sheet.At(row, column).look;
    PaintCellText(painter, rect, look, unit_);
    // As on the screen: left and top edges on the grid line before the cell.
    const Style& s = look.style;
    // Left and top edges go on the grid line before the cell (rect.left() - 1 and rect.top() - 1);
    // right and bottom edges go on its last pixel.
    PaintVerticalEdge(painter, s.edge(Edge::Left), rect.left() - 1, rect.top() - 1, rect.bottom(),
                      unit_);
    PaintVerticalEdge(painter, s.edge(Edge::Right), rect.right(), rect.top() - 1, rect.bottom(),
                      unit_);
    PaintHorizontalEdge(painter, s.edge(Edge::Top), rect.top() - 1, rect.left() - 1, rect.right(),
                        unit_);
    PaintHorizontalEdge(painter, s.edge(Edge::Bottom), rect.bottom(), rect.left() - 1, rect.right(),
                        unit_);
}

// The part of a merged range that falls in the block: the top-left cell's value across
// it, and each outside cell's own edge.
void WorkbookPrint::PaintMerge(QPainter& painter, const Sheet& sheet, const CellRange& merge,
                               const Band& rows, const Band& columns, const QPoint& origin) const {
    const int top = std::max(merge.top, rows.first);
    const int bottom = std::min(merge.bottom, rows.last);
    const int left = std::max(merge.left, columns.first);
    // Capping at sheet.columns keeps a merge that runs past the printed extent from indexing past
    // left.
    const int right = std::min({merge.right, columns.last, sheet.columns});
    const QRect rect(
        QPoint(origin.x() + sheet.left[left - 1], origin.y() + sheet.top[top - 1]),
        QPoint(origin.x() + sheet.left[right] - 1, origin.y() + sheet.top[bottom] - 1));
    // The top-left cell's text is drawn across only the part of the range inside this block, so a
    // range split between pages shows its text on each part.
    PaintCellText(painter, rect, sheet.At(merge.top, merge.left).look, unit_);
    for (int r = top; r <= bottom; ++r) {
        const int y = origin.y() + sheet.top[r - 1];
        const int yEnd = origin.y() + sheet.top[r] - 1;
        // Side edges are drawn only where the block holds the range's own outer side, each taken
        // from that row's own style.
        if (left == merge.left)
            PaintVerticalEdge(painter, sheet.At(r, merge.left).own.edge(Edge::Left),
                              rect.left() - 1, y - 1, yEnd, unit_);
        if (right == merge.right)
            PaintVerticalEdge(painter, sheet.At(r, right).own.edge(Edge::Right), rect.right(),
                              y - 1, yEnd, unit_);
    }
    // Likewise, top and bottom edges are drawn only where the block holds the range's top or
    // bottom row, each from that column's cell.
    for (int c = left; c <= right; ++c) {
        const int x = origin.x() + sheet.left[c - 1];
        const int xEnd = origin.x() + sheet.left[c] - 1;
        if (top == merge.top)
            PaintHorizontalEdge(painter, sheet.At(top, c).own.edge(Edge::Top), rect.top() - 1,
                                x - 1, xEnd, unit_);
        if (bottom == merge.bottom)
            PaintHorizontalEdge(painter, sheet.At(bottom, c).own.edge(Edge::Bottom), rect.bottom(),
                                x - 1, xEnd, unit_);
    }
}

void UseLandscapePages(QPagedPaintDevice& device) {
    // A4 landscape with 10 mm margins on every side.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

QByteArray WorkbookPdf(const Application& app, const std::shared_ptr<Workbook>& book) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in its own scope so its destruction finishes the PDF in the buffer
        // before buffer.data() is read.
        QPdfWriter writer(&buffer);
        UseLandscapePages(writer);
        writer.setCreator(QCoreApplication::applicationName());
        writer.setTitle(
            app.Read([&](const Application&) { return QString::fromStdString(book->Name()); }));
        const WorkbookPrint print(app, book, writer);
        // A workbook with no sheet that holds values gives no pages. That case is reported as an
        // error rather than returned as an empty document.
        if (print.PageCount() == 0)
            throw std::runtime_error("в книге нет данных");
        QPainter painter;
        if (!painter.begin(&writer))
            throw std::runtime_error("не удалось подготовить документ PDF");
        print.Paint(painter, writer, 1, print.PageCount());
        painter.end();
    }
    return buffer.data();
}

} // namespace engine
