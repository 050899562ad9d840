/*
 * Tests how a session reads a link journal workbook through a recording automation server and
 * scripted dialogs. Rows are taken from sheet row 3 down to the first empty cell in column A.
 * Columns A to C are converted to integers and column D becomes the direction, and the rows are
 * appended to journalRows. Warnings describe filled rows left unread, an empty row 3 or a hidden
 * first sheet. A bad cell throws ConversionError naming file, row and column. Matching then gives
 * each counter record the direction of the earliest journal row with the same LTG pair and link.
 * SetUp gives every test a connected session and an emptied server log.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "readers/int_conversion.h"
#include "session/excel_class.h"
#include "tests/support/fake_journal.h"
#include "tests/support/recording_server.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using automation::Variant;
using fake::JournalFiles;

// The Cyrillic path checks that names pass unchanged into the server's Open call and into
// messages, which quote only the file name.
const std::string kJournal = "/data/связи/Журнал связей.xls";

// Cells built with N are numbers, string literals are text cells and {} is an empty cell, so a
// test can tell a number from digits stored as text.
Variant N(double v) {
    return Variant::Number(v);
}

class JournalTest : public testing::Test {
protected:
    void SetUp() override {
        // Connect comes before ClearLog so the log holds only what the test itself causes, and
        // Logged searches just that.
        session.Connect();
        server.ClearLog();
    }

    std::vector<Small_tApoint> Rows() const {
        // Copies the session's rows out through At so a whole read can be compared with one vector
        // by value.
        std::vector<Small_tApoint> rows;
        for (int i = 0; i < session.journalRows.Count(); ++i)
            rows.push_back(session.journalRows.At(i));
        return rows;
    }

    std::vector<tApoint> Records() const {
        std::vector<tApoint> records;
        for (int i = 0; i < session.counterRecords.Count(); ++i)
            records.push_back(session.counterRecords.At(i));
        return records;
    }

    bool Logged(const std::string& text) const {
        // A substring search over every logged call; it returns on the first hit.
        for (const std::string& line : server.Log())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    fake::RecordingServer server;
    fake::Registry registry{server, fake::Registry::Mode::Running};
    fake::ScriptedDialogs dialogs;
    // The journal files are kept by the same server the registry hands to the session, so
    // ReadJournal's Open finds them there.
    JournalFiles journals{server};
    // Declared last so the registry and dialogs it points to are built before it and destroyed
    // after it.
    Excel_Class session{SessionEnv{&registry, &dialogs, {}}};
};

TEST_F(JournalTest, ReadsRowsFromThreeUpToTheFirstEmptyColumnA) {
    // Rows start at sheet row 3, so the empty A cell of the fifth row given stops the reading at
    // sheet row 7 and the last row is never reached.
    journals.Add(kJournal, {
                               {N(12), N(3), N(1), "Москва"},
                               {"12", " 7", "$A", "  Тверь "},
                               {N(-5), "+4", "0x1F", {}, "column E is not read"},
                               {N(1), N(2), N(3), N(4.5)},
                               {{}, N(9), N(9), "A is empty"},
                               {N(5), N(5), N(5), "after the empty row"},
                           });
    session.ReadJournal(kJournal);

    // Text cells convert as the ints do: "12" to 12, leading blank " 7" to 7, "$A" to 10, "+4" to
    // 4, "0x1F" to 31; an empty D gives an empty direction, the number 4.5 in D becomes "4.5", and
    // the blanks around "Тверь" are kept.
    const std::vector<Small_tApoint> expected = {
        {"Москва", 12, 3, 1},
        {"  Тверь ", 12, 7, 10},
        {"", -5, 4, 31},
        {"4.5", 1, 2, 3},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(Logged("app.WorkBooks() call Open(\"" + kJournal + "\")"));
    // The reading stops at row 7 and leaves the journal open for the caller to close.
    EXPECT_FALSE(Logged("Cells(8, 1) get Value"));
    // Cells(7, 2) is column B of the empty row: only column A of that row is looked at.
    EXPECT_FALSE(Logged("Cells(7, 2) get Value"));
    // A successful read closes nothing and shows the user no dialog.
    EXPECT_TRUE(server.LogOf("Close").empty());
    EXPECT_TRUE(dialogs.History().empty());
}

TEST_F(JournalTest, EmptyRowThreeGivesNoRows) {
    // A3 is empty, so nothing is read although row 4 is filled.
    journals.Add(kJournal, {{{}, N(1), N(2), "ignored"}, {N(1), N(2), N(3), "ignored"}});
    session.ReadJournal(kJournal);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(JournalTest, RowsGoBehindThoseAlreadyThere) {
    // ReadJournal appends to journalRows; a row already there stays first.
    session.journalRows.Push({"раньше", 1, 1, 1});
    journals.Add(kJournal, {{N(2), N(2), N(2), "потом"}});
    session.ReadJournal(kJournal);
    const std::vector<Small_tApoint> expected = {{"раньше", 1, 1, 1}, {"потом", 2, 2, 2}};
    EXPECT_EQ(Rows(), expected);
}

TEST_F(JournalTest, JournalThatCannotBeOpenedReadsNothing) {
    // Opening fails, so the user gets one message whose first line is fixed and whose second comes
    // from the server.
    session.ReadJournal("/data/нет такого.xls");
    // The second line is what the server said.
    EXPECT_EQ(
        dialogs.Messages(),
        std::vector<std::string>{"Не могу открыть файл\nфайл не найден: /data/нет такого.xls"});
    EXPECT_TRUE(Rows().empty());
    // The reading went on in the workbook that stayed active.
    EXPECT_TRUE(Logged("app get WorkSheets(1)"));
}

// One sheet layout and the warning lines it should produce.
struct WarningCase {
    const char* name;
    std::vector<JournalFiles::Row> rows; // from row 3
    // Whether the first sheet is hidden before reading.
    bool hidden;
    std::vector<std::string> lines; // each after «В журнале "Журнал связей.xls" »
};

class JournalWarningTest : public JournalTest, public testing::WithParamInterface<WarningCase> {};

// The rows are read as ever, up to the first empty cell in column A; what the user should
// know of the rest comes as a warning.
TEST_P(JournalWarningTest, SaysWhatWasNotRead) {
    const WarningCase& c = GetParam();
    journals.Add(kJournal, c.rows);
    if (c.hidden)
        journals.Hide(kJournal);
    session.ReadJournal(kJournal);
    std::string expected;
    for (const std::string& line : c.lines)
        expected += (expected.empty() ? "" : "\n") + ("В журнале \"Журнал связей.xls\" " + line);
    EXPECT_EQ(session.JournalWarning(), expected);
    // With only the journal read, the session's overall Warnings holds the same text.
    EXPECT_EQ(session.Warnings(), expected);
}

// Row 5 is the first empty row after filled rows 3 and 4 in the cases that use this line.
const std::string kGapAfter5 = "после пустой строки 5 есть заполненные строки: они не прочитаны.";
const std::string kNoRow = "не прочитано ни одной строки: ячейка A3 пуста.";

// Any filled cell in columns A to D below the first empty row warns, even far down in D alone. A
// cell only in column E does not warn, and neither do cells B to D of the empty row itself. An
// empty A3 gives the no-row line and, if filled rows follow, the gap line for row 3 as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, JournalWarningTest,
    testing::Values(
        WarningCase{"AllRowsRead", {{N(1), N(1), N(1), "a"}, {N(2), N(2), N(2), "b"}}, false, {}},
        WarningCase{"RowsAfterAnEmptyRow",
                    {{N(1), N(1), N(1), "a"}, {N(2), N(2), N(2), "b"}, {}, {N(3), N(3), N(3), "c"}},
                    false,
                    {kGapAfter5}},
        WarningCase{
            "FarBelowInColumnDOnly",
            {{N(1), N(1), N(1), "a"}, {N(2), N(2), N(2), "b"}, {}, {}, {}, {{}, {}, {}, "d"}},
            false,
            {kGapAfter5}},
        WarningCase{"BesideTheJournalOnly",
                    {{N(1), N(1), N(1), "a"}, {N(2), N(2), N(2), "b"}, {}, {{}, {}, {}, {}, "e"}},
                    false,
                    {}},
        // Columns B to D of the empty row itself were not read either.
        WarningCase{"TheEmptyRowsOwnCells",
                    {{N(1), N(1), N(1), "a"}, {N(2), N(2), N(2), "b"}, {{}, N(3), N(3), "c"}},
                    false,
                    {}},
        WarningCase{"RowThreeEmptyRowsAfter",
                    {{}, {N(1), N(1), N(1), "a"}},
                    false,
                    {kNoRow, "после пустой строки 3 есть заполненные строки: они не прочитаны."}},
        WarningCase{"NothingAtAll", {}, false, {kNoRow}},
        WarningCase{"HiddenFirstSheet",
                    {{N(1), N(1), N(1), "a"}},
                    true,
                    {"прочитан первый лист \"Журнал\", хотя он скрыт."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalTest, JournalThatCannotBeOpenedWarnsOfNothing) {
    // A file that cannot be opened gives the message box only, with no journal warning.
    session.ReadJournal("/data/нет такого.xls");
    EXPECT_EQ(session.JournalWarning(), "");
}

struct BadCell {
    // Counted from 1: column 1 is A.
    int column;
    Variant value;
    std::string shown; // the text the message quotes
};

class JournalBadCellTest : public JournalTest, public testing::WithParamInterface<BadCell> {};

// The bad row is the third given, sheet row 5. The two rows above it stay in journalRows, and the
// row below is never looked at.
TEST_P(JournalBadCellTest, StopsWithAnErrorNamingFileRowColumnAndText) {
    const BadCell& c = GetParam();
    JournalFiles::Row bad = {N(1), N(2), N(3), "Казань"};
    // Only the cell under test is replaced in an otherwise valid row.
    bad[static_cast<std::size_t>(c.column - 1)] = c.value;
    journals.Add(kJournal, {{N(7), N(1), N(10), "Тверь"},
                            {N(8), N(1), N(11), "Омск"},
                            bad,
                            {N(9), N(1), N(12), "never read"}});
    // Column 1 gives 'A', 2 gives 'B', 3 gives 'C'.
    const std::string letter(1, static_cast<char>('A' + c.column - 1));
    try {
        session.ReadJournal(kJournal);
        ADD_FAILURE() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(std::string(e.what()), "Журнал \"Журнал связей.xls\", строка 5, столбец " +
                                             letter + ": \"" + c.shown +
                                             "\" не является целым числом");
    }
    const std::vector<Small_tApoint> before = {{"Тверь", 7, 1, 10}, {"Омск", 8, 1, 11}};
    EXPECT_EQ(Rows(), before);
    EXPECT_FALSE(Logged("Cells(6, 2)"));
}

// Rejected: a non-integral number, letters, a trailing blank (a leading one is accepted), an empty
// cell, and 3e10, which is beyond int and is quoted in full as 30000000000.
INSTANTIATE_TEST_SUITE_P(Cases, JournalBadCellTest,
                         testing::Values(BadCell{1, N(12.5), "12.5"}, BadCell{1, "abc", "abc"},
                                         BadCell{1, "12 ", "12 "}, BadCell{2, "12a", "12a"},
                                         BadCell{2, {}, ""}, BadCell{2, "x1g", "x1g"},
                                         BadCell{3, " 1 2", " 1 2"},
                                         BadCell{3, N(3e10), "30000000000"},
                                         BadCell{3, "Москва", "Москва"}));

// Counters show the record's ltg1, so a record in the wrong slot stands out: Record(7, 1, 10) has
// isDlu 1 and counters 700, 701 and on.
tApoint Record(int ltg1, int ltg2, int pdcLink, const std::string& direction = {}) {
    tApoint r;
    r.direction = direction;
    r.isDlu = ltg1 % 2;
    r.ltg1 = ltg1;
    r.ltg2 = ltg2;
    r.pdcLink = pdcLink;
    for (int i = 0; i < kCounterCount; ++i)
        r.counters[static_cast<std::size_t>(i)] = ltg1 * 100 + i;
    return r;
}

// SetError gives direction "err" and -1 in every number, so such a record has the key of a journal
// row of three -1 cells.
tApoint ErrorRecord() {
    tApoint r;
    r.SetError();
    return r;
}

tApoint WithDirection(tApoint r, const std::string& direction) {
    r.direction = direction;
    return r;
}

TEST_F(JournalTest, MatchingGivesEachRecordItsEarliestRowsDirection) {
    struct Case {
        const char* what;
        std::vector<JournalFiles::Row> journal;
        std::vector<tApoint> records;
        std::vector<std::string> directions; // expected, by record
    };
    // Records 0 and 6 share a key but differ in their old direction; record 4 is the error record.
    const std::vector<tApoint> records = {
        Record(7, 1, 10), Record(8, 2, 11, "старое"), Record(7, 1, 11),           Record(7, 3, 10),
        ErrorRecord(),    Record(7, 2, 10),           Record(7, 1, 10, "старое"),
    };
    const std::vector<JournalFiles::Row> journal = {
        {N(7), N(1), N(10), "Санкт-Петербург"},
        {N(7), N(1), N(10), "Нижний дубль"},
        {N(8), N(2), N(11), {}},
        {N(7), N(2), N(10), "Псков"},
    };
    auto withMinusOne = journal;
    withMinusOne.push_back({N(-1), N(-1), N(-1), "Любое"});
    // Record 7-1-10 takes the first of the two 7-1-10 rows, and record 8-2-11 matches a row with
    // empty D, so it loses "старое". Keys 7-1-11 and 7-3-10 match no row. The error record keeps
    // "err" even when a -1 row exists. An empty A3 reads no rows and leaves every direction as it
    // was.
    const Case cases[] = {
        {"journal without a -1 row",
         journal,
         records,
         {"Санкт-Петербург", "", "", "", "err", "Псков", "Санкт-Петербург"}},
        {"journal with a -1 row",
         withMinusOne,
         records,
         {"Санкт-Петербург", "", "", "", "err", "Псков", "Санкт-Петербург"}},
        {"-1 row ahead of the others",
         {{N(-1), N(-1), N(-1), "Любое"}, {N(7), N(1), N(10), "Тверь"}},
         {ErrorRecord(), Record(7, 1, 10)},
         {"err", "Тверь"}},
        {"empty row 3",
         {{{}, N(7), N(1), N(10)}, {N(7), N(1), N(10), "Тверь"}},
         records,
         {"", "старое", "", "", "err", "", "старое"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own server, registry and session, since a session appends journal
        // rows across reads.
        fake::RecordingServer caseServer;
        fake::Registry caseRegistry{caseServer, fake::Registry::Mode::Running};
        JournalFiles caseJournals{caseServer};
        caseJournals.Add(kJournal, c.journal);
        Excel_Class caseSession{SessionEnv{&caseRegistry, &dialogs, {}}};
        caseSession.Connect();
        for (const tApoint& r : c.records)
            caseSession.counterRecords.Push(r);

        caseSession.MatchJournal(kJournal);

        // Matching rewrites only directions: no record is added or dropped.
        ASSERT_EQ(caseSession.counterRecords.Count(), static_cast<int>(c.records.size()));
        for (std::size_t i = 0; i < c.records.size(); ++i)
            EXPECT_EQ(caseSession.counterRecords.At(static_cast<int>(i)),
                      WithDirection(c.records[i], c.directions[i]))
                << "record " << i;
    }
}

TEST_F(JournalTest, MatchingStopsAtABadCellAndChangesNoRecord) {
    // The second row's B cell is text that does not convert, so the read throws at sheet row 4.
    journals.Add(kJournal, {{N(7), N(1), N(10), "Тверь"}, {N(8), "восемь", N(11), "Омск"}});
    session.counterRecords.Push(Record(7, 1, 10));
    EXPECT_THROW(session.MatchJournal(kJournal), ConversionError);
    // Row 3 alone would match this record, yet it is unchanged: no direction is set once the read
    // fails.
    EXPECT_EQ(session.counterRecords.At(0), Record(7, 1, 10));
    // The row read before the failure stays in journalRows.
    EXPECT_EQ(session.journalRows.Count(), 1);
}

// Many records and rows with repeating lines: the result must be the one a search of the
// rows from the top for every record gives.
TEST_F(JournalTest, MatchingAgreesWithARowByRowSearch) {
    // A fixed seed gives the same data on every run.
    std::mt19937 random(20240601);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<JournalFiles::Row> journal;
    std::vector<Small_tApoint> rows;
    // 150 rows in small ranges that include -1, so many keys repeat and the earliest row must win.
    for (int j = 0; j < 150; ++j) {
        const Small_tApoint row{"направление " + std::to_string(j), pick(-1, 4), pick(-1, 3),
                                pick(-1, 3)};
        rows.push_back(row);
        journal.push_back({N(row.ltg1), N(row.ltg2), N(row.pdcLink), row.direction});
    }
    journals.Add(kJournal, journal);
    std::vector<tApoint> records;
    // About one record in ten is an error record; the others use wider ranges, so some find no
    // row.
    for (int i = 0; i < 400; ++i)
        records.push_back(pick(0, 9) == 0 ? ErrorRecord()
                                          : Record(pick(-1, 5), pick(-1, 4), pick(-1, 4)));
    for (const tApoint& r : records)
        session.counterRecords.Push(r);

    session.MatchJournal(kJournal);

    int matched = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        tApoint expected = records[i];
        for (const Small_tApoint& row : rows) {
            if (row.ltg1 == expected.ltg1 && row.ltg2 == expected.ltg2 &&
                row.pdcLink == expected.pdcLink) {
                // A matched record whose ltg1 is -1 is expected to keep "err" rather than take the
                // row's direction.
                expected.direction = expected.ltg1 == -1 ? "err" : row.direction;
                ++matched;
                break;
            }
        }
        EXPECT_EQ(session.counterRecords.At(static_cast<int>(i)), expected) << "record " << i;
    }
    // The data must exercise both outcomes.
    EXPECT_GT(matched, 0);
    EXPECT_LT(matched, static_cast<int>(records.size()));
}

} // namespace
