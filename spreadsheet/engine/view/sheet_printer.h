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

// A workbook on paper, as the window shows it: each sheet's columns shrunk together to the
// page width where they are wider, the rows above the frozen pane repeated at the top of
// every page, the sheet's name above the table and "стр. N из M" below it. Sheets without
// values are left out. The workbook is read once, when the print is laid out.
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
    struct Page {
        const Sheet* sheet;
        int firstRow; // body rows; none when firstRow > lastRow
        int lastRow;
    };
    struct Band;

    void LayOut(const QPagedPaintDevice& device);
    void PaintPage(QPainter& painter, int number) const;
    void PaintRows(QPainter& painter, const Sheet& sheet, const std::vector<Band>& bands) const;
    void PaintMerge(QPainter& painter, const Sheet& sheet, const CellRange& merge,
                    const Band& band) const;

    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<Page> pages_;
    int unit_ = 1;         // device pixels for one pixel of the screen
    int headerHeight_ = 0; // above the table: the sheet's name
    int footerHeight_ = 0; // below: the page number
    int pageWidth_ = 0;
    int pageHeight_ = 0;
};

// Landscape A4 pages with margins of 10 mm.
void UseLandscapePages(QPagedPaintDevice& device);

// The workbook printed to a PDF document. Throws std::runtime_error when it has nothing to
// print or the document cannot be made.
QByteArray WorkbookPdf(const Application& app, const std::shared_ptr<Workbook>& book);

} // namespace engine
