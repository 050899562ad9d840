#include "spreadsheet/engine/view/window.h"

#include <algorithm>
#include <stdexcept>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QVBoxLayout>

#include "spreadsheet/engine/formats/xlsx_writer.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/view/sheet_view.h"

namespace engine {

namespace {
const char* const kXlsxFilter = "Книга Excel|*.xlsx";

bool EndsWithXlsx(const std::string& path) {
    if (path.size() < 5)
        return false;
    std::string tail = path.substr(path.size() - 5);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".xlsx";
}
} // namespace

EngineWindow::EngineWindow(std::shared_ptr<Application> app, platform::UserDialogs& dialogs,
                           QWidget* parent)
    : QMainWindow(parent), app_(std::move(app)), dialogs_(dialogs) {
    setObjectName("EngineWindow");

    fileMenu_ = menuBar()->addMenu(QStringLiteral("Файл"));
    saveAs_ = fileMenu_->addAction(QStringLiteral("Сохранить как…"));
    saveAs_->setShortcuts(QKeySequence::SaveAs);
    if (saveAs_->shortcuts().isEmpty()) // desktops without a convention of their own
        saveAs_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    closeBook_ = fileMenu_->addAction(QStringLiteral("Закрыть книгу"));
    closeBook_->setShortcut(QKeySequence::Close);
    fileMenu_->addSeparator();
    closeWindow_ = fileMenu_->addAction(QStringLiteral("Закрыть окно"));
    connect(saveAs_, &QAction::triggered, this, [this] {
        if (shownBook_)
            SaveAs(shownBook_);
    });
    connect(closeBook_, &QAction::triggered, this, [this] {
        if (shownBook_)
            CloseBook(shownBook_);
    });
    connect(closeWindow_, &QAction::triggered, this, &QWidget::close);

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
    saveAs_->setEnabled(info != nullptr);
    closeBook_->setEnabled(info != nullptr);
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

bool EngineWindow::SaveAs(const std::shared_ptr<Workbook>& book) {
    std::string name;
    std::string path;
    app_->Read([&](const Application&) {
        name = book->Name();
        path = book->Path();
    });
    const std::optional<std::string> chosen =
        dialogs_.RunFileDialog(platform::FileDialogKind::SaveAskingToReplace, kXlsxFilter,
                               EndsWithXlsx(path) ? path : name + ".xlsx");
    if (!chosen)
        return false;
    std::string target = *chosen;
    if (!EndsWithXlsx(target))
        target += ".xlsx";
    try {
        app_->Modify([&](Application&) { SaveWorkbook(*book, target); });
    } catch (const std::exception& error) {
        dialogs_.MessageBox(error.what(), "Ошибка", platform::MsgIcon::Error);
        return false;
    }
    Refresh();
    return true;
}

bool EngineWindow::CloseBook(const std::shared_ptr<Workbook>& book) {
    bool open = false;
    bool unsaved = false;
    std::string name;
    app_->Read([&](const Application&) {
        open = !book->Closed();
        unsaved = book->ShownEver() && book->Modified();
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
