/*
 * Drives the engine's main window: the workbook tabs, the sheet grid, the find bar, the menus and
 * the status bar over a shared Application, whose state is read only inside app_->Read and changed
 * only inside app_->Modify. Refresh takes a snapshot of every workbook into books_,
 * FollowActiveBook picks shownBook_ and shownSheet_, SyncBookTabs mirrors the snapshot in the tab
 * bar, and ShowChosen hands the chosen sheet to the SheetView and updates the actions, title and
 * status. Per-workbook choices (fault filter, last seen active sheet) are kept in maps keyed by
 * raw Workbook pointers, which Refresh prunes of closed books. File, print and close commands take
 * a workbook, and the menu runs them on the shown one.
 */
#include "spreadsheet/engine/view/window.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <stdexcept>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "platform/atomic_file.h"
#include "platform/error_text.h"
#include "spreadsheet/engine/formats/xlsx_writer.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/view/cell_search.h"
#include "spreadsheet/engine/view/find_bar.h"
#include "spreadsheet/engine/view/sheet_printer.h"
#include "spreadsheet/engine/view/sheet_view.h"

namespace engine {

namespace {
const char* const kXlsxFilter = "Книга Excel|*.xlsx";
const char* const kPdfFilter = "Документ PDF|*.pdf";

// extension: lower case, with its dot.
bool EndsWith(const std::string& path, const std::string& extension) {
    // A path shorter than the extension cannot end with it; checking first also keeps substr in
    // range.
    if (path.size() < extension.size())
        return false;
    // Only the tail is lowered, so "итог.XLSX" matches ".xlsx", but an extension passed in upper
    // case never matches.
    std::string tail = path.substr(path.size() - extension.size());
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == extension;
}

std::string WithExtension(const std::string& path, const std::string& extension) {
    // "итог" becomes "итог.xlsx", while "итог.XLSX" is kept as typed, because EndsWith ignores
    // case.
    return EndsWith(path, extension) ? path : path + extension;
}

// The default for printDialog_, which SetPrintDialog can replace; Print uses whichever is set.
bool RunPrintDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// Saving is always .xlsx: a workbook opened from an .xls or .ods file is offered under its
// own name with that extension, beside the file it came from.
std::string ProposedTarget(const std::string& name, const std::string& path) {
    if (path.empty())
        return name + ".xlsx";
    // "C:/d/итог.ods" becomes "C:/d/итог.xlsx"; a workbook with no file gets just "итог.xlsx",
    // which the dialog places wherever it likes.
    return std::filesystem::path(path).replace_extension(".xlsx").string();
}

QString NumberText(double value) {
    // Up to 15 significant digits with the Russian decimal comma, so a sum of 2.5 shows as "2,5".
    return QLocale(QLocale::Russian).toString(value, 'g', 15);
}

// Whether the answer to "save the changes?" lets the book go, saving it first when asked.
bool MayClose(platform::SaveAnswer answer, const std::function<bool()>& save) {
    switch (answer) {
    case platform::SaveAnswer::Save:
        // The book may go only if the save succeeded; a failed or cancelled save keeps it open.
        return save();
    case platform::SaveAnswer::Discard:
        return true;
    case platform::SaveAnswer::Cancel:
        // Cancel falls through to the shared false below.
        break;
    }
    return false;
}

// A workbook with a file is named after it, extension included: "итог" for "итог.xlsx".
std::string BareName(const std::string& name, const std::string& path) {
    if (path.empty())
        return name;
    // The stem of "C:/d/итог.xlsx" is "итог"; callers then add their own extension.
    return std::filesystem::path(path).stem().string();
}
} // namespace

EngineWindow::EngineWindow(std::shared_ptr<Application> app, platform::UserDialogs& dialogs,
                           platform::DesktopOpener& desktop, QWidget* parent)
    : QMainWindow(parent), app_(std::move(app)), dialogs_(dialogs), desktop_(desktop),
      printDialog_(RunPrintDialog) {
    // The central widget must come first: the menus and the status bar connect to sheets_ and
    // findBar_, which it creates.
    setObjectName("EngineWindow");
    CreateCentralWidget();
    CreateFileMenu();
    CreateEditMenu();
    CreateViewMenu();
    CreateStatusBar();
    resize(1000, 650);
    // Runs last, because ShowChosen enables the file actions and ShowCellStatus writes to the
    // labels the steps above create.
    Refresh();
}

void EngineWindow::CreateCentralWidget() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bookTabs_ = new QTabBar(central);
    bookTabs_->setDocumentMode(true);
    // Tabs keep their text width instead of stretching across the window.
    bookTabs_->setExpanding(false);
    // A click on a tab leaves the keys in the grid.
    bookTabs_->setFocusPolicy(Qt::NoFocus);
    sheets_ = new SheetView(app_, central);
    findBar_ = new FindBar(central);
    layout->addWidget(bookTabs_);
    // Stretch factor 1 gives the grid all the height that the tab bar and the find bar leave over.
    layout->addWidget(sheets_, 1);
    layout->addWidget(findBar_);
    setCentralWidget(central);
    connect(bookTabs_, &QTabBar::currentChanged, this, [this](int index) {
        // SyncBookTabs sets the current tab itself while settingTabs_ is true; without this guard
        // ShowBook would run and reset shownSheet_ to that book's active sheet. The index is -1
        // once no tab remains.
        if (!settingTabs_ && index >= 0)
            ShowBook(index);
    });
    connect(sheets_, &SheetView::SheetChosen, this, &EngineWindow::ShowSheet);
    connect(findBar_, &FindBar::FindAsked, this, &EngineWindow::Find);
    // Closing the find bar gives the keyboard back to the grid's main pane.
    connect(findBar_, &FindBar::Closed, sheets_->MainPane(), qOverload<>(&QWidget::setFocus));
}

EngineWindow::~EngineWindow() = default;

void EngineWindow::CreateFileMenu() {
    fileMenu_ = menuBar()->addMenu(QStringLiteral("Файл"));
    save_ = fileMenu_->addAction(QStringLiteral("Сохранить"));
    save_->setShortcut(QKeySequence::Save);
    saveAs_ = fileMenu_->addAction(QStringLiteral("Сохранить как…"));
    saveAs_->setShortcuts(QKeySequence::SaveAs);
    // SaveAs has no standard key on some platforms, so Ctrl+Shift+S is set only when the platform
    // gives none.
    if (saveAs_->shortcuts().isEmpty()) // desktops without a convention of their own
        saveAs_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    openInApp_ = fileMenu_->addAction(QStringLiteral("Открыть в табличном редакторе"));
    fileMenu_->addSeparator();
    print_ = fileMenu_->addAction(QStringLiteral("Печать…"));
    print_->setShortcut(QKeySequence::Print);
    preview_ = fileMenu_->addAction(QStringLiteral("Предварительный просмотр…"));
    exportPdf_ = fileMenu_->addAction(QStringLiteral("Экспорт в PDF…"));
    fileMenu_->addSeparator();
    closeBook_ = fileMenu_->addAction(QStringLiteral("Закрыть книгу"));
    closeBook_->setShortcut(QKeySequence::Close);
    fileMenu_->addSeparator();
    closeWindow_ = fileMenu_->addAction(QStringLiteral("Закрыть окно"));
    // Each acts on the workbook shown when it is chosen.
    const auto onShownBook = [this](QAction* action, auto act) {
        connect(action, &QAction::triggered, this, [this, act] {
            if (shownBook_)
                (this->*act)(shownBook_);
        });
    };
    onShownBook(save_, &EngineWindow::Save);
    onShownBook(saveAs_, &EngineWindow::SaveAs);
    onShownBook(openInApp_, &EngineWindow::OpenInSpreadsheetApp);
    onShownBook(print_, &EngineWindow::Print);
    onShownBook(preview_, &EngineWindow::Preview);
    onShownBook(exportPdf_, &EngineWindow::ExportPdf);
    onShownBook(closeBook_, &EngineWindow::CloseBook);
    connect(closeWindow_, &QAction::triggered, this, &QWidget::close);

    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("Справка"));
    help_ = helpMenu->addAction(QStringLiteral("Руководство пользователя"));
    help_->setShortcut(QKeySequence(Qt::Key_F1));
    // Stays disabled until SetHelp gives it a non-empty function.
    help_->setEnabled(false);
    connect(help_, &QAction::triggered, this, [this] {
        if (openHelp_)
            openHelp_();
    });
}

void EngineWindow::SetHelp(std::function<void()> help) {
    openHelp_ = std::move(help);
    // Passing an empty function disables the item again.
    help_->setEnabled(static_cast<bool>(openHelp_));
}

void EngineWindow::CreateEditMenu() {
    QMenu* edit = menuBar()->addMenu(QStringLiteral("Правка"));
    copy_ = edit->addAction(QStringLiteral("Копировать"));
    copy_->setShortcut(QKeySequence::Copy);
    selectAll_ = edit->addAction(QStringLiteral("Выделить всё"));
    selectAll_->setShortcut(QKeySequence::SelectAll);
    edit->addSeparator();
    find_ = edit->addAction(QStringLiteral("Найти…"));
    find_->setShortcut(QKeySequence::Find);
    // The shortcuts belong to the sheet: the find bar's field keeps its own Ctrl+C.
    for (QAction* action : {copy_, selectAll_})
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The WidgetWithChildrenShortcut context needs the actions to be added to sheets_, or their
    // shortcuts would never fire; find_ keeps its window-wide shortcut.
    sheets_->addAction(copy_);
    sheets_->addAction(selectAll_);
    connect(copy_, &QAction::triggered, sheets_, &SheetView::CopySelection);
    connect(selectAll_, &QAction::triggered, sheets_, &SheetView::SelectUsedCells);
    connect(find_, &QAction::triggered, findBar_, &FindBar::Open);
}

void EngineWindow::CreateViewMenu() {
    QMenu* view = menuBar()->addMenu(QStringLiteral("Вид"));
    faultFilter_ = view->addAction(QStringLiteral("Только линии с ошибками"));
    faultFilter_->setCheckable(true);
    view->addSeparator();
    zoomIn_ = view->addAction(QStringLiteral("Увеличить"));
    // Ctrl+= is a second key for zooming in, since the standard ZoomIn sequence may need Shift on
    // some keyboards.
    zoomIn_->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    zoomOut_ = view->addAction(QStringLiteral("Уменьшить"));
    zoomOut_->setShortcuts(QKeySequence::ZoomOut);
    zoomReset_ = view->addAction(QStringLiteral("Обычный размер"));
    zoomReset_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(faultFilter_, &QAction::toggled, this, &EngineWindow::SetFaultFilter);
    // One zoom step per press in either direction; SheetView decides how large a step is.
    connect(zoomIn_, &QAction::triggered, sheets_, [this] { sheets_->ZoomBy(1); });
    connect(zoomOut_, &QAction::triggered, sheets_, [this] { sheets_->ZoomBy(-1); });
    connect(zoomReset_, &QAction::triggered, sheets_, [this] { sheets_->SetZoom(100); });

    // The context menu holds the same QAction objects, so their enabled state and the filter tick
    // match the main menus.
    cellMenu_ = new QMenu(this);
    cellMenu_->addAction(copy_);
    cellMenu_->addAction(find_);
    cellMenu_->addAction(faultFilter_);
    connect(sheets_, &SheetView::ContextMenuAsked, cellMenu_,
            [this](const QPoint& at) { cellMenu_->popup(at); });
}

void EngineWindow::CreateStatusBar() {
    cellStatus_ = new QLabel(this);
    // Cell text is user data, so it is never read as rich text.
    cellStatus_->setTextFormat(Qt::PlainText);
    selectionStatus_ = new QLabel(this);
    zoomStatus_ = new QLabel(QStringLiteral("100 %"), this);
    filterStatus_ = new QLabel(QStringLiteral("Фильтр: только линии с ошибками"), this);
    // ShowFaultFilter shows this label only while the shown workbook's filter is on.
    filterStatus_->hide();
    // The cell text takes the stretching space on the left; the permanent widgets stay on the
    // right.
    statusBar()->addWidget(cellStatus_, 1);
    statusBar()->addPermanentWidget(filterStatus_);
    statusBar()->addPermanentWidget(selectionStatus_);
    statusBar()->addPermanentWidget(zoomStatus_);
    connect(sheets_, &SheetView::CurrentCellChanged, this, &EngineWindow::ShowCellStatus);
    connect(sheets_, &SheetView::SelectionChanged, this, &EngineWindow::ShowSelectionStatus);
    connect(sheets_, &SheetView::ZoomChanged, zoomStatus_,
            [this](int percent) { zoomStatus_->setText(QString::number(percent) + " %"); });
}

// "E37  Нижний Новгород АМТС-2": the address, then the whole text on one line; an "err"
// says why after it.
void EngineWindow::ShowCellStatus() {
    const std::optional<CellPos> cell = sheets_->CurrentCell();
    if (!cell) {
        cellStatus_->clear();
        return;
    }
    // The text comes from the model at the main pane's index, while the address comes from
    // CurrentCell.
    const QModelIndex index = sheets_->MainPane()->currentIndex();
    QString text = sheets_->Model()->Look(index.row(), index.column()).text;
    // Line breaks inside a cell would wrap the status bar, so they become spaces.
    text.replace(u'\n', u' ');
    if (const QString why = sheets_->Model()->WhyErr(index.row(), index.column()); !why.isEmpty())
        text += QStringLiteral(" — ") + why;
    cellStatus_->setText(
        QString::fromStdString(AddressText(CellRange::Cell(cell->row, cell->column))) + "  " +
        text);
}

// For more than one cell with a number: how many, their sum and the largest.
void EngineWindow::ShowSelectionStatus() {
    const SelectionSummary summary = sheets_->SummarizeSelection();
    // A single cell, or a selection with no numbers, clears the label: three cells holding two
    // numbers show "Чисел: 2", one numeric cell shows nothing.
    if (summary.numbers == 0 || summary.cells < 2) {
        selectionStatus_->clear();
        return;
    }
    selectionStatus_->setText(QStringLiteral("Чисел: %1   Сумма: %2   Максимум: %3")
                                  .arg(summary.numbers)
                                  .arg(NumberText(summary.sum), NumberText(summary.max)));
}

void EngineWindow::SetFaultFilter(bool on) {
    // With no shown book nothing is stored, so ShowFaultFilter unticks the action again right
    // away.
    if (shownBook_)
        filtered_[shownBook_.get()] = on;
    ShowFaultFilter();
}

// The shown workbook's own choice, in the view, the menu's tick and the status bar.
void EngineWindow::ShowFaultFilter() {
    const auto found = filtered_.find(shownBook_.get());
    // A book never set in filtered_ counts as off.
    const bool on = shownBook_ && found != filtered_.end() && found->second;
    sheets_->SetFaultFilter(on);
    // Blocking toggled keeps setChecked from calling SetFaultFilter again and writing the value
    // back.
    const QSignalBlocker quiet(faultFilter_);
    faultFilter_->setChecked(on);
    filterStatus_->setVisible(on);
}

bool EngineWindow::Find(bool forward) {
    const std::string needle = findBar_->Text().toStdString();
    const BookInfo* shown = ShownInfo();
    // An empty needle returns false without marking the bar as not found.
    if (needle.empty() || !shown)
        return false;
    // Without a current cell the search starts from CellPos{1, 0}.
    const CellPos from = sheets_->CurrentCell().value_or(CellPos{1, 0});
    // The grid's current filter state is passed on to FindText.
    const bool faultRows = sheets_->FaultFilter();
    // The search runs under the application's read lock; shown points into books_, which nothing
    // changes during the call.
    const std::optional<FoundCell> found = app_->Read([&](const Application&) {
        return FindText(*shown->book, shownSheet_, from, needle, forward, faultRows);
    });
    findBar_->ShowNotFound(!found);
    if (!found)
        return false;
    // The sheet is switched first, so GoToCell moves within the sheet that holds the match.
    if (found->sheet != shownSheet_)
        ShowSheet(found->sheet);
    sheets_->GoToCell(found->at);
    return true;
}

std::vector<EngineWindow::BookInfo>
EngineWindow::ReadBooks(std::shared_ptr<Workbook>& active) const {
    std::vector<BookInfo> books;
    // One Read call takes the whole list and the active workbook together, so they agree with each
    // other.
    app_->Read([&](const Application& a) {
        active = a.ActiveWorkbook();
        for (const auto& book : a.Workbooks()) {
            BookInfo info{book, book->Name(), book->Modified(), {}, 0};
            for (int i = 0; i < book->SheetCount(); ++i)
                info.sheets.push_back(book->Sheet(i).Name());
            // activeSheet is the index of the book's active sheet, which FollowActiveBook and
            // ShowBook use as the sheet to show.
            info.activeSheet = book->IndexOf(book->ActiveSheet());
            books.push_back(std::move(info));
        }
    });
    return books;
}

void EngineWindow::Refresh() {
    std::shared_ptr<Workbook> active;
    books_ = ReadBooks(active);
    // An entry belongs to a closed book when no book in the new snapshot has its pointer; pruning
    // keeps a later workbook at the same address from inheriting its filter or sheet.
    const auto closed = [this](const auto& entry) {
        return std::none_of(books_.begin(), books_.end(),
                            [&](const BookInfo& b) { return b.book.get() == entry.first; });
    };
    std::erase_if(lastActiveSheet_, closed);
    std::erase_if(filtered_, closed);
    // The order matters: the shown book is chosen before the tabs mark it current, and the view is
    // updated last.
    FollowActiveBook(active);
    SyncBookTabs();
    ShowChosen();
}

const EngineWindow::BookInfo* EngineWindow::ShownInfo() const {
    // The pointer returned points into books_ and holds only until the next Refresh replaces it.
    for (const BookInfo& b : books_)
        if (b.book == shownBook_)
            return &b;
    return nullptr;
}

// A workbook or sheet that the engine activates comes to the front, as "DLU" does after a
// job; otherwise the window keeps what the user chose.
void EngineWindow::FollowActiveBook(const std::shared_ptr<Workbook>& active) {
    // Only a change of active workbook takes the view. If the engine activates B while A was last
    // active, B is shown from its active sheet; a tab the user chose stays while the active book
    // stays A.
    if (active != lastActive_) {
        lastActive_ = active;
        if (active) {
            shownBook_ = active;
            shownSheet_ = -1;
        }
    }
    // The shown book has closed or none was shown: fall back to the active book, else the first,
    // else none.
    if (!ShownInfo()) {
        shownBook_ = active ? active : books_.empty() ? nullptr : books_.front().book;
        shownSheet_ = -1;
    }
    for (const BookInfo& b : books_) {
        const auto seen = lastActiveSheet_.find(b.book.get());
        const bool moved = seen != lastActiveSheet_.end() && seen->second != b.activeSheet;
        // A sheet the engine activated in the shown book since the last refresh is followed. A
        // book not yet in lastActiveSheet_ counts as not moved, but a shownSheet_ of -1 still
        // takes its active sheet.
        if (b.book == shownBook_ && (moved || shownSheet_ < 0))
            shownSheet_ = b.activeSheet;
        lastActiveSheet_[b.book.get()] = b.activeSheet;
    }
    // The -1 marker never survives: with no books shownSheet_ ends at 0.
    shownSheet_ = std::max(shownSheet_, 0);
}

void EngineWindow::SyncBookTabs() {
    settingTabs_ = true;
    // Tabs are reused by position, and only the extras at the end are removed.
    while (bookTabs_->count() > static_cast<int>(books_.size()))
        bookTabs_->removeTab(bookTabs_->count() - 1);
    for (std::size_t i = 0; i < books_.size(); ++i) {
        const QString text =
            QString::fromStdString(books_[i].name) + (books_[i].modified ? " *" : "");
        if (static_cast<int>(i) < bookTabs_->count())
            bookTabs_->setTabText(static_cast<int>(i), text);
        else
            bookTabs_->addTab(text);
        // If shownBook_ is none of the books, the current tab is left where Qt put it.
        if (books_[i].book == shownBook_)
            bookTabs_->setCurrentIndex(static_cast<int>(i));
    }
    // Cleared only after all changes, since removeTab, addTab and setCurrentIndex can each emit
    // currentChanged.
    settingTabs_ = false;
}

void EngineWindow::ShowChosen() {
    const BookInfo* info = ShownInfo();
    if (!info) {
        // With no workbook shown, the grid drops its sheet only if it still holds one.
        if (sheets_->Model()->Book())
            sheets_->SetSheet(nullptr, nullptr);
        sheets_->SetSheetTabs({}, -1);
    } else {
        // A sheet index past the end, as ShowSheet may pass, is pulled back to the last sheet.
        shownSheet_ = std::clamp(shownSheet_, 0, static_cast<int>(info->sheets.size()) - 1);
        const Worksheet* sheet =
            app_->Read([&](const Application&) { return &info->book->Sheet(shownSheet_); });
        // A new book or sheet is loaded into the grid; the same one is refreshed in place.
        if (sheets_->Model()->Book() != shownBook_ || sheets_->Model()->Sheet() != sheet)
            sheets_->SetSheet(shownBook_, sheet);
        else
            sheets_->Refresh();
        sheets_->SetSheetTabs(info->sheets, shownSheet_);
    }
    ShowFaultFilter();
    for (QAction* action : {save_, saveAs_, openInApp_, print_, preview_, exportPdf_, closeBook_})
        action->setEnabled(info != nullptr);
    UpdateTitle(info);
    ShowCellStatus();
}

void EngineWindow::UpdateTitle(const BookInfo* shown) {
    QString title = QCoreApplication::applicationName();
    // A modified book gives "*итог — " followed by the application name.
    if (shown)
        title = (shown->modified ? "*" : "") + QString::fromStdString(shown->name) + " — " + title;
    setWindowTitle(title);
}

void EngineWindow::ShowBook(int index) {
    // Ignores indexes outside the snapshot, which a tab bar out of step with books_ could send.
    if (index < 0 || index >= static_cast<int>(books_.size()))
        return;
    shownBook_ = books_[index].book;
    // A tab picked by the user opens at that book's active sheet, without making anything active
    // in the engine.
    shownSheet_ = books_[index].activeSheet;
    ShowChosen();
}

void EngineWindow::ShowSheet(int index) {
    // Not checked here: ShowChosen clamps it to the book's sheets.
    shownSheet_ = index;
    ShowChosen();
}

std::pair<std::string, std::string>
EngineWindow::NameAndPath(const std::shared_ptr<Workbook>& book) const {
    // Both values are copied out under the read lock, so callers can use them outside it.
    return app_->Read([&](const Application&) { return std::pair(book->Name(), book->Path()); });
}

bool EngineWindow::SaveAs(const std::shared_ptr<Workbook>& book) {
    const auto [name, path] = NameAndPath(book);
    const std::optional<std::string> chosen = dialogs_.RunFileDialog(
        platform::FileDialogKind::SaveAskingToReplace, kXlsxFilter, ProposedTarget(name, path));
    if (!chosen)
        return false;
    // The extension is added when the user typed a name without one.
    return SaveTo(book, WithExtension(*chosen, ".xlsx"));
}

bool EngineWindow::Save(const std::shared_ptr<Workbook>& book) {
    const std::string path = NameAndPath(book).second;
    // A book read from a file that is not .xlsx (such as .xls) is never written over; it goes
    // through SaveAs. ".XLSX" counts as .xlsx.
    if (path.empty() || !EndsWith(path, ".xlsx"))
        return SaveAs(book);
    return SaveTo(book, path);
}

bool EngineWindow::SaveTo(const std::shared_ptr<Workbook>& book, const std::string& target) {
    try {
        // The save runs through Modify; errors are reported to the user and become false.
        app_->Modify([&](Application&) { SaveWorkbook(*book, target); });
    } catch (const std::exception& error) {
        dialogs_.MessageBox(platform::ErrorText(error), "Ошибка", platform::MsgIcon::Error);
        return false;
    }
    // Refresh brings the tab's " *" and the title up to date after the save.
    Refresh();
    return true;
}

bool EngineWindow::OpenInSpreadsheetApp(const std::shared_ptr<Workbook>& book) {
    // A folder of its own: the application may keep the file open, and the user may open
    // the same book again meanwhile.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pelvar-XXXXXX"));
    if (!folder.isValid()) {
        dialogs_.MessageBox("Не удалось создать временную папку в \"" +
                                QDir::tempPath().toStdString() + "\"",
                            "Ошибка", platform::MsgIcon::Error);
        return false;
    }
    // The folder must outlive this call because the external application reads the file after it
    // returns; it is removed only when something fails here.
    folder.setAutoRemove(false);
    const auto [name, path] = NameAndPath(book);
    const std::string copy = folder.path().toStdString() + "/" + BareName(name, path) + ".xlsx";
    try {
        // Written under Read, so the workbook's own file and modified flag are left as they were.
        app_->Read([&](const Application&) { WriteXlsx(*book, copy); });
    } catch (const std::exception& error) {
        folder.remove();
        dialogs_.MessageBox(platform::ErrorText(error), "Ошибка", platform::MsgIcon::Error);
        return false;
    }
    if (!desktop_.OpenWithDefaultApplication(copy)) {
        folder.remove();
        dialogs_.MessageBox("Не найдено приложение для файлов .xlsx. Сохраните книгу командой "
                            "«Сохранить как…» и откройте файл в табличном редакторе сами.");
        return false;
    }
    return true;
}

void EngineWindow::Print(const std::shared_ptr<Workbook>& book) {
    QPrinter printer(QPrinter::HighResolution);
    // Pages are set to landscape before the dialog, so the user sees that as the default.
    UseLandscapePages(printer);
    printer.setDocName(QString::fromStdString(NameAndPath(book).first));
    if (!printDialog_(printer, this))
        return;
    const WorkbookPrint print(*app_, book, printer);
    if (print.PageCount() == 0) {
        dialogs_.MessageBox("В книге нет данных для печати.");
        return;
    }
    int first = 1;
    int last = print.PageCount();
    // Only an explicit range with a from-page narrows the print. With 5 pages and 2–9 chosen,
    // pages 2 to 5 print; a to-page of 0 means up to the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage();
        last = std::min(last, printer.toPage() > 0 ? printer.toPage() : last);
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        dialogs_.MessageBox("Не удалось начать печать на принтере \"" +
                                printer.printerName().toStdString() + "\"",
                            "Ошибка", platform::MsgIcon::Error);
        return;
    }
    print.Paint(painter, printer, first, last);
    painter.end();
}

void EngineWindow::Preview(const std::shared_ptr<Workbook>& book) {
    QPrinter printer(QPrinter::HighResolution);
    UseLandscapePages(printer);
    printer.setDocName(QString::fromStdString(NameAndPath(book).first));
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    // Each preview request builds its pages again for the target printer, so page settings changed
    // in the preview take effect. The lambda captures by reference, which holds because exec
    // blocks until the dialog closes.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* target) {
        const WorkbookPrint print(*app_, book, *target);
        QPainter painter(target);
        print.Paint(painter, *target, 1, print.PageCount());
    });
    dialog.exec();
}

bool EngineWindow::ExportPdf(const std::shared_ptr<Workbook>& book) {
    const auto [name, path] = NameAndPath(book);
    const std::optional<std::string> chosen = dialogs_.RunFileDialog(
        platform::FileDialogKind::SaveAskingToReplace, kPdfFilter, BareName(name, path) + ".pdf");
    if (!chosen)
        return false;
    const std::string target = WithExtension(*chosen, ".pdf");
    QByteArray pdf;
    try {
        // The PDF is built in memory first, so a failure here leaves any existing file at target
        // untouched.
        pdf = WorkbookPdf(*app_, book);
    } catch (const std::exception& error) {
        dialogs_.MessageBox("Не удалось сохранить PDF \"" + target +
                                "\": " + platform::ErrorText(error),
                            "Ошибка", platform::MsgIcon::Error);
        return false;
    }
    try {
        // Written atomically, so a failed write does not leave a half-written file at target.
        platform::WriteFileAtomically(target, std::string_view(pdf.constData(), pdf.size()));
    } catch (const std::exception& error) {
        dialogs_.MessageBox(platform::ErrorText(error), "Ошибка", platform::MsgIcon::Error);
        return false;
    }
    return true;
}

bool EngineWindow::Unsaved(const std::shared_ptr<Workbook>& book) const {
    return app_->Read([&](const Application&) {
        // All four conditions must hold; a book never shown, or one holding no values, closes
        // without a question.
        return !book->Closed() && book->ShownEver() && book->Modified() && book->HoldsValues();
    });
}

void EngineWindow::Drop(const std::shared_ptr<Workbook>& book) {
    app_->Modify([&](Application& a) {
        // Books closed in the meantime are skipped, so a list may hold books that have already
        // closed.
        if (!book->Closed())
            a.CloseWorkbook(*book);
    });
}

bool EngineWindow::CloseBook(const std::shared_ptr<Workbook>& book) {
    if (Unsaved(book) &&
        !MayClose(dialogs_.AskSaveChanges(NameAndPath(book).first), [&] { return SaveAs(book); }))
        return false;
    Drop(book);
    Refresh();
    return true;
}

bool EngineWindow::CloseBooks(const std::vector<std::shared_ptr<Workbook>>& books) {
    std::vector<std::shared_ptr<Workbook>> unsaved;
    std::copy_if(books.begin(), books.end(), std::back_inserter(unsaved),
                 [this](const auto& book) { return Unsaved(book); });
    // With fewer than two unsaved books each one is asked about alone. all_of stops at the first
    // book kept open, so the ones before it are already closed and the ones after it stay open.
    if (unsaved.size() < 2) {
        return std::all_of(books.begin(), books.end(),
                           [this](const auto& book) { return CloseBook(book); });
    }
    std::vector<std::string> names;
    for (const auto& book : unsaved)
        names.push_back(NameAndPath(book).first);
    const auto saveAll = [&] {
        // Save, not SaveAs: books with their own .xlsx file are saved without a dialog. all_of
        // stops at the first failure, so later books stay unsaved.
        return std::all_of(unsaved.begin(), unsaved.end(),
                           [this](const auto& book) { return Save(book); });
    };
    if (!MayClose(dialogs_.AskSaveAll(names), saveAll))
        return false;
    // After the shared answer every listed book is dropped, including those that never needed
    // saving.
    for (const auto& book : books)
        Drop(book);
    Refresh();
    return true;
}

bool EngineWindow::CloseShownBooks() {
    std::vector<std::shared_ptr<Workbook>> shown;
    // Only workbooks that have been shown are closed; the others stay open in the engine.
    app_->Read([&](const Application& a) {
        for (const auto& book : a.Workbooks())
            if (book->ShownEver())
                shown.push_back(book);
    });
    return CloseBooks(shown);
}

void EngineWindow::closeEvent(QCloseEvent* event) {
    if (!CloseShownBooks()) {
        event->ignore();
        return;
    }
    // The engine is hidden only after every shown book has closed; a cancel returns before this
    // and keeps the window.
    app_->Modify([](Application& a) { a.SetVisible(false); });
    event->accept();
}

} // namespace engine
