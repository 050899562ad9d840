#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "spreadsheet/engine/model/cell_range.h"
#include "spreadsheet/engine/model/style_table.h"
#include "spreadsheet/engine/view/sheet_model.h"

class QPagedPaintDevice;
class QPainter;

namespace engine {

class Application;
class Workbook;
struct WorkbookOrigin;

// Text on paper is never smaller than this, in points.
constexpr qreal kLeastPrintPoints = 7;

// A workbook on paper, as the window shows it. Each sheet shrinks to the page width, but
// never below kLeastPrintPoints for its smallest text; what is still wider goes on to
// further pages across, each repeating the columns left of the frozen pane, as every page
// repeats the rows above it. Pages run down, then across. Above the table stand the
// sheet's name and, for a table the program made, its report, journal and time; below it
// "стр. N из M", counted per sheet. Sheets without values are left out. The workbook is
// read once, when the print is laid out.
class WorkbookPrint {
public:
    WorkbookPrint(const Application& app, const std::shared_ptr<Workbook>& book,
                  const QPagedPaintDevice& device);
    ~WorkbookPrint();

    int PageCount() const { return static_cast<int>(pages_.size()); }
    // Paints pages first to last (from 1) with painter, active on device, starting a new
    // page of device before each page but the first.
    void Paint(QPainter& painter, QPagedPaintDevice& device, int first, int last) const;

private:
    struct Sheet;
    // Rows or columns first to last, drawn from offset on (device pixels, unscaled).
    struct Band {
        int first;
        int last;
        int offset;
    };
    struct Page {
        const Sheet* sheet;
        Band rows;    // body rows; none when first > last
        Band columns; // body columns
        int number;   // within its sheet
        int of;
    };

    void ReadSheet(const Worksheet& source, int digit, qreal dpiX, qreal dpiY);
    void LayOut(const QPagedPaintDevice& device);
    void LayOutSheet(Sheet& sheet);
    std::vector<Band> ColumnRuns(const Sheet& sheet, int room) const;
    std::vector<Band> RowRuns(const Sheet& sheet, int room) const;
    void PaintPage(QPainter& painter, int number) const;
    void PaintMargins(QPainter& painter, const Page& page) const;
    void PaintBlock(QPainter& painter, const Sheet& sheet, const Band& rows,
                    const Band& columns) const;
    void PaintCell(QPainter& painter, const Sheet& sheet, int row, int column,
                   const QPoint& origin) const;
    void PaintMerge(QPainter& painter, const Sheet& sheet, const CellRange& merge, const Band& rows,
                    const Band& columns, const QPoint& origin) const;

    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<Page> pages_;
    QString heading_; // the report, the journal and the time, or nothing
    int unit_ = 1;    // device pixels for one pixel of the screen
    int headerHeight_ = 0;
    int footerHeight_ = 0;
    int pageWidth_ = 0;
    int pageHeight_ = 0;
};

// Landscape A4 pages with margins of 10 mm.
void UseLandscapePages(QPagedPaintDevice& device);

// The workbook printed to a PDF document. Throws std::runtime_error when it has nothing to
// print or the document cannot be made.
QByteArray WorkbookPdf(const Application& app, const std::shared_ptr<Workbook>& book);

} // namespace engine
