#include "spreadsheet/engine/view/sheet_printer.h"

#include <algorithm>
#include <numeric>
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
constexpr qreal kScreenDpi = 96;

QFont MarginFont(bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    font.setBold(bold);
    return font;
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
    int repeatedRows = 0;     // at the top of every page
    std::vector<int> left;    // device pixels, from column 1; one past the last column too
    std::vector<int> heights; // device pixels, from row 1
    std::vector<CellRange> merges;
    std::vector<Cell> cells; // row by row
    qreal scale = 1;         // how much the table shrinks to the page width

    const Cell& At(int row, int column) const {
        return cells[static_cast<std::size_t>(row - 1) * columns + (column - 1)];
    }
    int Width() const { return left.back(); }
    int HeightOf(int first, int last) const {
        return std::accumulate(heights.begin() + (first - 1), heights.begin() + last, 0);
    }
};

// Rows first to last of a sheet, drawn one below the other from y on.
struct WorkbookPrint::Band {
    int first;
    int last;
    int y;
};

WorkbookPrint::WorkbookPrint(const Application& app, const std::shared_ptr<Workbook>& book,
                             const QPagedPaintDevice& device) {
    const qreal dpiX = device.logicalDpiX();
    const qreal dpiY = device.logicalDpiY();
    unit_ = std::max(1, qRound(dpiX / kScreenDpi));
    // The column widths as the screen gives them, carried over to the device.
    const int digit = qRound(QFontMetricsF(CellFont(Style{}), &device).horizontalAdvance(u'0') *
                             kScreenDpi / dpiX);
    app.Read([&](const Application&) {
        for (int s = 0; s < book->SheetCount(); ++s) {
            const Worksheet& source = book->Sheet(s);
            if (!source.HoldsValues())
                continue;
            auto sheet = std::make_unique<Sheet>();
            sheet->name = QString::fromStdString(source.Name());
            const CellPos used = source.UsedExtent();
            sheet->rows = used.row;
            sheet->columns = used.column;
            const std::optional<CellPos> frozen = source.FrozenAt();
            sheet->repeatedRows = frozen ? std::min(frozen->row - 1, used.row) : 0;
            sheet->left.push_back(0);
            for (int c = 1; c <= used.column; ++c)
                sheet->left.push_back(
                    sheet->left.back() +
                    qRound(ColumnPixels(source.ColumnWidth(c), digit) * dpiX / kScreenDpi));
            for (int r = 1; r <= used.row; ++r)
                sheet->heights.push_back(qRound(source.RowHeight(r) * dpiY / 72.0));
            sheet->merges = source.Merges();
            sheet->cells.reserve(static_cast<std::size_t>(used.row) * used.column);
            for (int r = 1; r <= used.row; ++r)
                for (int c = 1; c <= used.column; ++c)
                    sheet->cells.push_back({LookAt(source, {r, c}), source.StyleAt({r, c})});
            sheets_.push_back(std::move(sheet));
        }
    });
    LayOut(device);
}

WorkbookPrint::~WorkbookPrint() = default;

void WorkbookPrint::LayOut(const QPagedPaintDevice& device) {
    pageWidth_ = device.width();
    pageHeight_ = device.height();
    const QFontMetrics margin(MarginFont(true), &device);
    headerHeight_ = margin.height() * 2;
    footerHeight_ = margin.height() * 2;
    for (const auto& owned : sheets_) {
        Sheet& sheet = *owned;
        sheet.scale = sheet.Width() > pageWidth_ ? qreal(pageWidth_) / sheet.Width() : 1.0;
        const int room =
            static_cast<int>((pageHeight_ - headerHeight_ - footerHeight_) / sheet.scale);
        // Titles that would take most of every page are printed once.
        int titles = sheet.HeightOf(1, sheet.repeatedRows);
        if (titles > room / 2) {
            sheet.repeatedRows = 0;
            titles = 0;
        }
        int row = sheet.repeatedRows + 1;
        if (row > sheet.rows) {
            pages_.push_back({&sheet, row, row - 1});
            continue;
        }
        while (row <= sheet.rows) {
            const int start = row;
            int used = titles;
            // A row taller than the page still gets a page of its own.
            while (row <= sheet.rows && (row == start || used + sheet.heights[row - 1] <= room))
                used += sheet.heights[row++ - 1];
            pages_.push_back({&sheet, start, row - 1});
        }
    }
}

void WorkbookPrint::Paint(QPainter& painter, QPagedPaintDevice& device, int first, int last) const {
    first = std::max(first, 1);
    last = std::min(last, PageCount());
    for (int n = first; n <= last; ++n) {
        if (n > first)
            device.newPage();
        PaintPage(painter, n);
    }
}

void WorkbookPrint::PaintPage(QPainter& painter, int number) const {
    const Page& page = pages_[number - 1];
    const Sheet& sheet = *page.sheet;
    painter.save();
    painter.setPen(Qt::black);
    painter.setFont(MarginFont(true));
    painter.drawText(QRect(0, 0, pageWidth_, headerHeight_), Qt::AlignLeft | Qt::AlignVCenter,
                     sheet.name);
    painter.setFont(MarginFont(false));
    painter.drawText(QRect(0, pageHeight_ - footerHeight_, pageWidth_, footerHeight_),
                     Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("стр. %1 из %2").arg(number).arg(PageCount()));
    painter.setClipRect(
        QRect(0, headerHeight_, pageWidth_, pageHeight_ - headerHeight_ - footerHeight_));
    painter.translate(0, headerHeight_);
    painter.scale(sheet.scale, sheet.scale);
    std::vector<Band> bands;
    if (sheet.repeatedRows > 0)
        bands.push_back({1, sheet.repeatedRows, 0});
    if (page.firstRow <= page.lastRow)
        bands.push_back({page.firstRow, page.lastRow, sheet.HeightOf(1, sheet.repeatedRows)});
    PaintRows(painter, sheet, bands);
    painter.restore();
}

void WorkbookPrint::PaintRows(QPainter& painter, const Sheet& sheet,
                              const std::vector<Band>& bands) const {
    for (const Band& band : bands) {
        int y = band.y;
        for (int r = band.first; r <= band.last; ++r) {
            const int h = sheet.heights[r - 1];
            for (int c = 1; c <= sheet.columns; ++c) {
                const Sheet::Cell& cell = sheet.At(r, c);
                if (cell.look.merge)
                    continue;
                const QRect rect(sheet.left[c - 1], y, sheet.left[c] - sheet.left[c - 1], h);
                PaintCellText(painter, rect, cell.look, unit_);
                // As on the screen: left and top edges on the grid line before the cell.
                const Style& s = cell.look.style;
                PaintVerticalEdge(painter, s.edge(Edge::Left), rect.left() - 1, rect.top() - 1,
                                  rect.bottom(), unit_);
                PaintVerticalEdge(painter, s.edge(Edge::Right), rect.right(), rect.top() - 1,
                                  rect.bottom(), unit_);
                PaintHorizontalEdge(painter, s.edge(Edge::Top), rect.top() - 1, rect.left() - 1,
                                    rect.right(), unit_);
                PaintHorizontalEdge(painter, s.edge(Edge::Bottom), rect.bottom(), rect.left() - 1,
                                    rect.right(), unit_);
            }
            y += h;
        }
        for (const CellRange& merge : sheet.merges)
            if (merge.top <= band.last && merge.bottom >= band.first)
                PaintMerge(painter, sheet, merge, band);
    }
}

// The part of a merged range that falls in the band: the top-left cell's value across it,
// and each outside cell's own edge.
void WorkbookPrint::PaintMerge(QPainter& painter, const Sheet& sheet, const CellRange& merge,
                               const Band& band) const {
    const int top = std::max(merge.top, band.first);
    const int bottom = std::min(merge.bottom, band.last);
    const int right = std::min(merge.right, sheet.columns);
    const int y = band.y + (top > band.first ? sheet.HeightOf(band.first, top - 1) : 0);
    const QRect rect(QPoint(sheet.left[merge.left - 1], y),
                     QPoint(sheet.left[right] - 1, y + sheet.HeightOf(top, bottom) - 1));
    PaintCellText(painter, rect, sheet.At(merge.top, merge.left).look, unit_);
    int rowY = y;
    for (int r = top; r <= bottom; ++r) {
        const int h = sheet.heights[r - 1];
        PaintVerticalEdge(painter, sheet.At(r, merge.left).own.edge(Edge::Left), rect.left() - 1,
                          rowY - 1, rowY + h - 1, unit_);
        PaintVerticalEdge(painter, sheet.At(r, right).own.edge(Edge::Right), rect.right(), rowY - 1,
                          rowY + h - 1, unit_);
        rowY += h;
    }
    for (int c = merge.left; c <= right; ++c) {
        const int x = sheet.left[c - 1];
        const int xEnd = sheet.left[c] - 1;
        if (top == merge.top)
            PaintHorizontalEdge(painter, sheet.At(top, c).own.edge(Edge::Top), rect.top() - 1,
                                x - 1, xEnd, unit_);
        if (bottom == merge.bottom)
            PaintHorizontalEdge(painter, sheet.At(bottom, c).own.edge(Edge::Bottom), rect.bottom(),
                                x - 1, xEnd, unit_);
    }
}

void UseLandscapePages(QPagedPaintDevice& device) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

QByteArray WorkbookPdf(const Application& app, const std::shared_ptr<Workbook>& book) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        UseLandscapePages(writer);
        writer.setCreator(QCoreApplication::applicationName());
        writer.setTitle(
            app.Read([&](const Application&) { return QString::fromStdString(book->Name()); }));
        const WorkbookPrint print(app, book, writer);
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
