#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QTableView>
#include <QWidget>

#include "spreadsheet/engine/view/sheet_model.h"

class QScrollBar;
class QTabBar;

namespace engine {

class CellDelegate;

// One of the four panes of a sheet. Its own scroll bars stay hidden; the wheel goes to the
// sheet's shared bars so that every pane moves together.
class SheetPane : public QTableView {
    Q_OBJECT
public:
    SheetPane(QScrollBar* horizontal, QScrollBar* vertical, QWidget* parent);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QScrollBar* horizontal_;
    QScrollBar* vertical_;
};

// A worksheet as a spreadsheet shows it, with column letters, row numbers and the sheet
// tabs below. Frozen rows and columns sit in panes of their own that share the model and
// the selection: the corner pane never scrolls, the top one only sideways, the left one
// only up and down, and the main pane both ways under the two shared scroll bars.
class SheetView : public QWidget {
    Q_OBJECT
public:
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

    // Pixels of the sheet's units on this screen.
    int ColumnPixelsHere(float characters) const;
    int RowPixelsHere(float points) const;

signals:
    void SheetChosen(int index);

private:
    std::array<SheetPane*, 4> Panes() const { return {main_, corner_, top_, left_}; }
    void ApplyLayout();
    void ApplyFreeze(int rows, int columns);
    void ApplyRowHeights(const SheetModel::Layout& layout);
    void ApplyColumnWidths(const SheetModel::Layout& layout);
    void ApplySpans(const SheetModel::Layout& layout);
    void FitFrozenPanes();
    void LinkScrolling();

    SheetModel* model_;
    CellDelegate* delegate_;
    SheetPane* main_;
    SheetPane* corner_;
    SheetPane* top_;
    SheetPane* left_;
    QScrollBar* hbar_;
    QScrollBar* vbar_;
    QTabBar* tabs_;
    bool settingTabs_ = false;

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
