// The result leaves the engine's window: on paper, as a PDF, and in the desktop's own
// spreadsheet application. The PDFs are read by poppler's tools, not by anything of ours.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QHelpEvent>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include "app/table_origin.h"
#include "session/excel_class.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/dispatch.h"
#include "spreadsheet/engine/server/embedded_server.h"
#include "spreadsheet/engine/view/cell_painter.h"
#include "spreadsheet/engine/view/sheet_view.h"
#include "spreadsheet/engine/view/window.h"
#include "spreadsheet/engine/view/window_host.h"
#include "tests/gui/wait_for.h"
#include "tests/support/report_builder.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/scripted_opener.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Shown = fake::ScriptedDialogs::Shown;

// What poppler finds in a PDF.
struct PdfFacts {
    // pages stays 0 when pdfinfo prints no Pages line.
    int pages = 0;
    double width = 0; // points
    double height = 0;
};

// Each test builds its result through a real Excel_Class session on an engine registry of its own.
// It then attaches the running engine to a window host and reads what comes out with poppler's
// command-line tools, run in dir_.
class ResultOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name make the folder unique to one run of one test.
        // remove_all first clears what an earlier run left behind.
        dir_ = fs::temp_directory_path() /
               ("pelvar_output_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // TearDown puts the current directory back, since the tests' file dialogs may move it.
        previousDir_ = fs::current_path();
    }

    void TearDown() override {
        // The window and its engine go first, and only then is the folder they may still use
        // removed.
        host_.reset();
        fs::current_path(previousDir_);
        fs::remove_all(dir_);
    }

    // The result as the job makes it, on an engine of its own, shown in its window.
    std::shared_ptr<engine::Workbook> MakeResult(const std::string& report,
                                                 const std::string& journal) {
        {
            // The block ends the session before the window attaches. The calls keep the job's
            // order: connect, read the report, freeze the titles, match the journal, close the
            // journal book, then write the table.
            Excel_Class session(Environment());
            session.Connect();
            session.ParseReport(report);
            // Freezing at C3 keeps rows 1–2 and columns A–B in place. Later tests expect two
            // frozen columns, and the saved freeze at C3.
            session.FreezeTitles("C3");
            session.MatchJournal(journal);
            session.CloseJournalBook();
            session.WriteTable([] { return TableSelection::All(); });
        }
        return ShowResult();
    }

    // As the program sets a session up: the engine hears where each table came from.
    SessionEnv Environment() {
        // The session's boxes go to sessionDialogs_, not the window's dialogs_, so ShowResult can
        // require that the session showed none.
        SessionEnv env{&engines_, &sessionDialogs_, {}};
        // Every table the session makes must be noted with its origin, or the test fails at the
        // point the table is made.
        env.tableMade = [](const automation::Object& book, const TableOrigin& origin) {
            EXPECT_TRUE(NoteTableOrigin(book, origin));
        };
        return env;
    }

    std::shared_ptr<engine::Workbook> ShowResult() {
        EXPECT_TRUE(sessionDialogs_.History().empty()) << "the session showed a box";
        // Events are processed once so the attached window can show before the test looks at it.
        host_->Attach(engines_.Running());
        QCoreApplication::processEvents();
        EXPECT_TRUE(Window().isVisible());
        return Window().ShownBook();
    }

    std::shared_ptr<engine::Workbook> SampleResult() {
        return MakeResult(std::string(PELVAR_SAMPLES) + "/report.txt",
                          std::string(PELVAR_SAMPLES) + "/journal.xls");
    }

    // Rows "N-1-2" for N = 1 ... count, all on "TGRP".
    std::shared_ptr<engine::Workbook> LongResult(int count,
                                                 const std::string& journal = "job_journal.xls") {
        std::vector<std::string> lines;
        // Each Tgrp block carries the line name "n-1-2". A count of 3 gives three blocks, named
        // 1-1-2, 2-1-2 and 3-1-2.
        for (int n = 1; n <= count; ++n) {
            const fake::ReportBlock block = fake::ReportBlock::Tgrp(n, 1, 2, 0);
            lines.insert(lines.end(), block.lines.begin(), block.lines.end());
        }
        const fs::path report = dir_ / "long.txt";
        // Binary mode writes the joined lines byte for byte, with no newline translation.
        std::ofstream(report, std::ios::binary) << fake::JoinLines(lines);
        return MakeResult(report.string(), std::string(PELVAR_FIXTURES) + "/" + journal);
    }

    engine::EngineWindow& Window() { return *host_->Window(); }

    testfiles::Outcome Run(const std::string& command) { return testfiles::Shell(command, dir_); }

    PdfFacts Inspect(const fs::path& pdf) {
        const testfiles::Outcome info = Run("pdfinfo " + testfiles::ShellQuote(pdf.string()));
        EXPECT_EQ(info.status, 0) << info.err;
        PdfFacts facts;
        std::smatch m;
        // A pdfinfo line such as "Page size: 841.89 x 595.28 pts" gives width 841.89 and height
        // 595.28. Fields that do not match stay 0.
        if (std::regex_search(info.out, m, std::regex(R"(Pages:\s+(\d+))")))
            facts.pages = std::stoi(m[1]);
        if (std::regex_search(info.out, m, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+))"))) {
            facts.width = testfiles::Number(m[1]);
            facts.height = testfiles::Number(m[2]);
        }
        return facts;
    }

    std::string PageText(const fs::path& pdf, int page) {
        // -layout keeps each printed row on one text line, spaced as on the page. Searches such as
        // " 1-1-2 " rely on that spacing.
        const testfiles::Outcome text =
            Run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                " " + testfiles::ShellQuote(pdf.string()) + " -");
        EXPECT_EQ(text.status, 0) << text.err;
        return text.out;
    }

    // A word as poppler's XML writes it, its characters back.
    static std::string Unescaped(std::string word) {
        // "&amp;" goes last, so "&amp;lt;" ends as the text "&lt;" and is not decoded twice into
        // "<".
        for (const auto& [from, to] : {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"},
                                       std::pair{"&quot;", "\""}, std::pair{"&amp;", "&"}})
            for (std::size_t at = word.find(from); at != std::string::npos;
                 at = word.find(from, at + 1))
                word.replace(at, std::string(from).size(), to);
        return word;
    }

    // Where poppler finds each word on a page, in points from the top left.
    struct WordBox {
        std::string word;
        double left, top, right, bottom;
        double Middle() const { return (top + bottom) / 2; }
    };
    std::vector<WordBox> WordBoxes(const fs::path& pdf, int page) {
        const testfiles::Outcome boxes =
            Run("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                testfiles::ShellQuote(pdf.string()) + " -");
        EXPECT_EQ(boxes.status, 0) << boxes.err;
        std::vector<WordBox> words;
        // Inside a word element, poppler escapes any "<" in the text, so [^<]* takes the whole
        // word. The four numbers are xMin, yMin, xMax and yMax in points.
        const std::regex word(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
        for (auto it = std::sregex_iterator(boxes.out.begin(), boxes.out.end(), word);
             it != std::sregex_iterator(); ++it)
            words.push_back({Unescaped((*it)[5]), testfiles::Number((*it)[1]),
                             testfiles::Number((*it)[2]), testfiles::Number((*it)[3]),
                             testfiles::Number((*it)[4])});
        return words;
    }

    // Word by word: the height poppler gives each word on a page, in points.
    std::vector<std::pair<std::string, double>> WordHeights(const fs::path& pdf, int page) {
        std::vector<std::pair<std::string, double>> words;
        for (const WordBox& box : WordBoxes(pdf, page))
            words.emplace_back(box.word, box.bottom - box.top);
        return words;
    }

    // The pages of a PDF, each with its sheet and "стр. N из M".
    struct PrintedPage {
        std::string text;
        int number = 0;
        int of = 0;
    };
    // A page whose text has no "стр. N из M" keeps number and of at 0, which fails the tests that
    // compare them.
    std::vector<PrintedPage> Pages(const fs::path& pdf) {
        std::vector<PrintedPage> pages;
        for (int n = 1; n <= Inspect(pdf).pages; ++n) {
            PrintedPage page{PageText(pdf, n)};
            std::smatch m;
            if (std::regex_search(page.text, m, std::regex(R"(стр\. (\d+) из (\d+))"))) {
                page.number = std::stoi(m[1]);
                page.of = std::stoi(m[2]);
            }
            pages.push_back(page);
        }
        return pages;
    }

    // Leftmost and rightmost columns with ink on a page rendered at 50 dots per inch, and
    // the image's width.
    struct Ink {
        int left = -1;
        int right = -1;
        int width = 0;
        int height = 0;
    };
    Ink InkOf(const fs::path& pdf, int page) {
        const fs::path image = dir_ / "page";
        // -singlefile makes pdftoppm write image + ".pgm" with no page suffix, and -gray gives one
        // byte per pixel.
        const testfiles::Outcome rendered =
            Run("pdftoppm -gray -r 50 -singlefile -f " + std::to_string(page) + " -l " +
                std::to_string(page) + " " + testfiles::ShellQuote(pdf.string()) + " " +
                testfiles::ShellQuote(image.string()));
        EXPECT_EQ(rendered.status, 0) << rendered.err;
        std::istringstream pgm(testfiles::ReadFile(image.string() + ".pgm"));
        std::string magic;
        int maxValue = 0;
        Ink ink;
        // The P5 header is the magic, width, height and maximum value. Exactly one whitespace byte
        // follows before the pixels, and get() consumes it.
        pgm >> magic >> ink.width >> ink.height >> maxValue;
        pgm.get();
        EXPECT_EQ(magic, "P5");
        std::string pixels(static_cast<std::size_t>(ink.width) * ink.height, '\0');
        pgm.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
        for (int y = 0; y < ink.height; ++y)
            for (int x = 0; x < ink.width; ++x)
                if (static_cast<unsigned char>(
                        pixels[static_cast<std::size_t>(y) * ink.width + x]) < 128) {
                    // left starts at -1, so the first dark pixel sets it and later ones can only
                    // lower it. Both stay -1 on a blank page.
                    ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                }
        return ink;
    }

    fs::path dir_;
    fs::path previousDir_;
    engine::EmbeddedServerRegistry engines_;
    // sessionDialogs_ serve the session and dialogs_ serve the window.
    fake::ScriptedDialogs sessionDialogs_;
    fake::ScriptedDialogs dialogs_;
    fake::ScriptedOpener desktop_;
    // The window host gets the window's dialogs and the fake desktop opener, which records the
    // files handed to it instead of opening them.
    std::unique_ptr<engine::EngineWindowHost> host_ =
        std::make_unique<engine::EngineWindowHost>(dialogs_, desktop_);
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The sample's 45 columns do not fit an A4 page at a readable size: they go on across,
// every page repeating the line names and the titles, numbered per sheet.
TEST_F(ResultOutput, TheSampleIsPrintedReadablyItsColumnsGoingOnAcrossPages) {
    SampleResult();
    // The name is queued without an extension. The export adds ".pdf", so the file is итог.pdf.
    dialogs_.QueueFile((dir_ / "итог").string());
    Window().ExportPdfAction()->trigger();
    // The export shows one save dialog: it asks before replacing, proposes "Книга1.pdf", and
    // filters for PDF only.
    EXPECT_EQ(dialogs_.History(), (std::vector<Shown>{{Shown::SaveDialogAskingToReplace,
                                                       "Книга1.pdf",
                                                       {},
                                                       platform::MsgIcon::None,
                                                       "Документ PDF|*.pdf"}}));
    const fs::path pdf = dir_ / "итог.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    const PdfFacts facts = Inspect(pdf);
    EXPECT_GT(facts.width, facts.height) << "landscape";
    EXPECT_NEAR(facts.width, 841.9, 1) << "A4";

    const std::vector<PrintedPage> pages = Pages(pdf);
    std::vector<std::string> sheets;
    for (const PrintedPage& page : pages)
        sheets.push_back(Has(page.text, "DLU") ? "DLU" : "TGRP");
    const auto tgrp = std::count(sheets.begin(), sheets.end(), "TGRP");
    ASSERT_GE(tgrp, 2) << "TGRP is wider than a page";
    ASSERT_GE(pages.size() - tgrp, 2u) << "so is DLU";
    ASSERT_EQ(sheets.front(), "TGRP");
    ASSERT_EQ(sheets.back(), "DLU");
    // A line name of column B, read on the first page, stands on every page of its sheet.
    std::smatch line;
    ASSERT_TRUE(std::regex_search(pages[0].text, line, std::regex(R"(\b\d+-\d+-\d+\b)")));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1) + ":\n" + pages[i].text);
        const bool first = sheets[i] == "TGRP";
        // Pages are numbered per sheet. With 3 TGRP pages out of 5, the page at index 3 is DLU's
        // "стр. 1 из 2".
        EXPECT_EQ(pages[i].number,
                  first ? static_cast<int>(i) + 1 : static_cast<int>(i - tgrp) + 1);
        EXPECT_EQ(pages[i].of, first ? tgrp : static_cast<long>(pages.size()) - tgrp);
        for (const char* part : {"Направление", "LTG", "Отчёт: report.txt", "Журнал: journal.xls"})
            EXPECT_TRUE(Has(pages[i].text, part)) << part;
        if (first) {
            EXPECT_TRUE(Has(pages[i].text, line.str())) << line.str();
        }
    }
    // The groups run left to right across TGRP's pages: AIS on the first page, SLIP and VALUE on
    // its last. DAIS opens DLU's first page.
    EXPECT_TRUE(Has(pages[0].text, "AIS"));
    EXPECT_FALSE(Has(pages[0].text, "SLIP")) << "the last group is on a later page";
    EXPECT_TRUE(Has(pages[tgrp - 1].text, "SLIP"));
    EXPECT_TRUE(Has(pages[tgrp - 1].text, "VALUE"));
    EXPECT_TRUE(Has(pages[tgrp].text, "DAIS"));
    EXPECT_TRUE(Has(pages[0].text, "Таблица составлена " +
                                       QDate::currentDate().toString("dd.MM.yyyy").toStdString()));

    // The column titles, the smallest text (8 pt), print at 7 pt or more: measured against
    // the header's sheet name, 9 pt in the same bold face.
    const auto words = WordHeights(pdf, 1);
    double name = 0;
    double smallest = 1e9;
    // Heights are taken from poppler's word boxes on page 1. "TGRP" is the 9 pt reference, and the
    // smallest "MS" stands for the 8 pt titles.
    for (const auto& [word, height] : words) {
        if (word == "TGRP")
            name = height;
        if (word == "MS")
            smallest = std::min(smallest, height);
    }
    ASSERT_GT(name, 0);
    ASSERT_LT(smallest, 1e9);
    // The measured height is scaled to points. If TGRP is 12 high and MS is 10, then 9 × 10 / 12 =
    // 7.5 pt, which passes the 7 pt floor less its 0.05 tolerance.
    EXPECT_GE(9 * smallest / name, 7 - 0.05);

    // Each page's table stays within the margins.
    for (int page = 1; page <= static_cast<int>(pages.size()); ++page) {
        SCOPED_TRACE(page);
        const Ink ink = InkOf(pdf, page);
        ASSERT_GT(ink.width, ink.height);
        // A 10 mm margin at 50 dpi: an A4 page across is about 585 pixels, so the margin is about
        // 585 × 10 / 297 ≈ 19.7 pixels, with 2 pixels of slack.
        const double margin = ink.width * 10.0 / 297.0;
        EXPECT_GE(ink.left, margin - 2);
        EXPECT_LE(ink.right, ink.width - margin + 2);
    }
}

// The printout's titles break where LibreOffice breaks them when it prints the saved
// table (its PDF of the sample, read by pdftotext, gave these pieces), and the printout
// carries its font: Liberation Sans, embedded, as the window draws it.
TEST_F(ResultOutput, TitlesPrintAsASpreadsheetApplicationPrintsTheSavedTable) {
    SampleResult();
    dialogs_.QueueFile((dir_ / "titles.pdf").string());
    // ExportPdf is called directly with the shown book, and its bool says whether the file was
    // written.
    ASSERT_TRUE(Window().ExportPdf(Window().ShownBook()));
    const fs::path pdf = dir_ / "titles.pdf";
    std::set<std::string> words;
    for (int page = 1; page <= Inspect(pdf).pages; ++page)
        for (const WordBox& box : WordBoxes(pdf, page))
            words.insert(box.word);
    // These are the pieces poppler reads from titles broken inside a word. The list below holds
    // breaks made at other places, which must not occur.
    for (const char* piece : {"12-50", "MS",     "50-100", "100-",   "2000MS", ">2000", "SECON",
                              "DS",    "MINUTE", "S",      "BLOCKI", "NG",     "RELEA", "SE",
                              "COUNT", "ER",     "VALUE",  "CAPCTL", "HDB3-5", "INC",   "LOSS"})
        EXPECT_TRUE(words.count(piece)) << piece;
    for (const char* other : {"MINUT", "ES", "BLOCK", "ING", "RELEAS", "COUNTE", "SECOND"})
        EXPECT_FALSE(words.count(other)) << other;

    const testfiles::Outcome fonts = Run("pdffonts " + testfiles::ShellQuote(pdf.string()));
    ASSERT_EQ(fonts.status, 0) << fonts.err;
    std::istringstream lines(fonts.out);
    int listed = 0;
    for (std::string line; std::getline(lines, line);) {
        // The header row and the dashed rule below it are not fonts.
        if (line.starts_with("name") || line.starts_with("---"))
            continue;
        ++listed;
        // name, type (one or two words), encoding, then emb sub uni and the object's number
        // and generation.
        std::istringstream fields(line);
        std::vector<std::string> field;
        for (std::string word; fields >> word;)
            field.push_back(word);
        ASSERT_GE(field.size(), 7u) << line;
        EXPECT_TRUE(field[0].find("LiberationSans") != std::string::npos) << line;
        // The last five fields are emb, sub, uni, the object number and the generation, so the
        // fifth from the end is emb.
        EXPECT_EQ(field[field.size() - 5], "yes") << "embedded: " << line;
    }
    EXPECT_GT(listed, 0) << fonts.out;
}

// A table narrow enough for the page is shrunk to its width only down to a readable size,
// and then prints on one page across.
TEST_F(ResultOutput, ATableThatFitsTakesOnePageAcross) {
    {
        Excel_Class session(Environment());
        session.Connect();
        session.ParseReport(std::string(PELVAR_SAMPLES) + "/report.txt");
        session.FreezeTitles("C3");
        session.MatchJournal(std::string(PELVAR_SAMPLES) + "/journal.xls");
        session.CloseJournalBook();
        // Only the first 8 counters are selected; the rest stay false.
        std::array<bool, kCounterCount> shown{};
        for (int n = 0; n < 8; ++n)
            shown[n] = true;
        session.WriteTable([&] { return SelectionOf(shown); });
    }
    ShowResult();
    dialogs_.QueueFile((dir_ / "узкая.pdf").string());
    ASSERT_TRUE(Window().ExportPdf(Window().ShownBook()));
    const std::vector<PrintedPage> pages = Pages(dir_ / "узкая.pdf");
    // One page for each sheet, each numbered as page 1 of 1.
    ASSERT_EQ(pages.size(), 2u) << "one page for each sheet";
    EXPECT_TRUE(Has(pages[0].text, "TGRP"));
    EXPECT_TRUE(Has(pages[0].text, "стр. 1 из 1"));
    EXPECT_TRUE(Has(pages[1].text, "DLU"));
    EXPECT_TRUE(Has(pages[1].text, "стр. 1 из 1"));
}

// A comparison says what it compares above every page.
TEST_F(ResultOutput, AComparisonsPrintoutSaysItIsOne) {
    const fs::path older = dir_ / "март.txt";
    const fs::path newer = dir_ / "апрель.txt";
    // Two copies of one sample under different names, so the only difference the printout can show
    // is the names in its header.
    fs::copy_file(std::string(PELVAR_SAMPLES) + "/report.txt", older);
    fs::copy_file(std::string(PELVAR_SAMPLES) + "/report.txt", newer);
    {
        Excel_Class session(Environment());
        session.ConnectComparison();
        session.CompareReports(older.string(), newer.string(),
                               std::string(PELVAR_SAMPLES) + "/journal.xls",
                               [] { return TableSelection::All(); });
    }
    ShowResult();
    dialogs_.QueueFile((dir_ / "сравнение.pdf").string());
    ASSERT_TRUE(Window().ExportPdf(Window().ShownBook()));
    const std::vector<PrintedPage> pages = Pages(dir_ / "сравнение.pdf");
    ASSERT_FALSE(pages.empty());
    for (const PrintedPage& page : pages) {
        EXPECT_TRUE(Has(page.text, "Сравнение: март.txt → апрель.txt")) << page.text;
        EXPECT_TRUE(Has(page.text, "Журнал: journal.xls")) << page.text;
    }
}

// Qt's print preview shows the same pages as the PDF.
TEST_F(ResultOutput, ThePreviewShowsThePagesThatWouldPrint) {
    SampleResult();
    dialogs_.QueueFile((dir_ / "итог.pdf").string());
    ASSERT_TRUE(Window().ExportPdf(Window().ShownBook()));
    const int printed = Inspect(dir_ / "итог.pdf").pages;
    int previewed = -1;
    QString title;
    // The zero timer fires inside the preview's modal loop. It reads the page count and rejects
    // the dialog so trigger returns. Without a preview dialog, previewed stays -1 and the
    // comparison below fails.
    QTimer::singleShot(0, qApp, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        if (auto* widget = dialog->findChild<QPrintPreviewWidget*>())
            previewed = widget->pageCount();
        dialog->reject();
    });
    ASSERT_TRUE(Window().PreviewAction()->isEnabled());
    EXPECT_EQ(Window().PreviewAction()->text(), "Предварительный просмотр…");
    Window().PreviewAction()->trigger();
    EXPECT_EQ(previewed, printed);
    EXPECT_EQ(title, "Предварительный просмотр");
}

TEST_F(ResultOutput, TheTitleRowsRepeatOnEveryPageOfALongTable) {
    LongResult(200);
    dialogs_.QueueFile((dir_ / "long.pdf").string());
    ASSERT_TRUE(Window().ExportPdf(Window().ShownBook()));
    const fs::path pdf = dir_ / "long.pdf";
    const std::vector<PrintedPage> pages = Pages(pdf);
    ASSERT_GE(pages.size(), 3u) << "200 rows and the DLU sheet's titles";
    const std::string& first = pages[0].text;
    const std::string& second = pages[1].text;
    const int tgrp = pages[0].of;
    // 200 rows need more than one page down, and the 45 columns need more than one page across, so
    // TGRP takes at least 4 pages.
    ASSERT_GE(tgrp, 4) << "200 rows down, 45 columns across";
    // The spaces around the name keep " 1-1-2 " from matching inside "11-1-2" or "21-1-2".
    EXPECT_TRUE(Has(first, " 1-1-2 ")) << first;
    EXPECT_TRUE(Has(first, "стр. 1 из " + std::to_string(tgrp)));
    for (const std::string& part :
         {std::string("TGRP"), std::string("Направление"), std::string("LTG"),
          std::string("12-50 MS"), std::string("AIS"), "стр. 2 из " + std::to_string(tgrp)})
        EXPECT_TRUE(Has(second, part)) << part << " not on page 2:\n" << second;
    // Page 2 goes on down where page 1 stopped: pages run down, then across.
    int lastOnFirst = 0;
    // The last line name found on page 1 marks where page 2 must pick up: the next name on, with
    // none repeated.
    for (int n = 1; n <= 200; ++n)
        if (Has(first, " " + std::to_string(n) + "-1-2 "))
            lastOnFirst = n;
    ASSERT_GT(lastOnFirst, 10);
    EXPECT_FALSE(Has(second, " " + std::to_string(lastOnFirst) + "-1-2 "));
    EXPECT_TRUE(Has(second, " " + std::to_string(lastOnFirst + 1) + "-1-2 ")) << second;
    EXPECT_FALSE(Has(second, " 1-1-2 ")) << "the first line is no title:\n" << second;
    // The sheet's last page holds its last line and its last column.
    EXPECT_TRUE(Has(pages[tgrp - 1].text, " 200-1-2 ")) << pages[tgrp - 1].text;
    EXPECT_TRUE(Has(pages[tgrp - 1].text, "SLIP")) << pages[tgrp - 1].text;
    EXPECT_TRUE(Has(pages.back().text, "DLU"));
}

// The directions of tests/fixtures/long_names.xls, rows 3 to 7 of "TGRP". The fourth is
// longer than the direction column may grow.
const std::vector<std::string> kLongNames = {
    "Направление 302", "Москва-Центр АМТС-2", "Тула",
    "Санкт-Петербург, междугородная станция № 3, резервный пучок",
    "Нижегородская АМТС-ЦЕНТРАЛЬНАЯ"};

// Splits on any whitespace, so a name broken over printed lines is still compared word by word.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Every direction prints whole: in one line where the column's limit allows, else in lines
// broken between words, and always inside its own cell, clear of the rows around it.
TEST_F(ResultOutput, LongDirectionsPrintWholeWithinTheirRows) {
    LongResult(5, "long_names.xls");
    dialogs_.QueueFile((dir_ / "names.pdf").string());
    ASSERT_TRUE(Window().ExportPdf(Window().ShownBook()));
    const fs::path pdf = dir_ / "names.pdf";
    const std::string text = PageText(pdf, 1);
    // Names 0, 1 and 4 must keep their words together on one text line. Name 3 is longer than the
    // column may grow, so it is only checked word by word below.
    for (const std::size_t i : {0u, 1u, 4u})
        EXPECT_TRUE(Has(text, kLongNames[i])) << kLongNames[i] << " not in one line:\n" << text;

    const std::vector<WordBox> boxes = WordBoxes(pdf, 1);
    // If the line name is missing, the test records a failure and returns an empty box so the loop
    // can go on.
    const auto ltgOf = [&](int n) {
        const auto at = std::find_if(boxes.begin(), boxes.end(), [&](const WordBox& b) {
            return b.word == std::to_string(n) + "-1-2";
        });
        EXPECT_NE(at, boxes.end()) << n;
        return at == boxes.end() ? WordBox{} : *at;
    };
    for (int n = 1; n <= 5; ++n) {
        const std::string& name = kLongNames[static_cast<std::size_t>(n - 1)];
        SCOPED_TRACE(name);
        const WordBox ltg = ltgOf(n);
        for (const std::string& word : Words(name)) {
            // The printing of this word nearest the row's own line name.
            const WordBox* nearest = nullptr;
            // A word such as "Направление" also prints in the title row. The occurrence whose
            // vertical middle is nearest the row's own line name is taken as the cell's.
            for (const WordBox& b : boxes)
                if (b.word == word && (!nearest || std::abs(b.Middle() - ltg.Middle()) <
                                                       std::abs(nearest->Middle() - ltg.Middle())))
                    nearest = &b;
            ASSERT_NE(nearest, nullptr) << word << " is not printed whole";
            // Column B holds the line name, so every word of the direction must end left of it.
            EXPECT_LT(nearest->right, ltg.left) << word << " runs into column B";
            if (n > 1) {
                EXPECT_GT(nearest->top, ltgOf(n - 1).bottom) << word << " reaches the row above";
            }
            if (n < 5) {
                EXPECT_LT(nearest->bottom, ltgOf(n + 1).top) << word << " reaches the row below";
            }
        }
    }
}

// On the screen at 100 %, every direction shows whole in its cell as it is made.
TEST_F(ResultOutput, LongDirectionsShowWholeInTheWindow) {
    LongResult(5, "long_names.xls");
    // Selects the TGRP tab and lets the view update before the cells are measured.
    engine::SheetView& view = *Window().Sheets();
    view.SheetTabs()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(view.SheetTabs()->tabText(0), "TGRP");
    ASSERT_EQ(view.Zoom(), 100);
    // With two frozen columns, column A is drawn in the left pane, which is where visualRect is
    // asked.
    ASSERT_EQ(view.FrozenColumns(), 2);
    // Model rows 2 to 6 are sheet rows 3 to 7, and column 0 is A.
    for (int row = 2; row < 7; ++row) {
        const engine::CellLook look = view.Model()->Look(row, 0);
        SCOPED_TRACE(look.text.toStdString());
        ASSERT_EQ(look.text.toStdString(), kLongNames[static_cast<std::size_t>(row - 2)]);
        const QRect cell = view.LeftPane()->visualRect(view.Model()->index(row, 0));
        EXPECT_TRUE(engine::CellTextFits(cell, look)) << cell.width() << "x" << cell.height();
    }
}

// An "err" names the report's line that did not convert and shows its text: as the
// tooltip and, once the cell is current, in the status bar; the saved file holds only "err".
TEST_F(ResultOutput, AnErrSaysWhichLineOfTheReportItCameFrom) {
    std::vector<std::string> lines = fake::ReportBlock::Tgrp(12, 3, 5, 0).lines;
    lines[7] = "    LTG=1O-1,PDCLNK=5;";
    std::vector<std::string> second = fake::ReportBlock::Tgrp(7, 1, 2, 100).lines;
    // Block line 14, the second "SYN" counter misprinted; report line 42 + 14.
    second[14] = "                     4         4x5            6         7";
    lines.insert(lines.end(), second.begin(), second.end());
    const fs::path report = dir_ / "misprint.txt";
    std::ofstream(report, std::ios::binary) << fake::JoinLines(lines);
    MakeResult(report.string(), std::string(PELVAR_FIXTURES) + "/job_journal.xls");

    engine::SheetView& view = *Window().Sheets();
    view.SheetTabs()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(view.SheetTabs()->tabText(0), "TGRP");
    // The helper sends a tooltip help event to the cell's centre and reads the tooltip. It then
    // hides it and waits until it is gone, so the next hover cannot read a stale one.
    const auto hover = [&](engine::SheetPane* pane, int row, int column) {
        const QRect cell = pane->visualRect(view.Model()->index(row, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        pane->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(pane->viewport(), &help);
        const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
        // A tooltip goes a moment after it is told to.
        QToolTip::hideText();
        EXPECT_TRUE(testwait::WaitFor([] { return !QToolTip::isVisible(); }));
        return shown.toStdString();
    };
    const std::string ltgLine = "строка 8 отчета: \"LTG=1O-1,PDCLNK=5;\"";
    // The line without the blanks around it.
    const std::string synLine = "строка 56 отчета: \"4         4x5            6         7\"";
    EXPECT_EQ(hover(view.LeftPane(), 2, 0), ltgLine) << "A3, the direction of the line";
    EXPECT_EQ(hover(view.LeftPane(), 2, 1), ltgLine) << "B3";
    EXPECT_EQ(hover(view.MainPane(), 2, 2), ltgLine) << "C3, a counter of it";
    EXPECT_EQ(hover(view.MainPane(), 3, 8), synLine) << "I4, the second SYN counter";
    EXPECT_EQ(hover(view.MainPane(), 3, 2), "") << "C4 reads 100";

    engine::SheetPane* pane = view.MainPane();
    const QRect i4 = pane->visualRect(view.Model()->index(3, 8));
    // The click makes I4 current. Each arrow key then moves the current cell, and the status bar
    // follows. J3 lies in the LTG line's row and takes its note. M4 holds a plain number and shows
    // no note.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, i4.center());
    EXPECT_EQ(Window().CellStatus()->text().toStdString(), "I4  err — " + synLine);
    QTest::keyClick(pane, Qt::Key_Right);
    EXPECT_EQ(Window().CellStatus()->text().toStdString(), "J4  err — " + synLine);
    QTest::keyClick(pane, Qt::Key_Up);
    EXPECT_EQ(Window().CellStatus()->text().toStdString(), "J3  err — " + ltgLine);
    QTest::keyClick(pane, Qt::Key_Down);
    QTest::keyClick(pane, Qt::Key_Right);
    QTest::keyClick(pane, Qt::Key_Right);
    QTest::keyClick(pane, Qt::Key_Right);
    EXPECT_EQ(Window().CellStatus()->text().toStdString(), "M4  110");

    const fs::path saved = dir_ / "saved.xlsx";
    dialogs_.QueueFile(saved.string());
    Window().SaveAsAction()->trigger();
    // In the saved workbook the faulty cells hold only the string "err".
    const auto facts = testfiles::ReadBack(saved);
    EXPECT_EQ(facts.at("TGRP!B3.value"), "s:err");
    EXPECT_EQ(facts.at("TGRP!I4.value"), "s:err");
    const testfiles::Outcome listing = Run("unzip -l " + testfiles::ShellQuote(saved.string()));
    // No comments part in the zip listing, and no note text in any unpacked part.
    EXPECT_FALSE(Has(listing.out, "comment")) << listing.out;
    const testfiles::Outcome parts = Run("unzip -p " + testfiles::ShellQuote(saved.string()));
    // This check proves unzip -p produced output, so the absence check after it means something.
    ASSERT_TRUE(Has(parts.out, "TGRP")) << "the parts unpacked";
    EXPECT_FALSE(Has(parts.out, "строка 8")) << "no note in the file";
}

TEST_F(ResultOutput, PrintingGoesThroughThePrintDialogAndItsPageRange) {
    SampleResult();
    const fs::path pdf = dir_ / "printed.pdf";
    bool landscapeOffered = false;
    Window().SetPrintDialog([&](QPrinter& printer, QWidget*) {
        landscapeOffered = printer.pageLayout().orientation() == QPageLayout::Landscape;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 2);
        return true;
    });
    Window().PrintAction()->trigger();
    EXPECT_TRUE(landscapeOffered);
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(Inspect(pdf).pages, 1);
    const std::string text = PageText(pdf, 1);
    EXPECT_TRUE(Has(text, "TGRP")) << text;
    // Page 2 of the whole printout is TGRP's second page.
    EXPECT_TRUE(Has(text, "стр. 2 из ")) << text;

    // A cancelled dialog prints nothing.
    fs::remove(pdf);
    // Returning false plays a cancelled dialog: no file, and no box either.
    Window().SetPrintDialog([](QPrinter&, QWidget*) { return false; });
    Window().PrintAction()->trigger();
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_TRUE(dialogs_.History().empty());
}

TEST_F(ResultOutput, APdfThatCannotBeWrittenSaysWhyInRussian) {
    SampleResult();
    // A regular file named afile stands where the folder should be, so writing afile/итог.pdf must
    // fail.
    testfiles::WriteFile(dir_ / "afile", "x");
    dialogs_.QueueFile((dir_ / "afile" / "итог.pdf").string());
    EXPECT_FALSE(Window().ExportPdf(Window().ShownBook()));
    const std::vector<Shown> shown = dialogs_.History();
    // First the save dialog is recorded, then the error box with the reason in Russian.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].kind, Shown::Message);
    EXPECT_EQ(shown[1].icon, platform::MsgIcon::Error);
    EXPECT_TRUE(Has(shown[1].text, "afile/итог.pdf\": часть пути не является папкой"))
        << shown[1].text;
}

// The copy handed to the desktop is a whole workbook that another reader reads, and the
// book in the window stays unsaved.
TEST_F(ResultOutput, OpeningInTheSpreadsheetApplicationHandsOverACompleteCopy) {
    const auto book = SampleResult();
    std::map<std::string, std::string> facts;
    // The copy is read while the opener has it, because the test removes its folder afterwards.
    desktop_.onOpen = [&](const std::string& path) { facts = testfiles::ReadBack(path); };
    Window().OpenInAppAction()->trigger();
    ASSERT_EQ(desktop_.opened.size(), 1u);
    const fs::path copy = desktop_.opened[0];
    EXPECT_EQ(copy.filename(), "Книга1.xlsx");
    // The copy sits in a folder of its own directly under the temporary directory.
    EXPECT_EQ(copy.parent_path().parent_path(), fs::temp_directory_path());
    EXPECT_EQ(facts["sheets"], "TGRP|DLU|Лист3");
    EXPECT_EQ(facts["TGRP!A1.value"], "s:Направление");
    EXPECT_EQ(facts["TGRP!freeze"], "C3");
    EXPECT_EQ(facts["DLU!C1.value"], "s:AIS");
    EXPECT_TRUE(dialogs_.History().empty());
    // The engine's book stays modified and without a path, so handing over the copy did not save
    // it.
    EXPECT_TRUE(engines_.Running()->Read(
        [&](const engine::Application&) { return book->Modified() && book->Path().empty(); }));
    fs::remove_all(copy.parent_path());

    // Each time a folder of its own: the application may still hold the first copy.
    desktop_.hasApplication = false;
    desktop_.onOpen = {};
    Window().OpenInAppAction()->trigger();
    ASSERT_EQ(desktop_.opened.size(), 2u);
    EXPECT_NE(fs::path(desktop_.opened[1]).parent_path(), copy.parent_path());
    EXPECT_FALSE(fs::exists(fs::path(desktop_.opened[1]).parent_path())) << "a useless copy stayed";
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_TRUE(Has(dialogs_.Messages()[0], "Не найдено приложение для файлов .xlsx"));
    EXPECT_TRUE(Has(dialogs_.Messages()[0], "«Сохранить как…»"));
}

} // namespace
