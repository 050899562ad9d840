#include "spreadsheet/engine/view/window.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "platform/atomic_file.h"
#include "platform/error_text.h"
#include "spreadsheet/engine/formats/xlsx_writer.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/view/sheet_printer.h"
#include "spreadsheet/engine/view/sheet_view.h"

namespace engine {

namespace {
const char* const kXlsxFilter = "Книга Excel|*.xlsx";
const char* const kPdfFilter = "Документ PDF|*.pdf";

// extension: lower case, with its dot.
bool EndsWith(const std::string& path, const std::string& extension) {
    if (path.size() < extension.size())
        return false;
    std::string tail = path.substr(path.size() - extension.size());
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == extension;
}

std::string WithExtension(const std::string& path, const std::string& extension) {
    return EndsWith(path, extension) ? path : path + extension;
}

bool RunPrintDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// Saving is always .xlsx: a workbook opened from an .xls or .ods file is offered under its
// own name with that extension, beside the file it came from.
std::string ProposedTarget(const std::string& name, const std::string& path) {
    if (path.empty())
        return name + ".xlsx";
    return std::filesystem::path(path).replace_extension(".xlsx").string();
}

// A workbook with a file is named after it, extension included: "итог" for "итог.xlsx".
std::string BareName(const std::string& name, const std::string& path) {
    if (path.empty())
        return name;
    return std::filesystem::path(path).stem().string();
}
} // namespace

EngineWindow::EngineWindow(std::shared_ptr<Application> app, platform::UserDialogs& dialogs,
                           platform::DesktopOpener& desktop, QWidget* parent)
    : QMainWindow(parent), app_(std::move(app)), dialogs_(dialogs), desktop_(desktop),
      printDialog_(RunPrintDialog) {
    setObjectName("EngineWindow");
    CreateFileMenu();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bookTabs_ = new QTabBar(central);
    bookTabs_->setDocumentMode(true);
    bookTabs_->setExpanding(false);
    sheets_ = new SheetView(app_, central);
    layout->addWidget(bookTabs_);
    layout->addWidget(sheets_, 1);
    setCentralWidget(central);
    connect(bookTabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (!settingTabs_ && index >= 0)
            ShowBook(index);
    });
    connect(sheets_, &SheetView::SheetChosen, this, &EngineWindow::ShowSheet);

    resize(1000, 650);
    Refresh();
}

EngineWindow::~EngineWindow() = default;

void EngineWindow::CreateFileMenu() {
    fileMenu_ = menuBar()->addMenu(QStringLiteral("Файл"));
    saveAs_ = fileMenu_->addAction(QStringLiteral("Сохранить как…"));
    saveAs_->setShortcuts(QKeySequence::SaveAs);
    if (saveAs_->shortcuts().isEmpty()) // desktops without a convention of their own
        saveAs_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    openInApp_ = fileMenu_->addAction(QStringLiteral("Открыть в табличном редакторе"));
    fileMenu_->addSeparator();
    print_ = fileMenu_->addAction(QStringLiteral("Печать…"));
    print_->setShortcut(QKeySequence::Print);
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
    onShownBook(saveAs_, &EngineWindow::SaveAs);
    onShownBook(openInApp_, &EngineWindow::OpenInSpreadsheetApp);
    onShownBook(print_, &EngineWindow::Print);
    onShownBook(exportPdf_, &EngineWindow::ExportPdf);
    onShownBook(closeBook_, &EngineWindow::CloseBook);
    connect(closeWindow_, &QAction::triggered, this, &QWidget::close);

    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("Справка"));
    help_ = helpMenu->addAction(QStringLiteral("Руководство пользователя"));
    help_->setShortcut(QKeySequence(Qt::Key_F1));
    help_->setEnabled(false);
    connect(help_, &QAction::triggered, this, [this] {
        if (openHelp_)
            openHelp_();
    });
}

void EngineWindow::SetHelp(std::function<void()> help) {
    openHelp_ = std::move(help);
    help_->setEnabled(static_cast<bool>(openHelp_));
}

std::vector<EngineWindow::BookInfo>
EngineWindow::ReadBooks(std::shared_ptr<Workbook>& active) const {
    std::vector<BookInfo> books;
    app_->Read([&](const Application& a) {
        active = a.ActiveWorkbook();
        for (const auto& book : a.Workbooks()) {
            BookInfo info{book, book->Name(), book->Modified(), {}, 0};
            for (int i = 0; i < book->SheetCount(); ++i)
                info.sheets.push_back(book->Sheet(i).Name());
            info.activeSheet = book->IndexOf(book->ActiveSheet());
            books.push_back(std::move(info));
        }
    });
    return books;
}

void EngineWindow::Refresh() {
    std::shared_ptr<Workbook> active;
    books_ = ReadBooks(active);

    std::erase_if(lastActiveSheet_, [this](const auto& entry) {
        return std::none_of(books_.begin(), books_.end(),
                            [&](const BookInfo& b) { return b.book.get() == entry.first; });
    });
    auto infoOf = [this](const std::shared_ptr<Workbook>& book) -> const BookInfo* {
        for (const BookInfo& b : books_)
            if (b.book == book)
                return &b;
        return nullptr;
    };

    if (active != lastActive_) {
        lastActive_ = active;
        if (active) {
            shownBook_ = active;
            shownSheet_ = infoOf(active)->activeSheet;
        }
    }
    if (!infoOf(shownBook_)) {
        shownBook_ = active ? active : books_.empty() ? nullptr : books_.front().book;
        shownSheet_ = shownBook_ ? infoOf(shownBook_)->activeSheet : 0;
    }
    // A sheet that the engine activates comes to the front, as "DLU" does after a job.
    for (const BookInfo& b : books_) {
        const auto seen = lastActiveSheet_.find(b.book.get());
        if (seen != lastActiveSheet_.end() && seen->second != b.activeSheet && b.book == shownBook_)
            shownSheet_ = b.activeSheet;
        lastActiveSheet_[b.book.get()] = b.activeSheet;
    }

    settingTabs_ = true;
    while (bookTabs_->count() > static_cast<int>(books_.size()))
        bookTabs_->removeTab(bookTabs_->count() - 1);
    for (std::size_t i = 0; i < books_.size(); ++i) {
        const QString text =
            QString::fromStdString(books_[i].name) + (books_[i].modified ? " *" : "");
        if (static_cast<int>(i) < bookTabs_->count())
            bookTabs_->setTabText(static_cast<int>(i), text);
        else
            bookTabs_->addTab(text);
    }
    for (std::size_t i = 0; i < books_.size(); ++i)
        if (books_[i].book == shownBook_)
            bookTabs_->setCurrentIndex(static_cast<int>(i));
    settingTabs_ = false;

    ShowChosen();
}

void EngineWindow::ShowChosen() {
    const BookInfo* info = nullptr;
    for (const BookInfo& b : books_)
        if (b.book == shownBook_)
            info = &b;
    if (!info) {
        if (sheets_->Model()->Book())
            sheets_->SetSheet(nullptr, nullptr);
        sheets_->SetSheetTabs({}, -1);
    } else {
        shownSheet_ = std::clamp(shownSheet_, 0, static_cast<int>(info->sheets.size()) - 1);
        const Worksheet* sheet =
            app_->Read([&](const Application&) { return &info->book->Sheet(shownSheet_); });
        if (sheets_->Model()->Book() != shownBook_ || sheets_->Model()->Sheet() != sheet)
            sheets_->SetSheet(shownBook_, sheet);
        else
            sheets_->Refresh();
        sheets_->SetSheetTabs(info->sheets, shownSheet_);
    }
    for (QAction* action : {saveAs_, openInApp_, print_, exportPdf_, closeBook_})
        action->setEnabled(info != nullptr);
    UpdateTitle();
}

void EngineWindow::UpdateTitle() {
    QString title = QCoreApplication::applicationName();
    for (const BookInfo& b : books_)
        if (b.book == shownBook_)
            title = (b.modified ? "*" : "") + QString::fromStdString(b.name) + " — " + title;
    setWindowTitle(title);
}

void EngineWindow::ShowBook(int index) {
    if (index < 0 || index >= static_cast<int>(books_.size()))
        return;
    shownBook_ = books_[index].book;
    shownSheet_ = books_[index].activeSheet;
    ShowChosen();
}

void EngineWindow::ShowSheet(int index) {
    shownSheet_ = index;
    ShowChosen();
}

std::pair<std::string, std::string>
EngineWindow::NameAndPath(const std::shared_ptr<Workbook>& book) const {
    return app_->Read([&](const Application&) { return std::pair(book->Name(), book->Path()); });
}

bool EngineWindow::SaveAs(const std::shared_ptr<Workbook>& book) {
    const auto [name, path] = NameAndPath(book);
    const std::optional<std::string> chosen = dialogs_.RunFileDialog(
        platform::FileDialogKind::SaveAskingToReplace, kXlsxFilter, ProposedTarget(name, path));
    if (!chosen)
        return false;
    const std::string target = WithExtension(*chosen, ".xlsx");
    try {
        app_->Modify([&](Application&) { SaveWorkbook(*book, target); });
    } catch (const std::exception& error) {
        dialogs_.MessageBox(platform::ErrorText(error), "Ошибка", platform::MsgIcon::Error);
        return false;
    }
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
    folder.setAutoRemove(false);
    const auto [name, path] = NameAndPath(book);
    const std::string copy = folder.path().toStdString() + "/" + BareName(name, path) + ".xlsx";
    try {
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

bool EngineWindow::ExportPdf(const std::shared_ptr<Workbook>& book) {
    const auto [name, path] = NameAndPath(book);
    const std::optional<std::string> chosen = dialogs_.RunFileDialog(
        platform::FileDialogKind::SaveAskingToReplace, kPdfFilter, BareName(name, path) + ".pdf");
    if (!chosen)
        return false;
    const std::string target = WithExtension(*chosen, ".pdf");
    QByteArray pdf;
    try {
        pdf = WorkbookPdf(*app_, book);
    } catch (const std::exception& error) {
        dialogs_.MessageBox("Не удалось сохранить PDF \"" + target +
                                "\": " + platform::ErrorText(error),
                            "Ошибка", platform::MsgIcon::Error);
        return false;
    }
    try {
        platform::WriteFileAtomically(target, std::string_view(pdf.constData(), pdf.size()));
    } catch (const std::exception& error) {
        dialogs_.MessageBox(platform::ErrorText(error), "Ошибка", platform::MsgIcon::Error);
        return false;
    }
    return true;
}

bool EngineWindow::CloseBook(const std::shared_ptr<Workbook>& book) {
    bool open = false;
    bool unsaved = false;
    std::string name;
    app_->Read([&](const Application&) {
        open = !book->Closed();
        unsaved = book->ShownEver() && book->Modified() && book->HoldsValues();
        name = book->Name();
    });
    if (open && unsaved) {
        switch (dialogs_.AskSaveChanges(name)) {
        case platform::SaveAnswer::Save:
            if (!SaveAs(book))
                return false;
            break;
        case platform::SaveAnswer::Discard:
            break;
        case platform::SaveAnswer::Cancel:
            return false;
        }
    }
    app_->Modify([&](Application& a) {
        if (!book->Closed())
            a.CloseWorkbook(*book);
    });
    Refresh();
    return true;
}

bool EngineWindow::CloseShownBooks() {
    std::vector<std::shared_ptr<Workbook>> shown;
    app_->Read([&](const Application& a) {
        for (const auto& book : a.Workbooks())
            if (book->ShownEver())
                shown.push_back(book);
    });
    for (const auto& book : shown)
        if (!CloseBook(book))
            return false;
    return true;
}

void EngineWindow::closeEvent(QCloseEvent* event) {
    if (!CloseShownBooks()) {
        event->ignore();
        return;
    }
    app_->Modify([](Application& a) { a.SetVisible(false); });
    event->accept();
}

} // namespace engine
