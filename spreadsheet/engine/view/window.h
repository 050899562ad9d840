#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include "platform/desktop.h"
#include "platform/dialogs.h"

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QTabBar;

namespace engine {

class Application;
class FindBar;
class SheetView;
class Workbook;

// The engine's own top-level window, as a spreadsheet application's: the open workbooks
// as tabs with the active one in front, the shown workbook's sheets as tabs below, and a
// "Файл" menu to save a workbook, open it in the desktop's spreadsheet application, print
// it or export it to PDF, close it, or close the window. "Правка" copies and finds, "Вид"
// zooms and filters, and a "Справка" menu; the status bar tells the current cell, the sum
// of the selection and the zoom.
//
// The window only looks: choosing a tab shows a workbook or a sheet without making it the
// active one, so that a job writing through the automation calls is never redirected.
class EngineWindow : public QMainWindow {
    Q_OBJECT
public:
    // Sets up printer and returns true when the user chose to print.
    using PrintDialog = std::function<bool(QPrinter& printer, QWidget* parent)>;

    EngineWindow(std::shared_ptr<Application> app, platform::UserDialogs& dialogs,
                 platform::DesktopOpener& desktop, QWidget* parent = nullptr);
    ~EngineWindow() override;

    // Reads the workbooks again and follows the active ones when they have changed.
    void Refresh();

    // "Сохранить как…": asks for a file, the workbook's name as the default, and saves
    // the workbook there. False when the user cancelled or the save failed (the user has
    // been told why).
    bool SaveAs(const std::shared_ptr<Workbook>& book);
    // "Сохранить": over the workbook's own .xlsx file; a workbook without one, or read
    // from another kind of file, is saved as SaveAs would.
    bool Save(const std::shared_ptr<Workbook>& book);
    // "Открыть в табличном редакторе": a copy of the workbook in a new temporary folder,
    // handed to the desktop's application for .xlsx files. The workbook stays as unsaved
    // as it was. False when there is no such application or the copy failed (the user has
    // been told).
    bool OpenInSpreadsheetApp(const std::shared_ptr<Workbook>& book);
    // "Печать…": the system's print dialog, then the workbook's sheets on the printer.
    void Print(const std::shared_ptr<Workbook>& book);
    // "Предварительный просмотр…": the pages as they would print, in Qt's preview.
    void Preview(const std::shared_ptr<Workbook>& book);
    // "Экспорт в PDF…": asks for a file, the workbook's name as the default, and writes
    // the workbook's sheets there as PDF. False when the user cancelled or it failed.
    bool ExportPdf(const std::shared_ptr<Workbook>& book);
    // The print dialog the window shows; tests answer it themselves.
    void SetPrintDialog(PrintDialog dialog) { printDialog_ = std::move(dialog); }
    // What "Справка" and F1 open: the program's help. Without it the item is disabled.
    void SetHelp(std::function<void()> help);

    // Closes the workbook, asking first whether to save it when it has been shown, holds
    // values and has changed since its last save. False when it stays open.
    bool CloseBook(const std::shared_ptr<Workbook>& book);
    // Closes every workbook that has been shown, asking as CloseBooks does. False when the
    // user kept one open.
    bool CloseShownBooks();
    // Closes books, asking once about those unsaved when there are several («Сохранить
    // все», «Не сохранять», «Отмена»), as CloseBook does for one. False when one stays open:
    // after a cancel all of them, after a failed save those not yet saved.
    bool CloseBooks(const std::vector<std::shared_ptr<Workbook>>& books);

    const std::shared_ptr<Workbook>& ShownBook() const { return shownBook_; }
    int ShownSheet() const { return shownSheet_; }
    void ShowBook(int index);
    void ShowSheet(int index);

    // The find bar's text from the current cell on, through every sheet of the shown
    // workbook and round; false when nothing matched ("не найдено" is shown).
    bool Find(bool forward);

    SheetView* Sheets() const { return sheets_; }
    QTabBar* BookTabs() const { return bookTabs_; }
    QMenu* FileMenu() const { return fileMenu_; }
    QAction* SaveAction() const { return save_; }
    QAction* SaveAsAction() const { return saveAs_; }
    QAction* OpenInAppAction() const { return openInApp_; }
    QAction* PrintAction() const { return print_; }
    QAction* ExportPdfAction() const { return exportPdf_; }
    QAction* CloseBookAction() const { return closeBook_; }
    QAction* CloseWindowAction() const { return closeWindow_; }
    QAction* PreviewAction() const { return preview_; }
    QAction* CopyAction() const { return copy_; }
    QAction* SelectAllAction() const { return selectAll_; }
    QAction* FindAction() const { return find_; }
    QAction* FaultFilterAction() const { return faultFilter_; }
    QAction* ZoomInAction() const { return zoomIn_; }
    QAction* ZoomOutAction() const { return zoomOut_; }
    QAction* ZoomResetAction() const { return zoomReset_; }
    FindBar* Finder() const { return findBar_; }
    // The status bar's parts: the current cell, the selection's numbers, the zoom.
    QLabel* CellStatus() const { return cellStatus_; }
    QLabel* SelectionStatus() const { return selectionStatus_; }
    QLabel* ZoomStatus() const { return zoomStatus_; }
    // Says that the fault filter hides lines of the shown workbook; hidden otherwise.
    QLabel* FilterStatus() const { return filterStatus_; }
    // The menu that a right click on the cells opens.
    QMenu* CellMenu() const { return cellMenu_; }
    QAction* HelpAction() const { return help_; }

protected:
    // Closing the window closes the shown workbooks and hides the engine, as quitting a
    // spreadsheet application would; any answer "Отмена" keeps it open.
    void closeEvent(QCloseEvent* event) override;

private:
    struct BookInfo {
        std::shared_ptr<Workbook> book;
        std::string name;
        bool modified = false;
        std::vector<std::string> sheets;
        int activeSheet = 0;
    };
    std::vector<BookInfo> ReadBooks(std::shared_ptr<Workbook>& active) const;
    const BookInfo* ShownInfo() const;
    void FollowActiveBook(const std::shared_ptr<Workbook>& active);
    void SyncBookTabs();
    void ShowChosen();
    void UpdateTitle(const BookInfo* shown);
    void CreateCentralWidget();
    void CreateFileMenu();
    void CreateEditMenu();
    void CreateViewMenu();
    void CreateStatusBar();
    void ShowCellStatus();
    void ShowSelectionStatus();
    void SetFaultFilter(bool on);
    void ShowFaultFilter();
    bool SaveTo(const std::shared_ptr<Workbook>& book, const std::string& target);
    // Shown, changed since its last save and holding values: what closing it would lose.
    bool Unsaved(const std::shared_ptr<Workbook>& book) const;
    void Drop(const std::shared_ptr<Workbook>& book);
    // The workbook's name and file, read under the lock.
    std::pair<std::string, std::string> NameAndPath(const std::shared_ptr<Workbook>& book) const;

    std::shared_ptr<Application> app_;
    platform::UserDialogs& dialogs_;
    platform::DesktopOpener& desktop_;
    PrintDialog printDialog_;
    SheetView* sheets_;
    QTabBar* bookTabs_;
    QMenu* fileMenu_;
    QAction* save_;
    QAction* saveAs_;
    QAction* openInApp_;
    QAction* print_;
    QAction* exportPdf_;
    QAction* closeBook_;
    QAction* closeWindow_;
    QAction* preview_;
    QAction* copy_;
    QAction* selectAll_;
    QAction* find_;
    QAction* faultFilter_;
    QAction* zoomIn_;
    QAction* zoomOut_;
    QAction* zoomReset_;
    QMenu* cellMenu_;
    FindBar* findBar_;
    QLabel* cellStatus_;
    QLabel* selectionStatus_;
    QLabel* zoomStatus_;
    QLabel* filterStatus_;
    QAction* help_;
    std::function<void()> openHelp_;
    bool settingTabs_ = false;

    std::vector<BookInfo> books_;
    std::shared_ptr<Workbook> shownBook_;
    int shownSheet_ = 0;
    // What the engine had active at the last refresh: a change there is followed.
    std::shared_ptr<Workbook> lastActive_;
    std::map<const Workbook*, int> lastActiveSheet_;
    // The workbooks the fault filter was set on: it holds for those alone.
    std::map<const Workbook*, bool> filtered_;
};

} // namespace engine
