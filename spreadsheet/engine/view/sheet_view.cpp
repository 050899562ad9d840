/*
 * Builds a spreadsheet grid from four QTableView panes that share one SheetModel, one CellDelegate
 * and one selection model, placed so that frozen rows and columns stay put while the main pane
 * scrolls under two shared scroll bars. SheetPane passes wheel, key and mouse input to callbacks
 * and signals that SheetView installs, so cursor moves, Shift extension, zoom, copy and select-all
 * are decided once for the whole sheet. SheetView applies the model's layout (heights, widths,
 * merges, freeze) to every pane and remembers what it last gave them, so a refresh only resizes
 * what changed. The applying_ flag tells these resizes apart from user drags, which are written
 * back to the model. ForgetApplied must run before any model reset.
 */
#include "spreadsheet/engine/view/sheet_view.h"

#include <algorithm>
#include <map>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>

#include "spreadsheet/engine/view/cell_delegate.h"
#include "spreadsheet/engine/view/cell_painter.h"

namespace engine {

namespace {
// One wheel notch in QWheelEvent::angleDelta units, eighths of a degree; Ctrl+wheel deltas are
// summed until they reach whole multiples of it.
constexpr int kWheelNotch = 120;

// Vertical picks the header whose sections are rows, horizontal the one whose sections are
// columns.
QHeaderView* HeaderOf(QTableView* pane, Qt::Orientation orientation) {
    return orientation == Qt::Vertical ? pane->verticalHeader() : pane->horizontalHeader();
}

// Gives every pane the wanted section sizes, touching only those that differ from what
// was given before. The most common size becomes the header's default, so that ten
// thousand rows of one height cost one call rather than ten thousand.
void ApplySizes(const std::array<SheetPane*, 4>& panes, Qt::Orientation orientation,
                const std::vector<int>& want, int frozen, std::vector<int>& applied,
                int& appliedDefault) {
    // std::map keeps sizes ordered and max_element returns the first maximum, so on a tie the
    // smallest size wins: want {20, 20, 30, 30, 18} gives counts {18:1, 20:2, 30:2} and default
    // 20.
    std::map<int, int> counts;
    for (int size : want)
        ++counts[size];
    const auto common = std::max_element(counts.begin(), counts.end(),
                                         [](auto& a, auto& b) { return a.second < b.second; });
    // An empty want leaves counts empty and skips this. After a new default the code treats every
    // section as being at it, so the loop below resizes only the exceptions: 10,000 rows with 3
    // taller ones cost one default call plus 3 resizeSection calls per pane.
    if (common != counts.end() && common->first != appliedDefault) {
        appliedDefault = common->first;
        for (SheetPane* pane : panes)
            HeaderOf(pane, orientation)->setDefaultSectionSize(appliedDefault);
        applied.assign(want.size(), appliedDefault);
        // Hidden sections keep the size they had: give the frozen ones theirs again.
        for (int i = 0; i < std::min<int>(frozen, static_cast<int>(applied.size())); ++i)
            applied[i] = -1;
    }
    // Sections added since the last call count as being at the default; entries past the current
    // section count are dropped.
    applied.resize(want.size(), appliedDefault);
    for (std::size_t i = 0; i < want.size(); ++i) {
        // A size that matches what was applied last time is skipped. The -1 set for frozen
        // sections never matches, so those are always resized again.
        if (want[i] == applied[i])
            continue;
        for (SheetPane* pane : panes)
            HeaderOf(pane, orientation)->resizeSection(static_cast<int>(i), want[i]);
        applied[i] = want[i];
    }
}

// Undoes any change to the bar's value at once, whether it comes from a key, the wheel or
// scrollTo, so the pane never scrolls along that axis.
void PinAtStart(QScrollBar* bar) {
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [bar](int value) {
        if (value != bar->minimum())
            bar->setValue(bar->minimum());
    });
}

// Applies a zoom percent and rounds to the nearest pixel: 25 px at 150% gives (3750 + 50) / 100 =
// 38.
int Scaled(int pixels, int zoom) {
    return (pixels * zoom + 50) / 100;
}

// Inverse of Scaled, rounded to the nearest pixel; zoom must not be 0, which SetZoom's clamp to
// kMinZoom ensures for zoom_. 38 px at 150% gives (3800 + 75) / 150 = 25.
int Unscaled(int pixels, int zoom) {
    return (pixels * 100 + zoom / 2) / zoom;
}
} // namespace

// The pane draws no frame, grid or scroll bars of its own and edits nothing. Its own scroll bars
// still exist and are kept in step by SheetView; the two given here are the shared bars that
// wheelEvent forwards to.
SheetPane::SheetPane(QScrollBar* horizontal, QScrollBar* vertical, QWidget* parent)
    : QTableView(parent), horizontal_(horizontal), vertical_(vertical) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setShowGrid(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Contiguous selection keeps each pane's part a rectangle, so CopySelection can join the parts
    // into one bounding box.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setCornerButtonEnabled(false);
    // The sheet scrolls to the current cell itself, across its panes.
    setAutoScroll(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The view fills selected cells itself: a light tint keeps their colours readable.
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, QColor(204, 226, 250));
    tinted.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(tinted);
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Interactive);
        // A minimum of 1 keeps small sizes from the sheet from being raised to Qt's default
        // minimum, which would make them differ from what ApplySizes asked for.
        header->setMinimumSectionSize(1);
        header->setHighlightSections(true);
        header->setDefaultAlignment(Qt::AlignCenter);
    }
}

// Ctrl+A, or any other call to selectAll, goes to the sheet, which selects only the used cells
// instead of the whole model.
void SheetPane::selectAll() {
    emit SelectAllAsked();
}

void SheetPane::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // The vertical delta is added to what is left from earlier events, so a high-resolution
        // wheel zooms only at whole notches: three events of 50 make 150, one step with 30 kept.
        // Integer division truncates toward zero, so a negative remainder keeps its sign (-150
        // gives -1 step, -30 kept).
        wheelZoom_ += delta.y();
        const int steps = wheelZoom_ / kWheelNotch;
        wheelZoom_ -= steps * kWheelNotch;
        if (steps != 0)
            emit ZoomAsked(steps);
        event->accept();
        return;
    }
    // Without Ctrl the event goes to the shared bar of the stronger axis, whose valueChanged
    // scrolls every pane linked to it.
    QScrollBar* bar = std::abs(delta.x()) > std::abs(delta.y()) ? horizontal_ : vertical_;
    QCoreApplication::sendEvent(bar, event);
}

namespace {
// Gives the Move for a navigation key, or nullopt for any other key, which is then left to
// QTableView.
std::optional<SheetPane::Move> MoveOfKey(int key) {
    using Move = SheetPane::Move;
    static const std::map<int, Move> kMoves = {
        {Qt::Key_Up, Move::Up},         {Qt::Key_Down, Move::Down},
        {Qt::Key_Left, Move::Left},     {Qt::Key_Right, Move::Right},
        {Qt::Key_PageUp, Move::PageUp}, {Qt::Key_PageDown, Move::PageDown},
        {Qt::Key_Home, Move::Home},     {Qt::Key_End, Move::End}};
    const auto found = kMoves.find(key);
    if (found == kMoves.end())
        return std::nullopt;
    return found->second;
}
} // namespace

void SheetPane::keyPressEvent(QKeyEvent* event) {
    // Matches the platform's copy shortcut, so the sheet copies the whole joined selection instead
    // of QTableView copying only this pane's part.
    if (event == QKeySequence::Copy) {
        emit CopyAsked();
        event->accept();
        return;
    }
    const std::optional<Move> move = MoveOfKey(event->key());
    // Shift with a navigation key: the navigator works out the target as for a plain move, and the
    // extender selects from the sheet's anchor instead of this pane's own anchor. If either
    // callback is missing, QTableView handles the key.
    if (move && (event->modifiers() & Qt::ShiftModifier) && navigator_ && extender_) {
        extender_(navigator_(*move, event->modifiers()));
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void SheetPane::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A Shift+left click on a cell extends from the anchor and bypasses the base class, which
    // would otherwise reset the selection from this pane's own idea of its start.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier) &&
        index.isValid() && extender_) {
        extender_(index);
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    // The base class has already moved the current cell, so that cell, not the clicked index, is
    // reported as the new anchor.
    if (event->button() == Qt::LeftButton && index.isValid())
        emit PressedAt(currentIndex());
}

// QTableView asks here for the next current cell on plain keys. With a navigator set the sheet
// answers every action, and Tab and Backtab (MoveNext, MovePrevious) move like Right and Left.
QModelIndex SheetPane::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (!navigator_)
        return QTableView::moveCursor(action, modifiers);
    switch (action) {
    case MoveUp:
        return navigator_(Move::Up, modifiers);
    case MoveDown:
        return navigator_(Move::Down, modifiers);
    case MoveLeft:
    case MovePrevious:
        return navigator_(Move::Left, modifiers);
    case MoveRight:
    case MoveNext:
        return navigator_(Move::Right, modifiers);
    case MovePageUp:
        return navigator_(Move::PageUp, modifiers);
    case MovePageDown:
        return navigator_(Move::PageDown, modifiers);
    case MoveHome:
        return navigator_(Move::Home, modifiers);
    case MoveEnd:
        return navigator_(Move::End, modifiers);
    }
    return {};
}

// The panes, model and bars must exist before the tabs and layout place them and before the Link
// steps connect them. ApplyLayout then runs each time the model reports a new layout.
SheetView::SheetView(std::shared_ptr<Application> app, QWidget* parent) : QWidget(parent) {
    CreatePanes(std::move(app));
    CreateSheetTabs();
    CreateLayout();
    LinkScrolling();
    LinkHeaders();
    LinkSelection();
    connect(model_, &SheetModel::SheetLayoutChanged, this, &SheetView::ApplyLayout);
}

SheetView::~SheetView() = default;

void SheetView::CreatePanes(std::shared_ptr<Application> app) {
    model_ = new SheetModel(std::move(app), this);
    delegate_ = new CellDelegate(this);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    // Every pane gets the shared bars, so the wheel over any pane scrolls the same two bars.
    main_ = new SheetPane(hbar_, vbar_, this);
    corner_ = new SheetPane(hbar_, vbar_, this);
    top_ = new SheetPane(hbar_, vbar_, this);
    left_ = new SheetPane(hbar_, vbar_, this);
    main_->setObjectName("MainPane");
    corner_->setObjectName("CornerPane");
    top_->setObjectName("TopPane");
    left_->setObjectName("LeftPane");
    // The unzoomed header font is kept as the base for every zoom, so repeated zooms never
    // compound rounding.
    headerFont_ = main_->horizontalHeader()->font();
    for (SheetPane* pane : Panes()) {
        pane->setModel(model_);
        pane->setItemDelegate(delegate_);
        // Every pane's navigator is MoveCursor, which works from main_'s current index, the same
        // in every pane.
        pane->SetNavigator([this](SheetPane::Move move, Qt::KeyboardModifiers modifiers) {
            return MoveCursor(move, modifiers);
        });
        pane->SetExtender([this](const QModelIndex& to) { ExtendSelection(to); });
        connect(pane, &SheetPane::PressedAt, this,
                [this](const QModelIndex& index) { anchor_ = index; });
        connect(pane, &SheetPane::ZoomAsked, this, &SheetView::ZoomBy);
        connect(pane, &SheetPane::CopyAsked, this, &SheetView::CopySelection);
        connect(pane, &SheetPane::SelectAllAsked, this, &SheetView::SelectUsedCells);
        // The pane reports the position in viewport coordinates; it is mapped to global
        // coordinates for the menu.
        connect(pane, &QWidget::customContextMenuRequested, this, [this, pane](const QPoint& at) {
            emit ContextMenuAsked(pane->viewport()->mapToGlobal(at));
        });
    }
    // One selection for the whole sheet, whichever pane it was made in.
    for (SheetPane* pane : {corner_, top_, left_}) {
        // Each side pane's own selection model is taken first and deleted after the swap, because
        // setSelectionModel does not delete the model it replaces.
        QItemSelectionModel* own = pane->selectionModel();
        pane->setSelectionModel(main_->selectionModel());
        delete own;
        // Side panes take focus only by click, not through the Tab chain; KeepInView moves the
        // focus between panes as the cursor crosses them.
        pane->setFocusPolicy(Qt::ClickFocus);
        // Side panes stay hidden until ApplyFreeze shows the ones a freeze needs.
        pane->hide();
    }
}

void SheetView::CreateSheetTabs() {
    tabs_ = new QTabBar(this);
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    // Scroll buttons would keep the tabs wide even for two sheets; a workbook here has few.
    tabs_->setUsesScrollButtons(false);
    tabs_->setFocusPolicy(Qt::NoFocus);
    // settingTabs_ stops SetSheetTabs from emitting SheetChosen while it rebuilds the tabs. An
    // index below 0 comes from removing the last tab.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (settingTabs_ || index < 0)
            return;
        emit SheetChosen(index);
        // The keys go on in the grid of the sheet chosen, from its first scrolling cell.
        if (!main_->currentIndex().isValid())
            main_->selectionModel()->setCurrentIndex(MoveCursor(SheetPane::Move::Home, {}),
                                                     QItemSelectionModel::ClearAndSelect);
        main_->setFocus();
    });
}

void SheetView::CreateLayout() {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Row 0 holds the corner and top panes and row 1 the left and main panes. The vertical bar
    // spans both rows in column 2, and the tabs share the bottom row with the horizontal bar.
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
    // Only row 1 and column 1 stretch, so the main pane takes the free space while the side panes
    // keep the fixed sizes set by FitFrozenPanes.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
}

void SheetView::LinkScrolling() {
    // The shared bars copy the range and steps from main_'s own bars, whose range matches the
    // scrolling part of the sheet.
    auto mirror = [](QScrollBar* from, QScrollBar* to) {
        connect(from, &QScrollBar::rangeChanged, to, [from, to](int min, int max) {
            to->setRange(min, max);
            to->setPageStep(from->pageStep());
            to->setSingleStep(from->singleStep());
        });
    };
    mirror(main_->verticalScrollBar(), vbar_);
    mirror(main_->horizontalScrollBar(), hbar_);
    // The vertical bar drives the two panes that scroll up and down, main_ and left_; the
    // horizontal bar below drives main_ and top_.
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
        // setValue emits valueChanged only when the value changes, so the loop between pane bar
        // and shared bar stops after one round.
        connect(pane->verticalScrollBar(), &QScrollBar::valueChanged, vbar_, &QScrollBar::setValue);
        // When a pane's range changes, for example after a section resize, the pane's value is set
        // to the shared bar's value again so the panes stay aligned.
        connect(pane->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this, pane] { pane->verticalScrollBar()->setValue(vbar_->value()); });
    }
    for (SheetPane* pane : {main_, top_}) {
        connect(pane->horizontalScrollBar(), &QScrollBar::valueChanged, hbar_,
                &QScrollBar::setValue);
        connect(pane->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
                [this, pane] { pane->horizontalScrollBar()->setValue(hbar_->value()); });
    }
    // The corner never scrolls, the top pane never scrolls up or down, and the left pane never
    // scrolls sideways.
    PinAtStart(corner_->horizontalScrollBar());
    PinAtStart(corner_->verticalScrollBar());
    PinAtStart(top_->verticalScrollBar());
    PinAtStart(left_->horizontalScrollBar());
}

// A size dragged in one pane's header is every pane's, and the sheet's; a double click on
// a section's edge fits it to its contents.
void SheetView::LinkHeaders() {
    for (SheetPane* pane : Panes()) {
        for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
            QHeaderView* header = HeaderOf(pane, orientation);
            // Drags and resizes in any header of any pane end in SectionResized, which ignores
            // those the view makes itself.
            connect(header, &QHeaderView::sectionResized, this,
                    [this, orientation](int section, int, int pixels) {
                        SectionResized(orientation, section, pixels);
                    });
            connect(header, &QHeaderView::sectionHandleDoubleClicked, this,
                    [this, orientation](int section) {
                        orientation == Qt::Horizontal ? FitColumn(section) : FitRow(section);
                    });
        }
    }
}

void SheetView::LinkSelection() {
    QItemSelectionModel* selection = main_->selectionModel();
    // extending_ marks a cursor move made by ExtendSelection, and a held mouse button marks a
    // drag; in both cases the anchor stays where it was.
    connect(selection, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // A drag keeps the cell it was pressed on.
                if (!extending_ && QGuiApplication::mouseButtons() == Qt::NoButton)
                    anchor_ = current;
                KeepInView(current);
                emit CurrentCellChanged();
            });
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            [this] { emit SelectionChanged(); });
}

int SheetView::DigitPixels() const {
    // Width of the digit 0 in the cell font for a default Style, measured for main_. ColumnPixels
    // and ColumnCharacters use it to convert column widths to and from characters.
    return QFontMetrics(CellFont(Style{}), main_).horizontalAdvance(u'0');
}

int SheetView::ColumnPixelsHere(float characters) const {
    // Converts to unzoomed pixels first and then applies the zoom, so the sheet's stored units
    // never depend on the zoom.
    return Scaled(ColumnPixels(characters, DigitPixels()), zoom_);
}

int SheetView::RowPixelsHere(float points) const {
    return Scaled(RowPixels(points, main_->logicalDpiY()), zoom_);
}

void SheetView::SetSheet(std::shared_ptr<Workbook> book, const Worksheet* sheet) {
    ForgetApplied();
    for (SheetPane* pane : Panes()) {
        // Resetting the defaults stops the old sheet's most common size from becoming the default
        // section size for the new sheet.
        pane->horizontalHeader()->resetDefaultSectionSize();
        pane->verticalHeader()->resetDefaultSectionSize();
    }
    model_->SetSheet(std::move(book), sheet);
    // A new sheet starts scrolled to its top-left.
    hbar_->setValue(0);
    vbar_->setValue(0);
}

// Before a model reset, which gives every section the header's default size: the headers
// keep hidden sections through it, so the frozen ones are shown again, and every size is
// applied anew after it.
void SheetView::ForgetApplied() {
    // Unhiding the frozen sections fires section signals, and applying_ keeps SectionResized from
    // treating them as user resizes.
    applying_ = true;
    // This also sets frozenRows_ and frozenColumns_ to 0, so the next ApplyLayout hides the frozen
    // sections again after the reset.
    ApplyFreeze(0, 0);
    defaultRowPixels_ = -1;
    defaultColumnPixels_ = -1;
    rowPixels_.clear();
    columnPixels_.clear();
    // Clearing spans_ keeps ApplySpans from skipping merges equal to the old ones after the reset
    // has dropped them from the panes.
    spans_.clear();
    for (SheetPane* pane : Panes())
        pane->clearSpans();
    applying_ = false;
}

void SheetView::Refresh() {
    model_->Refresh();
}

void SheetView::SetSheetTabs(const std::vector<std::string>& names, int current) {
    settingTabs_ = true;
    // Tabs are rebuilt only when the names differ in count or text; otherwise only the current tab
    // changes.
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
    // frozenAt is the first scrolling cell, counted from 1: frozenAt at row 3, column 2 freezes 2
    // rows and 1 column.
    const int rows = layout.frozenAt ? layout.frozenAt->row - 1 : 0;
    const int columns = layout.frozenAt ? layout.frozenAt->column - 1 : 0;
    applying_ = true;
    // Sizes come before the freeze because ApplySizes re-applies the sizes of the sections that
    // are still frozen. FitFrozenPanes comes last because it adds up the applied sizes of the new
    // frozen sections.
    ApplyRowHeights(layout);
    ApplyColumnWidths(layout);
    ApplySpans(layout);
    ApplyFreeze(rows, columns);
    FitFrozenPanes();
    applying_ = false;
}

// After a zoom or a filter every size is given again.
void SheetView::ApplyAnew() {
    // A default of -1 matches no size, so ApplySizes sets the default again, and the cleared
    // vectors make every section that differs from it be resized.
    defaultRowPixels_ = -1;
    defaultColumnPixels_ = -1;
    rowPixels_.clear();
    columnPixels_.clear();
    ApplyLayout();
}

void SheetView::ApplyRowHeights(const SheetModel::Layout& layout) {
    // layout.rows and the keys of rowHeights count from 1; entries outside 1..rows are ignored.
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
    // Clearing and setting spans on all four panes is skipped when the merges are the same as last
    // time.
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
        // The loop runs to the larger of the old and new counts, so sections frozen before are
        // shown again: going from 3 frozen rows to 1 hides row 0 and shows rows 1 and 2.
        for (int r = 0; r < std::max(rows, frozenRows_); ++r) {
            // Frozen rows are hidden in main_ and left_ because they show in corner_ and top_;
            // frozen columns below are hidden in main_ and top_.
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

void SheetView::ApplyZoomToFonts() {
    QFont font = headerFont_;
    // Each zoom scales the saved font, so zooming to 50% and back restores the exact size.
    font.setPointSizeF(headerFont_.pointSizeF() * zoom_ / 100.0);
    for (SheetPane* pane : Panes()) {
        pane->horizontalHeader()->setFont(font);
        pane->verticalHeader()->setFont(font);
    }
    delegate_->SetZoom(zoom_ / 100.0);
}

void SheetView::FitFrozenPanes() {
    const QFontMetrics numbers(main_->verticalHeader()->font());
    // Every pane gets the same header width and height, so columns and rows line up across the
    // pane borders.
    const int numberWidth = numbers.horizontalAdvance(QString::number(model_->rowCount())) + 16;
    const int letterHeight = main_->horizontalHeader()->sizeHint().height();
    for (SheetPane* pane : Panes()) {
        pane->verticalHeader()->setFixedWidth(numberWidth);
        pane->horizontalHeader()->setFixedHeight(letterHeight);
    }
    int frozenHeight = 0;
    // Frozen heights and widths come from the zoomed pixels applied last, so they must be read
    // after ApplyRowHeights and ApplyColumnWidths.
    for (int r = 0; r < frozenRows_ && r < static_cast<int>(rowPixels_.size()); ++r)
        frozenHeight += rowPixels_[r];
    int frozenWidth = 0;
    for (int c = 0; c < frozenColumns_ && c < static_cast<int>(columnPixels_.size()); ++c)
        frozenWidth += columnPixels_[c];
    corner_->setFixedSize(numberWidth + frozenWidth, letterHeight + frozenHeight);
    top_->setFixedHeight(letterHeight + frozenHeight);
    left_->setFixedWidth(numberWidth + frozenWidth);
}

void SheetView::SetZoom(int percent) {
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    if (percent == zoom_)
        return;
    // The current cell is taken before the sections resize, so KeepInView can scroll it back into
    // view afterwards.
    const QModelIndex current = main_->currentIndex();
    zoom_ = percent;
    // Fonts are set before ApplyAnew because FitFrozenPanes measures the header font and the
    // header's size hint.
    ApplyZoomToFonts();
    ApplyAnew();
    for (SheetPane* pane : Panes())
        pane->viewport()->update();
    KeepInView(current);
    emit ZoomChanged(zoom_);
}

void SheetView::SetFaultFilter(bool on) {
    if (on == model_->FaultFilter())
        return;
    // The cell is kept in sheet coordinates because the filter changes which view row each sheet
    // row is on.
    const std::optional<CellPos> current = CurrentCell();
    ForgetApplied();
    model_->SetFaultFilter(on);
    // The cursor returns only if its row is still shown; ViewRow gives a negative value for a row
    // the filter hides.
    if (current && model_->ViewRow(current->row) >= 0)
        GoToCell(*current);
}

std::optional<CellPos> SheetView::CurrentCell() const {
    const QModelIndex current = main_->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    // The view row is mapped back to a sheet row; the view column plus 1 is the sheet column.
    return CellPos{model_->SheetRow(current.row()), current.column() + 1};
}

void SheetView::GoToCell(CellPos cell) {
    const int row = model_->ViewRow(cell.row);
    // A hidden row or a column outside 1..columnCount is ignored, leaving the current cell
    // unchanged.
    if (row < 0 || cell.column < 1 || cell.column > model_->columnCount())
        return;
    const QModelIndex index = model_->index(row, cell.column - 1);
    main_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    KeepInView(index);
}

void SheetView::SelectUsedCells() {
    const CellPos used = model_->CurrentLayout().used;
    // The last shown row at or above the used row ends the selection: if rows 41 to 50 are
    // filtered out and the used row is 50, the selection ends at sheet row 40.
    const int rows = LastUsedRow() + 1;
    if (rows <= 0 || used.column <= 0)
        return;
    main_->selectionModel()->select(
        QItemSelection(model_->index(0, 0), model_->index(rows - 1, used.column - 1)),
        QItemSelectionModel::ClearAndSelect);
}

void SheetView::CopySelection() const {
    const QItemSelection selection = main_->selectionModel()->selection();
    // With no selection, only the current cell is copied.
    QModelIndex topLeft = main_->currentIndex();
    QModelIndex bottomRight = topLeft;
    if (!selection.isEmpty()) {
        // The selection is one rectangle, however many pieces the panes made it of.
        int top = model_->rowCount(), left = model_->columnCount(), bottom = -1, right = -1;
        for (const QItemSelectionRange& range : selection) {
            top = std::min(top, range.top());
            left = std::min(left, range.left());
            bottom = std::max(bottom, range.bottom());
            right = std::max(right, range.right());
        }
        topLeft = model_->index(top, left);
        bottomRight = model_->index(bottom, right);
    }
    // With neither a selection nor a current cell, the clipboard is left as it was.
    if (!topLeft.isValid())
        return;
    const CopiedCells copied =
        model_->Copy(topLeft.row(), topLeft.column(), bottomRight.row(), bottomRight.column());
    auto* mime = new QMimeData;
    mime->setText(QString::fromStdString(copied.tsv));
    mime->setHtml(QString::fromStdString(copied.html));
    // QClipboard takes ownership of the mime data.
    QGuiApplication::clipboard()->setMimeData(mime);
}

SelectionSummary SheetView::SummarizeSelection() const {
    return model_->Summarize(main_->selectionModel()->selection());
}

void SheetView::FitColumn(int column) {
    QHash<QString, int> known[2][64]; // by boldness and font size, each text measured once
    int widest = 0;
    model_->ForEachInColumn(column, [&](const CellLook& look) {
        // Font sizes outside 0..63 share the nearest end bucket of known.
        const int size = std::clamp(static_cast<int>(look.style.fontSize), 0, 63);
        auto& widths = known[look.style.bold ? 1 : 0][size];
        auto at = widths.find(look.text);
        if (at == widths.end())
            at = widths.insert(look.text, CellTextWidth(look));
        widest = std::max(widest, *at);
    });
    // A column with no measured text keeps its width. The width is saved in characters of the
    // unzoomed digit width.
    if (widest > 0)
        model_->SetColumnWidth(column, ColumnCharacters(widest, DigitPixels()));
}

void SheetView::FitRow(int row) {
    int tallest = 0;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const CellLook look = model_->Look(row, c);
        // Empty cells and cells in merges do not decide the row's height.
        if (look.text.isEmpty() || look.merge)
            continue;
        // A frozen column is hidden in main_, so its width is read from left_, which shows it. The
        // width is then unzoomed, because the model's units do not depend on the zoom.
        const int shown = main_->isColumnHidden(c) ? left_->columnWidth(c) : main_->columnWidth(c);
        const int width = Unscaled(shown, zoom_);
        tallest = std::max(tallest, CellTextHeight(look, width));
    }
    if (tallest > 0)
        model_->SetRowHeight(row, RowPoints(tallest, main_->logicalDpiY()));
}

void SheetView::SectionResized(Qt::Orientation orientation, int section, int pixels) {
    if (applying_)
        return;
    // applying_ stays set while the same section is resized in the other panes, so their
    // sectionResized signals do not come back here.
    applying_ = true;
    for (SheetPane* pane : Panes())
        HeaderOf(pane, orientation)->resizeSection(section, pixels);
    std::vector<int>& applied = orientation == Qt::Vertical ? rowPixels_ : columnPixels_;
    // Recording the new size keeps the next ApplySizes from resizing this section again when the
    // model's value converts to the same pixels.
    if (section < static_cast<int>(applied.size()))
        applied[section] = pixels;
    FitFrozenPanes();
    applying_ = false;
    // The model stores unzoomed units: a 38 px drag at 150% saves the width of 25 px.
    const int unzoomed = Unscaled(pixels, zoom_);
    if (orientation == Qt::Horizontal)
        model_->SetColumnWidth(section, ColumnCharacters(unzoomed, DigitPixels()));
    else
        model_->SetRowHeight(section, RowPoints(unzoomed, main_->logicalDpiY()));
}

int SheetView::LastUsedRow() const {
    const int used = model_->CurrentLayout().used.row;
    // Walks up from the used row to the last row the view still shows, and returns its view row,
    // or -1 when none is shown.
    for (int sheetRow = used; sheetRow >= 1; --sheetRow)
        if (const int row = model_->ViewRow(sheetRow); row >= 0)
            return row;
    return -1;
}

QModelIndex SheetView::TopLeftOfMerge(int row, int column) const {
    // Linear scan over the merges; the row and column from 0 are compared as 1-based, and a cell
    // in no merge is returned as given.
    for (const CellRange& m : model_->CurrentLayout().merges)
        if (m.Contains({row + 1, column + 1}))
            return model_->index(m.top - 1, m.left - 1);
    return model_->index(row, column);
}

// Keys move over the whole sheet, whichever pane has the focus; a merged range is left
// from its far side. Home and Ctrl+Home go to the first cell that scrolls, as spreadsheet
// applications do beside frozen titles; End and Ctrl+End to the last used one.
QModelIndex SheetView::MoveCursor(SheetPane::Move move, Qt::KeyboardModifiers modifiers) const {
    using Move = SheetPane::Move;
    const int rows = model_->rowCount();
    const int columns = model_->columnCount();
    if (rows == 0 || columns == 0)
        return {};
    const QModelIndex current = main_->currentIndex();
    // With no current cell the first scrolling cell is returned, clamped to the sheet.
    if (!current.isValid())
        return model_->index(std::min(frozenRows_, rows - 1),
                             std::min(frozenColumns_, columns - 1));
    int row = current.row();
    int column = current.column();
    // Down and Right start from the far edge of a merged range: a merge over rows 2 to 4 with the
    // cursor on row 2 sends Down to row 5.
    const int bottom = row + main_->rowSpan(row, column) - 1;
    const int right = column + main_->columnSpan(row, column) - 1;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const int lastRow = std::max(LastUsedRow(), 0);
    const int lastColumn = std::max(model_->CurrentLayout().used.column - 1, 0);
    // A page is the viewport height divided by the current row's height, at least 1: 600 px of 20
    // px rows moves 30 rows.
    const int page = std::max(1, main_->viewport()->height() / std::max(1, main_->rowHeight(row)));
    switch (move) {
    case Move::Up:
        row = ctrl ? 0 : row - 1;
        break;
    case Move::Down:
        // Ctrl+Down goes to the last used row, or one past the current range when that is already
        // further down.
        row = ctrl ? std::max(lastRow, bottom + 1) : bottom + 1;
        break;
    case Move::Left:
        column = ctrl ? 0 : column - 1;
        break;
    case Move::Right:
        column = ctrl ? std::max(lastColumn, right + 1) : right + 1;
        break;
    case Move::PageUp:
        row -= page;
        break;
    case Move::PageDown:
        row += page;
        break;
    case Move::Home:
        column = frozenColumns_;
        if (ctrl)
            row = frozenRows_;
        break;
    case Move::End:
        column = lastColumn;
        if (ctrl)
            row = lastRow;
        break;
    }
    // The result is clamped to the sheet and then moved to the top-left of any merge it lands in,
    // so the cursor always rests on a merge's first cell.
    return TopLeftOfMerge(std::clamp(row, 0, rows - 1), std::clamp(column, 0, columns - 1));
}

void SheetView::ExtendSelection(const QModelIndex& to) {
    if (!to.isValid())
        return;
    // The anchor is used when valid; otherwise the extension starts at the current cell.
    const QModelIndex from = anchor_.isValid() ? QModelIndex(anchor_) : main_->currentIndex();
    extending_ = true;
    QItemSelectionModel* selection = main_->selectionModel();
    // NoUpdate moves the current cell without touching the selection; extending_ stops the
    // currentChanged handler from moving the anchor to it.
    selection->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
    if (from.isValid())
        selection->select(QItemSelection(model_->index(std::min(from.row(), to.row()),
                                                       std::min(from.column(), to.column())),
                                         model_->index(std::max(from.row(), to.row()),
                                                       std::max(from.column(), to.column()))),
                          QItemSelectionModel::ClearAndSelect);
    extending_ = false;
}

SheetPane* SheetView::PaneShowing(const QModelIndex& index) const {
    // A cell in both frozen rows and frozen columns shows only in the corner pane, one in frozen
    // rows only in the top pane, and one in frozen columns only in the left pane.
    const bool frozenRow = index.row() < frozenRows_;
    const bool frozenColumn = index.column() < frozenColumns_;
    if (frozenRow)
        return frozenColumn ? corner_ : top_;
    return frozenColumn ? left_ : main_;
}

// The main pane scrolls so that the cell shows beside the frozen titles; a cell among the
// frozen rows (columns) scrolls the sheet only sideways (up or down).
void SheetView::KeepInView(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const bool rowScrolls = index.row() >= frozenRows_;
    const bool columnScrolls = index.column() >= frozenColumns_;
    if (rowScrolls || columnScrolls) {
        int row = index.row();
        int column = index.column();
        // For a cell in a frozen row, main_'s topmost shown row, kept below the frozen rows,
        // stands in for it, so scrollTo moves only sideways; rowAt returns -1 for an empty view,
        // which the max corrects.
        if (!rowScrolls)
            row = std::max(main_->rowAt(0), frozenRows_);
        if (!columnScrolls)
            column = std::max(main_->columnAt(0), frozenColumns_);
        main_->scrollTo(model_->index(row, column));
    }
    // The focus follows into the pane that shows the cell, so that its frame is drawn.
    const auto panes = Panes();
    // The focus moves only if one of the panes already has it, so a cursor change made elsewhere
    // does not take the focus from another widget.
    if (std::find(panes.begin(), panes.end(), QApplication::focusWidget()) != panes.end())
        PaneShowing(index)->setFocus();
}

} // namespace engine
