/*
 * Runs pelvar-batch table once for each entry of kCases, in a temporary folder of its own, on the
 * report, journal and output path that the entry builds. Work writes those inputs: reports come
 * from fake::ReportBlock blocks and journals from a Python helper. Helper files go to a sibling
 * scratch folder so they stay out of the comparison. The test snapshots the work folder, runs the
 * command under a time limit and checks the exit status, the start of stdout or a part of stderr,
 * and on success the TGRP cells read back by cell_texts.py. It then checks that the folder holds
 * exactly what it held before, plus the new output after a successful run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/report_builder.h"
#include "tests/support/test_files.h"

// pelvar-batch fed what a careless or hostile user might give it. Whatever the input, the
// run ends with a clear error or a correct table, never a crash or a hang, and it leaves
// no half-written file behind and loses none: the inputs stay as they were, a failed run
// leaves no output and keeps an older one.
namespace {

using testfiles::ReadFile;
using testfiles::WriteFile;

namespace fs = std::filesystem;

// Both folders are reached from the fixtures folder that PELVAR_FIXTURES names.
const fs::path kSupport = fs::path(PELVAR_FIXTURES) / ".." / "support";
const fs::path kFuzzCorpus = fs::path(PELVAR_FIXTURES) / ".." / ".." / "fuzz" / "corpus";
const char* const kPython = "/usr/bin/python3";
// Every successful case expects stdout to start with this. Where a number follows, the cases bear
// it out as the journal's records less the report's: 13 names and no block give 13, one journal
// row against 13 blocks gives -12.
const std::string kShortfall = "В команднике не хватает ";

using testfiles::Outcome;
using testfiles::Shell;

// Every file under dir with its bytes; folders as empty entries.
std::map<std::string, std::optional<std::string>> Snapshot(const fs::path& dir) {
    // Keys are paths relative to dir, so one folder can be compared before and after the run; a
    // folder maps to nullopt, so a folder that appears or vanishes shows as well.
    std::map<std::string, std::optional<std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_regular_file())
            files[name] = ReadFile(entry.path());
        else
            files[name] = std::nullopt;
    }
    return files;
}

// Direction names that must reach the table as the very text they are. The journal
// holds them; the report has one block per name.
const std::vector<std::string> kNames = {
    "Тверь\tКлин",
    "две\nстроки",
    "возврат\rкаретки",
    "кавычки \"двойные\" и 'одинарные'",
    "<b>жирный</b>",
    "AT&T & Co &amp;",
    "]]> конец",
    "=SUM(A1:A2)",
    "=HYPERLINK(\"http://example.org\",\"x\")",
    "+79161234567",
    "-1",
    "@A1",
    "звонок\a, забой\b и ESC\x1b",
};

// Control characters that a file of the format cannot hold show as U+FFFD. A carriage
// return is kept in the file's own escape, which the spreadsheet application reads as one
// and openpyxl shows as it stands.
std::string Shown(const std::string& name) {
    std::string out;
    for (char c : name) {
        // Compared unsigned, so UTF-8 bytes of Cyrillic letters, all 0x80 or above, are never
        // taken for control characters; tab and newline pass through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "_x000D_";
        else if (u < 0x20 && c != '\t' && c != '\n')
            out += "\xEF\xBF\xBD";
        else
            out += c;
    }
    return out;
}

// As Python's json.dumps writes it without ASCII escapes.
std::string JsonString(const std::string& text) {
    // Used to write names.json for the journal helper and to build the text cell_texts.py prints
    // for a cell; the first name, for example, comes out with a backslash-t between Тверь and
    // Клин.
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Any other control character becomes backslash-u with four lowercase hex digits, ESC
            // giving 001b; every byte from 0x20 up, UTF-8 bytes included, is copied as it is.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// The work folder of one case and what the case needs in it.
class Work {
public:
    // dir_ is the case folder; the snapshot covers everything under it.
    explicit Work(const fs::path& dir) : dir_(dir) {}
    const fs::path& Dir() const { return dir_; }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

    // Missing parent folders are created, so a name like "отчёты за май/отчёт АТС №1.txt" lands in
    // a new subfolder; the full path is returned.
    fs::path Write(const std::string& name, const std::string& bytes) const {
        fs::create_directories((dir_ / name).parent_path());
        WriteFile(dir_ / name, bytes);
        return dir_ / name;
    }

    // A report with one block per (ltg1, ltg2, PDC link).
    fs::path Report(const std::string& name, const std::vector<std::array<int, 3>>& keys) const {
        // A block's seed is its position counted from 0, and the " END" line follows the last
        // block.
        std::vector<std::string> lines;
        int seed = 0;
        for (const auto& k : keys) {
            const auto block = fake::ReportBlock::Tgrp(k[0], k[1], k[2], seed++);
            lines.insert(lines.end(), block.lines.begin(), block.lines.end());
        }
        lines.push_back(" END");
        return Write(name, fake::JoinLines(lines));
    }
    // Gives one block per name with keys 1-0-1 through 1-0-13; DirectionNamesStayText expects name
    // k, counted from 0, in cell A(k+3).
    fs::path NamesReport(const std::string& name) const {
        std::vector<std::array<int, 3>> keys;
        for (int k = 1; k <= static_cast<int>(kNames.size()); ++k)
            keys.push_back({1, 0, k});
        return Report(name, keys);
    }

    // The journal of kNames, written by xlwt.
    fs::path NamesJournal(const std::string& name) const {
        std::string json = "[";
        for (const std::string& n : kNames)
            json += (json.size() > 1 ? "," : "") + JsonString(n);
        // names.json is kept in the scratch folder so it never counts as a file left in the case
        // folder.
        const fs::path list = scratch() / "names.json";
        WriteFile(list, json + "]");
        return MakeJournal(name, {"names", "", list.string()});
    }
    // JournalOf65536Rows shows this journal filling rows 3 through 65,536, with a record in each.
    fs::path FullJournal(const std::string& name) const { return MakeJournal(name, {"full", ""}); }

    // Folder for files that are not part of the case.
    fs::path scratch() const {
        // The sibling folder is "<dir>.scratch"; HostileInput::SetUp creates base/work.scratch for
        // Work(base/work).
        return dir_.parent_path() / (dir_.filename().string() + ".scratch");
    }

private:
    // args[1] is a placeholder that is replaced by the target path, so the helper gets its kind,
    // the target and any further arguments, each shell-quoted because paths hold spaces and
    // Cyrillic letters. If the helper fails, the test is marked failed but the path is still
    // returned.
    fs::path MakeJournal(const std::string& name, std::vector<std::string> args) const {
        const fs::path target = dir_ / name;
        fs::create_directories(target.parent_path());
        args[1] = target.string();
        std::string command =
            std::string(kPython) + " " +
            testfiles::ShellQuote((kSupport / "make_hostile_journal.py").string());
        for (const std::string& a : args)
            command += " " + testfiles::ShellQuote(a);
        const Outcome made = Shell(command, scratch());
        EXPECT_EQ(made.status, 0) << made.err;
        return target;
    }

    fs::path dir_;
};

// The three paths passed to pelvar-batch table, in this order.
struct Inputs {
    fs::path report;
    fs::path journal;
    fs::path output;
};

// name also names the test and its temporary folder, so each must be unique and made of letters
// and digits only.
struct HostileCase {
    const char* name;
    std::function<Inputs(const Work&)> make;
    int status;          // 0 table written, 1 refused
    std::string message; // success: the start of stdout; failure: a part of stderr
    // Further checks of a written table: the "TGRP" sheet's cells as ADDRESS -> type, text.
    std::function<void(const Inputs&,
                       const std::map<std::string, std::pair<std::string, std::string>>&)>
        check;
    // A report with text but no block: the table is written and standard error says why
    // it is empty.
    bool warnsOfNoBlocks = false;
};

// The same seed is used on every call, so every run gets the same bytes; each byte is the top
// eight bits of a 64-bit linear congruential step.
std::string Garbage(std::size_t size, bool withNul) {
    std::string bytes(size, '\0');
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (char& c : bytes) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        c = static_cast<char>(state >> 56);
        // Without NULs, a zero byte is turned into 0x01.
        if (!withNul && c == '\0')
            c = '\x01';
    }
    if (withNul)
        bytes[100] = '\0';
    return bytes;
}

using Cells = std::map<std::string, std::pair<std::string, std::string>>;

// Only the title rows: no record came out of the report.
void NoDataRows(const Inputs&, const Cells& cells) {
    for (const auto& [address, cell] : cells) {
        // The row is read from the first digit on, so A2 gives 2 and AB10 gives 10; any cell below
        // row 2 fails.
        const int row = std::stoi(address.substr(address.find_first_of("0123456789")));
        EXPECT_LE(row, 2) << address << " " << cell.second;
    }
}

// Blocks whose LTG line does not convert: error records, nothing else.
void OnlyErrorRows(const Inputs&, const Cells& cells) {
    int rows = 0;
    for (const auto& [address, cell] : cells) {
        // Requiring a digit after A leaves out columns such as AA.
        const bool columnA = address[0] == 'A' && std::isdigit(address[1]);
        if (columnA && address != "A1" && address != "A2") {
            ++rows;
            EXPECT_EQ(cell.second, "\"err\"") << address;
            const std::string b = "B" + address.substr(1);
            ASSERT_TRUE(cells.count(b)) << b;
            EXPECT_EQ(cells.at(b).second, "\"err\"") << b;
        }
    }
    // At least one row is needed so that an empty table does not pass.
    EXPECT_GT(rows, 0);
}

// A journal from tests/fixtures/journals under the given name.
std::function<Inputs(const Work&)> JournalFixture(const char* fixture, const char* name) {
    // The two pointers are captured by value, which holds here because kCases passes string
    // literals; the report is always the names report and the output is always table.xlsx.
    return [=](const Work& w) {
        fs::copy_file(fs::path(PELVAR_FIXTURES) / "journals" / fixture, w / name);
        return Inputs{w.NamesReport("report.txt"), w / name, w / "table.xlsx"};
    };
}

// A failure message often starts at the closing quote of the refused path, so the match does not
// depend on where the temporary folder lies.
const std::vector<HostileCase> kCases = {
    // Without a marker line, garbage holds no block.
    {"BinaryGarbageAsTheReport",
     [](const Work& w) {
         // 256 KiB of garbage with no NUL and no marker line: no block is found, so only the title
         // rows are written and stderr warns of it.
         return Inputs{w.Write("report.txt", Garbage(256 * 1024, false)),
                       w.NamesJournal("journal.xls"), w / "table.xlsx"};
     },
     0, kShortfall + std::to_string(kNames.size()) + "  кол-ва записей\n", NoDataRows, true},
    // A NUL reads as a blank: the garbage after it is read on, as garbage, up to a marker
    // line and beyond it.
    {"BinaryGarbageWithNuls",
     [](const Work& w) {
         // The OPTS6 line between the two halves lets blocks be found; OnlyErrorRows expects each
         // of them to be an error record.
         return Inputs{w.Write("report.txt", Garbage(128 * 1024, true) + "\r\nOPTS6\r\n" +
                                                 Garbage(128 * 1024, false)),
                       w.NamesJournal("journal.xls"), w / "table.xlsx"};
     },
     0, kShortfall, OnlyErrorRows},
    {"EmptyReport",
     [](const Work& w) {
         return Inputs{w.Write("report.txt", ""), w.NamesJournal("journal.xls"), w / "table.xlsx"};
     },
     0, kShortfall + std::to_string(kNames.size()) + "  кол-ва записей\n", NoDataRows, true},
    {"ReportOfOneTenMegabyteLine",
     [](const Work& w) {
         // 10 << 20 is 10,485,760 bytes of '7' with no line end.
         return Inputs{w.Write("report.txt", std::string(10 << 20, '7')),
                       w.NamesJournal("journal.xls"), w / "table.xlsx"};
     },
     0, kShortfall + std::to_string(kNames.size()) + "  кол-ва записей\n", NoDataRows, true},
    {"ReportThatIsAFolder",
     [](const Work& w) {
         fs::create_directories(w / "report.txt");
         return Inputs{w / "report.txt", w.NamesJournal("journal.xls"), w / "table.xlsx"};
     },
     1, "report.txt\" не найден или не является файлом", nullptr},
    {"JournalThatIsAFolder",
     [](const Work& w) {
         fs::create_directories(w / "journal.xls");
         return Inputs{w.NamesReport("report.txt"), w / "journal.xls", w / "table.xlsx"};
     },
     1, "journal.xls\" не найден или не является файлом", nullptr},
    {"XlsxRenamedXlsAsTheJournal",
     [](const Work& w) {
         // Opened for what it is, as the spreadsheet application does.
         const fs::path xlsx = w.scratch() / "book.xlsx";
         // Rows 1 and 2 stay empty so the record lands in row 3, the first row of the journal,
         // with key 1-0-1 like the first block of NamesReport; the table must show its direction
         // in A3.
         const Outcome made =
             Shell(std::string(kPython) +
                       " -c 'import openpyxl, sys; b = openpyxl.Workbook(); "
                       "b.active.append([]); b.active.append([]); "
                       "b.active.append([1, 0, 1, \"Тверь\"]); b.save(sys.argv[1])' " +
                       testfiles::ShellQuote(xlsx.string()),
                   w.scratch());
         EXPECT_EQ(made.status, 0) << made.err;
         fs::copy_file(xlsx, w / "journal.xls");
         return Inputs{w.NamesReport("report.txt"), w / "journal.xls", w / "table.xlsx"};
     },
     0, kShortfall + std::to_string(1 - static_cast<int>(kNames.size())) + "  кол-ва записей\n",
     [](const Inputs&, const Cells& cells) { EXPECT_EQ(cells.at("A3").second, "\"Тверь\""); }},
    {"TruncatedXlsAsTheJournal",
     [](const Work& w) {
         fs::copy_file(fs::path(PELVAR_FIXTURES) / "truncated.xls", w / "journal.xls");
         return Inputs{w.NamesReport("report.txt"), w / "journal.xls", w / "table.xlsx"};
     },
     1, "Не могу открыть файл: Файл \"", nullptr},
    {"XlsThatTripsTheXlsLibrary",
     [](const Work& w) {
         // An input taken from the fuzz corpus; the run must end in a refusal.
         fs::copy_file(kFuzzCorpus / "xls_open" / "freexl_reads_past_its_string_buffer.xls",
                       w / "journal.xls");
         return Inputs{w.NamesReport("report.txt"), w / "journal.xls", w / "table.xlsx"};
     },
     1, "journal.xls\": файл повреждён", nullptr},
    {"ZipBombAsTheJournal", JournalFixture("bomb_zip.xlsx", "journal.xlsx"), 1,
     "journal.xlsx\": файл повреждён (после распаковки больше 256 МБ)", nullptr},
    {"EntityExpansionBombAsTheJournal", JournalFixture("bomb_entities.xlsx", "journal.xlsx"), 1,
     "journal.xlsx\": файл повреждён (xl/workbook.xml: объявление типа документа)", nullptr},
    {"DeeplyNestedXmlAsTheJournal", JournalFixture("bomb_depth.ods", "journal.ods"), 1,
     "journal.ods\": файл повреждён (content.xml: вложенность глубже 256)", nullptr},
    {"JournalJustBelowTheCellLimit", JournalFixture("wide.ods", "journal.ods"), 0, kShortfall,
     nullptr},
    {"JournalOverTheCellLimit", JournalFixture("too_wide.ods", "journal.ods"), 1,
     "journal.ods\": файл повреждён (content.xml: книга слишком велика: больше 4000000 ячеек)",
     nullptr},
    {"JournalOverTheSheetLimit", JournalFixture("many_sheets.ods", "journal.ods"), 1,
     "journal.ods\": файл повреждён (content.xml: в книге больше 1024 листов)", nullptr},
    {"EncryptedWorkbookAsTheJournal", JournalFixture("encrypted.xls", "journal.xls"), 1,
     "journal.xls\": книга защищена паролем", nullptr},
    {"EncryptedXlsxAsTheJournal", JournalFixture("encrypted.xlsx", "journal.xlsx"), 1,
     "journal.xlsx\": книга защищена паролем", nullptr},
    {"JournalOf65536Rows",
     [](const Work& w) {
         // The journal's first row (row 3) and its last (row 65,536, i = 65,533).
         const int last = 65533;
         // last = 65533 gives 100 + 63 = 163, 2047 % 32 = 31 and 29, hence 163-31-29 in B4, while
         // 100-0-0 matches row 3; 65,534 journal rows less 2 records gives 65532.
         return Inputs{w.Report("report.txt",
                                {{100, 0, 0}, {100 + last / 1024, (last / 32) % 32, last % 32}}),
                       w.FullJournal("journal.xls"), w / "table.xlsx"};
     },
     0, kShortfall + "65532  кол-ва записей\n",
     [](const Inputs&, const Cells& cells) {
         EXPECT_EQ(cells.at("A3").second, "\"Строка 3\"");
         EXPECT_EQ(cells.at("A4").second, "\"Строка 65536\"");
         EXPECT_EQ(cells.at("B4").second, "\"163-31-29\"");
     }},
    {"PathsWithSpacesAndCyrillicLetters",
     [](const Work& w) {
         // The output folder exists beforehand; Write and MakeJournal create the folders for the
         // report and the journal.
         fs::create_directories(w / "итоги за май");
         return Inputs{w.NamesReport("отчёты за май/отчёт АТС №1.txt"),
                       w.NamesJournal("журналы/журнал кроссировок.xls"),
                       w / "итоги за май/таблица счётчиков.xlsx"};
     },
     0, kShortfall + "0  кол-ва записей\n",
     [](const Inputs&, const Cells& cells) {
         // The tab survives and reads as backslash-t in the JSON text.
         EXPECT_EQ(cells.at("A3").second, "\"Тверь\\tКлин\"");
     }},
    {"DirectionNamesStayText",
     [](const Work& w) {
         return Inputs{w.NamesReport("report.txt"), w.NamesJournal("journal.xls"),
                       w / "table.xlsx"};
     },
     0, kShortfall + "0  кол-ва записей\n",
     [](const Inputs&, const Cells& cells) {
         for (std::size_t k = 0; k < kNames.size(); ++k) {
             const std::string address = "A" + std::to_string(k + 3);
             ASSERT_TRUE(cells.count(address)) << address;
             // Each name must be a text cell holding its Shown form.
             EXPECT_EQ(cells.at(address).first, "s") << address << " " << kNames[k];
             EXPECT_EQ(cells.at(address).second, JsonString(Shown(kNames[k])))
                 << address << " " << kNames[k];
         }
         // No cell anywhere may be a formula, so =SUM and =HYPERLINK stay text.
         for (const auto& [address, cell] : cells)
             EXPECT_NE(cell.first, "f") << address << " is a formula: " << cell.second;
     }},
    {"OutputFolderThroughARegularFile",
     [](const Work& w) {
         const fs::path report = w.NamesReport("report.txt");
         // The output's folder would have to sit under a regular file, so it cannot be created and
         // the refusal names the path.
         return Inputs{report, w.NamesJournal("journal.xls"), report / "table.xlsx"};
     },
     1, "report.txt/table.xlsx\"", nullptr},
    {"OutputFolderUnderProc",
     [](const Work& w) {
         return Inputs{w.NamesReport("report.txt"), w.NamesJournal("journal.xls"),
                       "/proc/pelvar-no-such-folder/table.xlsx"};
     },
     1, "Не удалось сохранить книгу \"/proc/pelvar-no-such-folder/table.xlsx\"", nullptr},
    {"OutputThatIsAFolder",
     [](const Work& w) {
         // The output path is an existing folder that holds a file; the closing snapshot checks
         // that keep.txt is still there.
         w.Write("table.xlsx/keep.txt", "kept");
         return Inputs{w.NamesReport("report.txt"), w.NamesJournal("journal.xls"),
                       w / "table.xlsx"};
     },
     1, "Не удалось записать файл", nullptr},
};

// Lets gtest print a case by its name when it reports a parameter.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        // The process id and the case name keep folders apart across runs and cases; remove_all
        // clears what an earlier process with the same id left.
        base = fs::temp_directory_path() /
               ("pelvar_hostile_" + std::to_string(::getpid()) + "_" + GetParam().name);
        fs::remove_all(base);
        fs::create_directories(base / "work");
        fs::create_directories(base / "work.scratch");
    }
    void TearDown() override { fs::remove_all(base); }

    Cells ReadTable(const fs::path& output, const fs::path& scratch) const {
        // Each stdout line holds the address, a tab, the type (s for text, f for a formula),
        // another tab and the text in JSON.
        const Outcome run = Shell(std::string(kPython) + " " +
                                      testfiles::ShellQuote((kSupport / "cell_texts.py").string()) +
                                      " " + testfiles::ShellQuote(output.string()) + " TGRP",
                                  scratch);
        EXPECT_EQ(run.status, 0) << run.err;
        Cells cells;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            const auto first = line.find('\t');
            const auto second = line.find('\t', first + 1);
            cells[line.substr(0, first)] = {line.substr(first + 1, second - first - 1),
                                            line.substr(second + 1)};
        }
        return cells;
    }

    fs::path base;
};

TEST_P(HostileInput, ClearErrorOrCorrectTable) {
    const HostileCase& c = GetParam();
    const Work work(base / "work");
    // The inputs are built before the snapshot, so they are part of what must stay unchanged.
    const Inputs in = c.make(work);
    const auto before = Snapshot(work.Dir());

    // A run that hangs ends here as a failure, not as a stuck test. The case's history is its
    // own: a report another case kept is no duplicate here.
    const Outcome run =
        Shell("PELVAR_HISTORY=" + testfiles::ShellQuote((base / "h.sqlite").string()) +
                  " timeout 300 " + testfiles::ShellQuote(PELVAR_BATCH) + " table " +
                  testfiles::ShellQuote(in.report.string()) + " " +
                  testfiles::ShellQuote(in.journal.string()) + " " +
                  testfiles::ShellQuote(in.output.string()),
              work.scratch());
    ASSERT_EQ(run.status, c.status) << "stdout: " << run.out << "\nstderr: " << run.err;

    auto after = Snapshot(work.Dir());
    // The output's path relative to the work folder, so it can be erased from the later snapshot.
    const std::string output = in.output.lexically_relative(work.Dir()).string();
    if (c.status == 0) {
        EXPECT_TRUE(run.out.starts_with(c.message)) << run.out;
        if (c.warnsOfNoBlocks)
            EXPECT_EQ(run.err, "pelvar-batch: В отчете \"" + in.report.string() +
                                   "\" не найдено ни одного блока счетчиков. Таблица пуста.\n");
        else
            EXPECT_EQ(run.err, "");
        ASSERT_TRUE(fs::is_regular_file(in.output));
        const Cells cells = ReadTable(in.output, work.scratch());
        // "Направление" shows in the merged A1:A2.
        EXPECT_EQ(cells.at("A1").second, "\"Направление\"");
        if (c.check)
            c.check(in, cells);
        // The new table is the only entry allowed to appear.
        after.erase(output);
    } else {
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Inputs untouched, nothing half-written left over, an earlier output kept.
    for (const auto& [name, bytes] : before) {
        // Every earlier entry must remain with the same bytes, including a folder standing at the
        // output path.
        ASSERT_TRUE(after.count(name)) << name << " is gone";
        EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
    }
    // Any other new entry fails, such as a temporary file from an unfinished save.
    for (const auto& [name, bytes] : after)
        EXPECT_TRUE(before.count(name)) << name << " was left behind";
}

// Each test takes its case's name as its own.
INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
