#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFont>
#include <QTableView>
#include <QWidget>

#include "spreadsheet/engine/view/sheet_model.h"

class QScrollBar;
class QTabBar;

namespace engine {

class CellDelegate;

// One of the four panes of a sheet. Its own scroll bars stay hidden; the wheel goes to the
// sheet's shared bars so that every pane moves together, and with Ctrl held it zooms.
// Where the keys move the current cell the sheet decides, the same for every pane.
class SheetPane : public QTableView {
    Q_OBJECT
public:
    // Where a key moves the current cell.
    enum class Move { Up, Down, Left, Right, PageUp, PageDown, Home, End };
    using Navigator = std::function<QModelIndex(Move, Qt::KeyboardModifiers)>;
    // Takes a selection with Shift to a cell, from where the sheet's selection started.
    using Extender = std::function<void(const QModelIndex&)>;

    SheetPane(QScrollBar* horizontal, QScrollBar* vertical, QWidget* parent);
    void SetNavigator(Navigator navigator) { navigator_ = std::move(navigator); }
    void SetExtender(Extender extender) { extender_ = std::move(extender); }

    void selectAll() override;

signals:
    void ZoomAsked(int steps);
    void CopyAsked();
    void SelectAllAsked();
    // A plain click: where a selection with Shift starts from.
    void PressedAt(const QModelIndex& index);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    QScrollBar* horizontal_;
    QScrollBar* vertical_;
    Navigator navigator_;
    Extender extender_;
    int wheelZoom_ = 0; // eighths of a degree not yet turned into zoom steps
};

// A worksheet as a spreadsheet shows it, with column letters, row numbers and the sheet
// tabs below. Frozen rows and columns sit in panes of their own that share the model and
// the selection: the corner pane never scrolls, the top one only sideways, the left one
// only up and down, and the main pane both ways under the two shared scroll bars.
class SheetView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinZoom = 50;
    static constexpr int kMaxZoom = 200;
    static constexpr int kZoomStep = 10;

    SheetView(std::shared_ptr<Application> app, QWidget* parent = nullptr);
    ~SheetView() override;

    // Shows sheet of book; a null book shows an empty grey area.
    void SetSheet(std::shared_ptr<Workbook> book, const Worksheet* sheet);
    // Reads the shown sheet again.
    void Refresh();
    // The tabs of the shown workbook's sheets, the shown one current.
    void SetSheetTabs(const std::vector<std::string>& names, int current);

    SheetModel* Model() const { return model_; }
    SheetPane* MainPane() const { return main_; }
    SheetPane* CornerPane() const { return corner_; }
    SheetPane* TopPane() const { return top_; }
    SheetPane* LeftPane() const { return left_; }
    QScrollBar* HorizontalBar() const { return hbar_; }
    QScrollBar* VerticalBar() const { return vbar_; }
    QTabBar* SheetTabs() const { return tabs_; }

    // Rows above and columns left of the scrolling part; 0 when nothing is frozen.
    int FrozenRows() const { return frozenRows_; }
    int FrozenColumns() const { return frozenColumns_; }

    // Pixels of the sheet's units on this screen, at the zoom.
    int ColumnPixelsHere(float characters) const;
    int RowPixelsHere(float points) const;

    // In percent, kMinZoom to kMaxZoom; the frozen panes zoom alike.
    int Zoom() const { return zoom_; }
    void SetZoom(int percent);
    void ZoomBy(int steps) { SetZoom(zoom_ + steps * kZoomStep); }

    // Only the titles and the lines with a fault shown, in the view alone.
    void SetFaultFilter(bool on);
    bool FaultFilter() const { return model_->FaultFilter(); }

    // The current cell of the sheet (from 1), when there is one.
    std::optional<CellPos> CurrentCell() const;
    // Makes a cell of the sheet current and the only one selected, and scrolls to it.
    void GoToCell(CellPos cell);
    // The used part of the sheet, selected.
    void SelectUsedCells();
    // The selected cells on the clipboard as text and as an HTML table.
    void CopySelection() const;
    SelectionSummary SummarizeSelection() const;

    // Fit a column to its longest text, a row to its tallest; both from 0, saved with the
    // sheet as a width the user set would be.
    void FitColumn(int column);
    void FitRow(int row);

signals:
    void SheetChosen(int index);
    void CurrentCellChanged();
    void SelectionChanged();
    void ZoomChanged(int percent);
    void ContextMenuAsked(const QPoint& globalPos);

private:
    std::array<SheetPane*, 4> Panes() const { return {main_, corner_, top_, left_}; }
    void CreatePanes(std::shared_ptr<Application> app);
    void CreateSheetTabs();
    void CreateLayout();
    void LinkScrolling();
    void LinkHeaders();
    void LinkSelection();

    void ForgetApplied();
    void ApplyLayout();
    void ApplyAnew();
    void ApplyFreeze(int rows, int columns);
    void ApplyRowHeights(const SheetModel::Layout& layout);
    void ApplyColumnWidths(const SheetModel::Layout& layout);
    void ApplySpans(const SheetModel::Layout& layout);
    void ApplyZoomToFonts();
    void FitFrozenPanes();

    QModelIndex MoveCursor(SheetPane::Move move, Qt::KeyboardModifiers modifiers) const;
    void ExtendSelection(const QModelIndex& to);
    QModelIndex TopLeftOfMerge(int row, int column) const;
    int LastUsedRow() const;
    void KeepInView(const QModelIndex& index);
    SheetPane* PaneShowing(const QModelIndex& index) const;
    void SectionResized(Qt::Orientation orientation, int section, int pixels);
    int DigitPixels() const;

    SheetModel* model_;
    CellDelegate* delegate_;
    SheetPane* main_;
    SheetPane* corner_;
    SheetPane* top_;
    SheetPane* left_;
    QScrollBar* hbar_;
    QScrollBar* vbar_;
    QTabBar* tabs_;
    QFont headerFont_;
    bool settingTabs_ = false;
    // While the view sizes its own sections, their signals are not the user's.
    bool applying_ = false;
    int zoom_ = 100;
    // Where the selection started: the panes each keep their own, which a Shift+arrow
    // out of a frozen pane would lose.
    QPersistentModelIndex anchor_;
    bool extending_ = false;

    // What the panes were last given, so that a refresh touches only what moved.
    int frozenRows_ = 0;
    int frozenColumns_ = 0;
    int defaultRowPixels_ = -1;
    int defaultColumnPixels_ = -1;
    std::vector<int> rowPixels_;
    std::vector<int> columnPixels_;
    std::vector<CellRange> spans_;
};

} // namespace engine
