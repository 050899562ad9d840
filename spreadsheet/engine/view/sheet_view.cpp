#include "spreadsheet/engine/view/sheet_view.h"

#include <algorithm>
#include <map>

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>

#include "spreadsheet/engine/view/cell_delegate.h"

namespace engine {

namespace {
// Gives every pane the wanted section sizes, touching only those that differ from what
// was given before. The most common size becomes the header's default, so that ten
// thousand rows of one height cost one call rather than ten thousand.
void ApplySizes(const std::array<SheetPane*, 4>& panes, Qt::Orientation orientation,
                const std::vector<int>& want, int frozen, std::vector<int>& applied,
                int& appliedDefault) {
    auto header = [orientation](SheetPane* pane) {
        return orientation == Qt::Vertical ? pane->verticalHeader() : pane->horizontalHeader();
    };
    std::map<int, int> counts;
    for (int size : want)
        ++counts[size];
    const auto common = std::max_element(counts.begin(), counts.end(),
                                         [](auto& a, auto& b) { return a.second < b.second; });
    if (common != counts.end() && common->first != appliedDefault) {
        appliedDefault = common->first;
        for (SheetPane* pane : panes)
            header(pane)->setDefaultSectionSize(appliedDefault);
        applied.assign(want.size(), appliedDefault);
        // Hidden sections keep the size they had: give the frozen ones theirs again.
        for (int i = 0; i < std::min<int>(frozen, static_cast<int>(applied.size())); ++i)
            applied[i] = -1;
    }
    applied.resize(want.size(), appliedDefault);
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] == applied[i])
            continue;
        for (SheetPane* pane : panes)
            header(pane)->resizeSection(static_cast<int>(i), want[i]);
        applied[i] = want[i];
    }
}

void PinAtStart(QScrollBar* bar) {
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [bar](int value) {
        if (value != bar->minimum())
            bar->setValue(bar->minimum());
    });
}
} // namespace

SheetPane::SheetPane(QScrollBar* horizontal, QScrollBar* vertical, QWidget* parent)
    : QTableView(parent), horizontal_(horizontal), vertical_(vertical) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setShowGrid(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setCornerButtonEnabled(false);
    setAutoScroll(false);
    // The view fills selected cells itself: a light tint keeps their colours readable.
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, QColor(204, 226, 250));
    tinted.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(tinted);
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setMinimumSectionSize(1);
        header->setHighlightSections(true);
        header->setDefaultAlignment(Qt::AlignCenter);
    }
}

void SheetPane::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    QScrollBar* bar = std::abs(delta.x()) > std::abs(delta.y()) ? horizontal_ : vertical_;
    QCoreApplication::sendEvent(bar, event);
}

SheetView::SheetView(std::shared_ptr<Application> app, QWidget* parent) : QWidget(parent) {
    model_ = new SheetModel(std::move(app), this);
    delegate_ = new CellDelegate(this);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    main_ = new SheetPane(hbar_, vbar_, this);
    corner_ = new SheetPane(hbar_, vbar_, this);
    top_ = new SheetPane(hbar_, vbar_, this);
    left_ = new SheetPane(hbar_, vbar_, this);
    main_->setObjectName("MainPane");
    corner_->setObjectName("CornerPane");
    top_->setObjectName("TopPane");
    left_->setObjectName("LeftPane");
    for (SheetPane* pane : Panes()) {
        pane->setModel(model_);
        pane->setItemDelegate(delegate_);
    }
    // One selection for the whole sheet, whichever pane it was made in.
    for (SheetPane* pane : {corner_, top_, left_}) {
        QItemSelectionModel* own = pane->selectionModel();
        pane->setSelectionModel(main_->selectionModel());
        delete own;
    }
    for (SheetPane* pane : {corner_, top_, left_}) {
        pane->setFocusPolicy(Qt::ClickFocus);
        pane->hide();
    }

    tabs_ = new QTabBar(this);
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    // Scroll buttons would keep the tabs wide even for two sheets; a workbook here has few.
    tabs_->setUsesScrollButtons(false);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (!settingTabs_ && index >= 0)
            emit SheetChosen(index);
    });

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(corner_, 0, 0);
    grid->addWidget(top_, 0, 1);
    grid->addWidget(left_, 1, 0);
    grid->addWidget(main_, 1, 1);
    grid->addWidget(vbar_, 0, 2, 2, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(4);
    bottom->addWidget(tabs_);
    bottom->addWidget(hbar_, 1);
    grid->addLayout(bottom, 2, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    LinkScrolling();
    connect(model_, &SheetModel::SheetLayoutChanged, this, &SheetView::ApplyLayout);
}

SheetView::~SheetView() = default;

void SheetView::LinkScrolling() {
    auto mirror = [](QScrollBar* from, QScrollBar* to) {
        connect(from, &QScrollBar::rangeChanged, to, [from, to](int min, int max) {
            to->setRange(min, max);
            to->setPageStep(from->pageStep());
            to->setSingleStep(from->singleStep());
        });
    };
    mirror(main_->verticalScrollBar(), vbar_);
    mirror(main_->horizontalScrollBar(), hbar_);
    connect(vbar_, &QScrollBar::valueChanged, this, [this](int value) {
        main_->verticalScrollBar()->setValue(value);
        left_->verticalScrollBar()->setValue(value);
    });
    connect(hbar_, &QScrollBar::valueChanged, this, [this](int value) {
        main_->horizontalScrollBar()->setValue(value);
        top_->horizontalScrollBar()->setValue(value);
    });
    // A pane scrolled by its keyboard or by a click moves the others with it.
    for (SheetPane* pane : {main_, left_}) {
        connect(pane->verticalScrollBar(), &QScrollBar::valueChanged, vbar_, &QScrollBar::setValue);
        connect(pane->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this, pane] { pane->verticalScrollBar()->setValue(vbar_->value()); });
    }
    for (SheetPane* pane : {main_, top_}) {
        connect(pane->horizontalScrollBar(), &QScrollBar::valueChanged, hbar_,
                &QScrollBar::setValue);
        connect(pane->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
                [this, pane] { pane->horizontalScrollBar()->setValue(hbar_->value()); });
    }
    PinAtStart(corner_->horizontalScrollBar());
    PinAtStart(corner_->verticalScrollBar());
    PinAtStart(top_->verticalScrollBar());
    PinAtStart(left_->horizontalScrollBar());
}

int SheetView::ColumnPixelsHere(float characters) const {
    const int digit = QFontMetrics(CellFont(Style{}), main_).horizontalAdvance(u'0');
    return ColumnPixels(characters, digit);
}

int SheetView::RowPixelsHere(float points) const {
    return RowPixels(points, main_->logicalDpiY());
}

void SheetView::SetSheet(std::shared_ptr<Workbook> book, const Worksheet* sheet) {
    // The headers keep hidden sections through a model reset: show the frozen ones again.
    ApplyFreeze(0, 0);
    // Sizes go back to the headers' defaults: everything is applied anew.
    defaultRowPixels_ = -1;
    defaultColumnPixels_ = -1;
    rowPixels_.clear();
    columnPixels_.clear();
    spans_.clear();
    for (SheetPane* pane : Panes()) {
        pane->clearSpans();
        pane->horizontalHeader()->resetDefaultSectionSize();
        pane->verticalHeader()->resetDefaultSectionSize();
    }
    model_->SetSheet(std::move(book), sheet);
    hbar_->setValue(0);
    vbar_->setValue(0);
}

void SheetView::Refresh() {
    model_->Refresh();
}

void SheetView::SetSheetTabs(const std::vector<std::string>& names, int current) {
    settingTabs_ = true;
    bool same = tabs_->count() == static_cast<int>(names.size());
    for (int i = 0; same && i < tabs_->count(); ++i)
        same = tabs_->tabText(i) == QString::fromStdString(names[i]);
    if (!same) {
        while (tabs_->count() > 0)
            tabs_->removeTab(0);
        for (const std::string& name : names)
            tabs_->addTab(QString::fromStdString(name));
    }
    tabs_->setCurrentIndex(current);
    settingTabs_ = false;
}

void SheetView::ApplyLayout() {
    const SheetModel::Layout& layout = model_->CurrentLayout();
    const int rows = layout.frozenAt ? layout.frozenAt->row - 1 : 0;
    const int columns = layout.frozenAt ? layout.frozenAt->column - 1 : 0;
    ApplyRowHeights(layout);
    ApplyColumnWidths(layout);
    ApplySpans(layout);
    ApplyFreeze(rows, columns);
    FitFrozenPanes();
}

void SheetView::ApplyRowHeights(const SheetModel::Layout& layout) {
    std::vector<int> want(layout.rows, RowPixelsHere(layout.defaultRowHeight));
    for (const auto& [row, points] : layout.rowHeights)
        if (row >= 1 && row <= layout.rows)
            want[row - 1] = RowPixelsHere(points);
    ApplySizes(Panes(), Qt::Vertical, want, frozenRows_, rowPixels_, defaultRowPixels_);
}

void SheetView::ApplyColumnWidths(const SheetModel::Layout& layout) {
    std::vector<int> want(layout.columns, ColumnPixelsHere(layout.defaultColumnWidth));
    for (const auto& [column, characters] : layout.columnWidths)
        if (column >= 1 && column <= layout.columns)
            want[column - 1] = ColumnPixelsHere(characters);
    ApplySizes(Panes(), Qt::Horizontal, want, frozenColumns_, columnPixels_, defaultColumnPixels_);
}

void SheetView::ApplySpans(const SheetModel::Layout& layout) {
    if (layout.merges == spans_)
        return;
    for (SheetPane* pane : Panes()) {
        pane->clearSpans();
        for (const CellRange& m : layout.merges)
            pane->setSpan(m.top - 1, m.left - 1, m.bottom - m.top + 1, m.right - m.left + 1);
    }
    spans_ = layout.merges;
}

void SheetView::ApplyFreeze(int rows, int columns) {
    if (rows != frozenRows_ || columns != frozenColumns_) {
        for (int r = 0; r < std::max(rows, frozenRows_); ++r) {
            main_->setRowHidden(r, r < rows);
            left_->setRowHidden(r, r < rows);
        }
        for (int c = 0; c < std::max(columns, frozenColumns_); ++c) {
            main_->setColumnHidden(c, c < columns);
            top_->setColumnHidden(c, c < columns);
        }
        frozenRows_ = rows;
        frozenColumns_ = columns;
    }
    corner_->setVisible(rows > 0 && columns > 0);
    top_->setVisible(rows > 0);
    left_->setVisible(columns > 0);
    // Letters stand above the topmost pane, numbers left of the leftmost.
    corner_->horizontalHeader()->setVisible(true);
    corner_->verticalHeader()->setVisible(true);
    top_->horizontalHeader()->setVisible(true);
    top_->verticalHeader()->setVisible(columns == 0);
    left_->horizontalHeader()->setVisible(rows == 0);
    left_->verticalHeader()->setVisible(true);
    main_->horizontalHeader()->setVisible(rows == 0);
    main_->verticalHeader()->setVisible(columns == 0);
}

void SheetView::FitFrozenPanes() {
    const QFontMetrics numbers(main_->verticalHeader()->font());
    const int numberWidth = numbers.horizontalAdvance(QString::number(model_->rowCount())) + 16;
    const int letterHeight = main_->horizontalHeader()->sizeHint().height();
    for (SheetPane* pane : Panes()) {
        pane->verticalHeader()->setFixedWidth(numberWidth);
        pane->horizontalHeader()->setFixedHeight(letterHeight);
    }
    int frozenHeight = 0;
    for (int r = 0; r < frozenRows_ && r < static_cast<int>(rowPixels_.size()); ++r)
        frozenHeight += rowPixels_[r];
    int frozenWidth = 0;
    for (int c = 0; c < frozenColumns_ && c < static_cast<int>(columnPixels_.size()); ++c)
        frozenWidth += columnPixels_[c];
    corner_->setFixedSize(numberWidth + frozenWidth, letterHeight + frozenHeight);
    top_->setFixedHeight(letterHeight + frozenHeight);
    left_->setFixedWidth(numberWidth + frozenWidth);
}

} // namespace engine
