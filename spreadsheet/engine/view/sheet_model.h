#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QItemSelection>
#include <QMetaType>
#include <QSize>
#include <QString>

#include "spreadsheet/engine/model/cell_range.h"
#include "spreadsheet/engine/model/style_table.h"
#include "spreadsheet/engine/view/sheet_clipboard.h"

namespace engine {

class Application;
class Workbook;
class Worksheet;

// A column width in characters as spreadsheet applications turn it into pixels: the
// width as the file keeps it, with 5 pixels of padding in 7-pixel digits, in whole digits
// of the default font. With a 7-pixel digit, n characters are 7n + 5 pixels.
int ColumnPixels(float characters, int maxDigitWidth);
// A row height in points, in pixels of a device with that many dots per inch.
int RowPixels(float points, int dotsPerInch);
// Back from pixels: the width, to a hundredth of a character, and the height that give
// them.
float ColumnCharacters(int pixels, int maxDigitWidth);
float RowPoints(int pixels, int dotsPerInch);

// The cell font: the standard sans the table's widths were made for, or its metric twin;
// size and weight from the style.
QFont CellFont(const Style& style);
// Black for the automatic colour.
QColor CellColor(const Style& style);
// Where the text sits; "General" puts numbers right and text left, as spreadsheets do.
Qt::Alignment CellAlignment(const Style& style, bool number);

// What one cell shows, read under one lock.
struct CellLook {
    QString text;
    bool number = false;
    Style style;
    std::optional<CellRange> merge;
};

// What the cell at p of sheet shows; the application's lock must be held.
CellLook LookAt(const Worksheet& sheet, CellPos p);

// What a selection's numbers add up to; texts of digits count as numbers.
struct SelectionSummary {
    int cells = 0; // with a value
    int numbers = 0;
    double sum = 0;
    double max = 0;
};

// The border segments along the outside of a range: one per row on the left and right,
// one per column on the top and bottom, each the edge of the cell on that side.
struct RangeOutline {
    std::vector<Border> left, right, top, bottom;
};

// One worksheet of the engine as a table: rows and columns from 0 in Qt's indexes, 1 in
// the sheet's. Every read takes the application's lock only for its own duration, so a job
// writing the sheet is never held up for long.
class SheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        WrapRole = Qt::UserRole + 1,
        ShrinkRole,
        OrientationRole,
        LeftEdgeRole,
        RightEdgeRole,
        TopEdgeRole,
        BottomEdgeRole,
    };

    // The sheet as last read: what the views must lay out. Rows are the view's: with the
    // fault filter on, merges and heights are of the rows shown.
    struct Layout {
        int rows = 0; // shown, spare ones included
        int columns = 0;
        CellPos used{0, 0};
        std::vector<int> sheetRows; // of each shown row, with the fault filter on
        std::vector<CellRange> merges;
        std::map<int, float> columnWidths;
        std::map<int, float> rowHeights;
        float defaultColumnWidth = 0;
        float defaultRowHeight = 0;
        std::optional<CellPos> frozenAt;
        bool operator==(const Layout&) const = default;
    };

    explicit SheetModel(std::shared_ptr<Application> app, QObject* parent = nullptr);

    // Shows sheet of book, or nothing when book is null.
    void SetSheet(std::shared_ptr<Workbook> book, const Worksheet* sheet);
    const std::shared_ptr<Workbook>& Book() const { return book_; }
    const Worksheet* Sheet() const { return sheet_; }

    // Reads the sheet again: the table grows or shrinks to it, every shown cell is
    // repainted, and SheetLayoutChanged tells when sizes, merges or the freeze moved.
    void Refresh();
    const Layout& CurrentLayout() const { return layout_; }

    // Only the titles and the rows with a fault in a counter shown; the sheet stays as it
    // is.
    void SetFaultFilter(bool on);
    bool FaultFilter() const { return faultFilter_; }
    // The sheet's row (from 1) of a row of the view (from 0), and back: -1 for a row that
    // the filter hides.
    int SheetRow(int viewRow) const;
    int ViewRow(int sheetRow) const;

    // The user's sizes, the sheet's own from then on: they are saved with the book. The
    // column and the row from 0, the row the view's.
    void SetColumnWidth(int column, float characters);
    void SetRowHeight(int row, float points);

    // Both from 0.
    CellLook Look(int row, int column) const;
    // Why the cell says "err", as the program that wrote the table knew: the report's line
    // and its text. Empty for any other cell.
    QString WhyErr(int row, int column) const;
    // Every used cell of a column that no range merges with another column, under one lock.
    void ForEachInColumn(int column, const std::function<void(const CellLook&)>& visit) const;
    // Cells of the view's rows top to bottom and columns left to right, for the clipboard.
    CopiedCells Copy(int top, int left, int bottom, int right) const;
    SelectionSummary Summarize(const QItemSelection& selection) const;
    RangeOutline OutlineOf(const CellRange& range) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Columns by rows, as Qt counts spans: a merged range's top-left cell covers it all.
    QSize span(const QModelIndex& index) const override;

signals:
    void SheetLayoutChanged();

private:
    Layout ReadLayout() const;
    void FilterRows(Layout& layout) const;

    std::shared_ptr<Application> app_;
    std::shared_ptr<Workbook> book_;
    const Worksheet* sheet_ = nullptr;
    Layout layout_;
    bool faultFilter_ = false;
};

} // namespace engine

Q_DECLARE_METATYPE(engine::Border)
