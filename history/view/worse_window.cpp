/*
 * Shows a WorseList in a table and offers it to the clipboard, a printer or an Excel workbook.
 * Show stores the list and Fill rebuilds the table and the report text from it. Copy, PrintedText
 * and Save each read the stored list again rather than the table's cells. WorseRows gives the head
 * and then one row per grown counter, and RowLevels lists the same counters in the same order, so
 * row r after the head takes levels[r - 1]. Printing asks through a replaceable function,
 * RunPrintDialog unless SetPrintDialog sets another.
 */
#include "history/view/worse_window.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <set>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "history/history_text.h"
#include "history/lines_workbook.h"
#include "platform/dialogs.h"
#include "platform/error_text.h"

namespace history::view {

namespace {

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Unacceptable gets one shade and every other level the other one; callers pass only levels other
// than None.
QColor Shade(Attention level) {
    return level == Attention::Unacceptable ? QColor(255, 196, 196) : QColor(255, 232, 168);
}

// Indices are the columns WorseRows fills; kWorseNumberColumns names the before, after and growth
// columns, right-aligned on screen and in print.
bool IsNumberColumn(std::size_t column) {
    return std::find(std::begin(kWorseNumberColumns), std::end(kWorseNumberColumns),
                     static_cast<int>(column)) != std::end(kWorseNumberColumns);
}

// Each counter's attention, row by row after the heads.
std::vector<Attention> RowLevels(const WorseList& list) {
    std::vector<Attention> levels;
    // Walks lines, then counters, in the same nesting as WorseRows; changing one walk without the
    // other puts shades on the wrong rows.
    for (const WorseLine& line : list.lines)
        for (const GrownCounter& counter : line.counters)
            levels.push_back(counter.level);
    return levels;
}

// A tab or a line break inside a cell would move the pasted cells.
QString Cell(const std::string& text) {
    QString cell = Utf8(text);
    // For example, a direction "A\tB" pastes as "A B" in one cell.
    for (QChar& c : cell)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return cell;
}

bool RunPrintDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

WorseWindow::WorseWindow(platform::UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs), printDialog_(RunPrintDialog) {
    setObjectName("WorseWindow");
    setWindowTitle("Что ухудшилось с прошлого отчета");
    reports_ = new QLabel;
    reports_->setObjectName("WorseReports");
    reports_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Fill sets the column count again from the head row.
    table_ = new QTableWidget(0, kWorseMark + 1);
    table_->setObjectName("WorseTable");
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The direction column takes the spare width; Fill fits the others to their contents.
    table_->horizontalHeader()->setSectionResizeMode(kWorseDirection, QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    copy_ = new QPushButton("Копировать");
    copy_->setObjectName("CopyWorse");
    print_ = new QPushButton("Печать…");
    print_->setObjectName("PrintWorse");
    save_ = new QPushButton("Сохранить…");
    save_->setObjectName("SaveWorse");
    connect(copy_, &QPushButton::clicked, this, [this] { Copy(); });
    connect(print_, &QPushButton::clicked, this, [this] { Print(); });
    connect(save_, &QPushButton::clicked, this, [this] { Save(); });
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {copy_, print_, save_})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(reports_);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    resize(900, 600);
}

void WorseWindow::Show(WorseList list) {
    list_ = std::move(list);
    Fill();
}

void WorseWindow::Fill() {
    const std::vector<std::vector<std::string>> rows = WorseRows(list_);
    const std::vector<Attention> levels = RowLevels(list_);
    QStringList heads;
    for (const std::string& head : rows.front())
        heads << Utf8(head);
    table_->setColumnCount(static_cast<int>(heads.size()));
    table_->setHorizontalHeaderLabels(heads);
    // Setting the row count to zero first drops the old items, so a shorter list leaves no old
    // cells behind.
    table_->setRowCount(0);
    // WorseRows always starts with the head, so rows.size() - 1 cannot wrap; a list with no lines
    // gives zero rows.
    table_->setRowCount(static_cast<int>(rows.size() - 1));
    for (std::size_t r = 1; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(Utf8(rows[r][c]));
            if (IsNumberColumn(c))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (levels[r - 1] != Attention::None)
                item->setBackground(Shade(levels[r - 1]));
            table_->setItem(static_cast<int>(r - 1), static_cast<int>(c), item);
        }
    table_->resizeColumnsToContents();
    // With no before report there was nothing to compare: the text says why, and copy, print and
    // save stay disabled.
    const bool compared = list_.before.has_value();
    QString said = "Отчеты: " + Utf8(WorseReportsText(list_));
    if (compared && list_.lines.empty())
        said += ". Ни один счетчик не вырос.";
    // Lines left out because they are known are mentioned only when a comparison was made.
    if (compared && list_.knownLeftOut > 0)
        said += "\n" + Utf8(KnownLeftOutText(list_)).trimmed();
    reports_->setText(said);
    for (QPushButton* button : {copy_, print_, save_})
        button->setEnabled(compared);
}

void WorseWindow::Copy() {
    const std::vector<std::vector<std::string>> rows = WorseRows(list_);
    std::set<int> chosen;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        chosen.insert(index.row());
    QString text;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // With no selection, every row is copied. Otherwise the head is always copied, plus the
        // chosen table rows, where table row r - 1 is rows[r]. Selecting table rows 0 and 2 copies
        // rows 0, 1 and 3.
        if (r > 0 && !chosen.empty() && !chosen.count(static_cast<int>(r - 1)))
            continue;
        QStringList cells;
        for (const std::string& cell : rows[r])
            cells << Cell(cell);
        // Every row ends with a line break, the last one too.
        text += cells.join('\t') + '\n';
    }
    QGuiApplication::clipboard()->setText(text);
}

QString WorseWindow::PrintedText() const {
    const std::vector<std::vector<std::string>> rows = WorseRows(list_);
    const std::vector<Attention> levels = RowLevels(list_);
    QString html = "<h3>Что ухудшилось с прошлого отчета</h3><p>" +
                   Utf8(WorseReportsText(list_)).toHtmlEscaped() +
                   "</p><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The head row is never shaded; other rows use the same levels index as Fill.
        const bool shaded = r > 0 && levels[r - 1] != Attention::None;
        html += shaded ? "<tr bgcolor=\"" + Shade(levels[r - 1]).name() + "\">" : "<tr>";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const QString tag = r == 0 ? "th" : "td";
            const QString align = r > 0 && IsNumberColumn(c) ? " align=\"right\"" : "";
            html += "<" + tag + align + ">" + Utf8(rows[r][c]).toHtmlEscaped() + "</" + tag + ">";
        }
        html += "</tr>";
    }
    return html + "</table>";
}

void WorseWindow::Print() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    // A refused dialog prints nothing; the printer then goes out of scope unused.
    if (!printDialog_(printer, this))
        return;
    QTextDocument document;
    document.setHtml(PrintedText());
    document.print(&printer);
}

void WorseWindow::Save() {
    // The dialog asks before replacing a file; a cancelled dialog gives no path and nothing is
    // written.
    const std::optional<std::string> path = dialogs_.RunFileDialog(
        platform::FileDialogKind::SaveAskingToReplace, "Книга Excel|*.xlsx", "ухудшилось.xlsx");
    if (!path)
        return;
    try {
        SaveWorseList(list_, *path);
    } catch (const std::exception& error) {
        dialogs_.MessageBox(platform::ErrorText(error), {}, platform::MsgIcon::Error);
    }
}

} // namespace history::view
