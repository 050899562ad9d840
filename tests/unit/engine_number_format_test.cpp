// Which number formats show a date or a time, and how a date serial reads as text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "spreadsheet/engine/formats/number_format.h"

namespace {

using engine::DateKind;

struct FormatCase {
    const char* code;
    DateKind kind;
};

const FormatCase kFormats[] = {
    {"General", DateKind::None},
    {"0", DateKind::None},
    {"0\" ms\"", DateKind::None},        // quoted text, not seconds
    {"0\\ \"шт\"", DateKind::None},      // an escaped blank and quoted text
    {"0\\s", DateKind::None},            // an escaped letter
    {"#,##0_)", DateKind::None},         // padding as wide as ")"
    {"* #,##0", DateKind::None},         // a fill character
    {"[Red]0;[Blue]-0", DateKind::None}, // colours
    {"[$-419]0", DateKind::None},        // a locale
    {"[$-419]#,##0\" шт.\"", DateKind::None},
    {"[>=100]0;0.0", DateKind::None}, // a condition
    {"0.00E+00", DateKind::None},     // the exponent is no year
    {"# ?/?", DateKind::None},
    {"@", DateKind::None},
    {"0;-0;\"нет\";@\" дней\"", DateKind::None},
    {"0;[Red]dd.mm.yyyy", DateKind::None}, // only the first section counts
    {"yyyy-mm-dd", DateKind::Date},
    {"yyyy\\-mm\\-dd", DateKind::Date},
    {"DD.MM.YYYY", DateKind::Date},
    {"mmm-yy", DateKind::Date},
    {"mmmm", DateKind::Date}, // m alone is the month
    {"[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", DateKind::Date},
    {"[$-419]d mmmm yyyy", DateKind::Date},
    {"h:mm", DateKind::Time},
    {"hh:mm:ss", DateKind::Time},
    {"mm:ss", DateKind::Time}, // m beside s is the minute
    {"[h]:mm:ss", DateKind::Time},
    {"[mm]", DateKind::Time},
    {"h:mm AM/PM", DateKind::Time},
    {"[Red]hh:mm", DateKind::Time},
    {"m/d/yyyy h:mm", DateKind::DateTime},
    {"dd\\.mm\\.yyyy\\ hh:mm", DateKind::DateTime},
    {"yyyy-mm-dd\"T\"hh:mm:ss", DateKind::DateTime},
    {"[Red", DateKind::None}, // unclosed bracket
    {"\"unclosed", DateKind::None},
    {"", DateKind::None},
};

class NumberFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NumberFormat, ShowsADateOrTimeOnlyWhenItSaysSo) {
    EXPECT_EQ(engine::FormatKind(GetParam().code), GetParam().kind) << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(Codes, NumberFormat, ::testing::ValuesIn(kFormats));

TEST(BuiltInNumberFormat, DatesAndTimesByNumber) {
    const std::pair<int, DateKind> cases[] = {
        {0, DateKind::None},   {1, DateKind::None},  {9, DateKind::None},  {14, DateKind::Date},
        {17, DateKind::Date},  {18, DateKind::Time}, {21, DateKind::Time}, {22, DateKind::DateTime},
        {37, DateKind::None},  {45, DateKind::Time}, {47, DateKind::Time}, {49, DateKind::None},
        {164, DateKind::None},
    };
    for (const auto& [id, kind] : cases)
        EXPECT_EQ(engine::BuiltInFormatKind(id), kind) << id;
}

struct SerialCase {
    double serial;
    DateKind kind;
    bool from1904;
    std::optional<std::string> text;
};

const SerialCase kSerials[] = {
    {45366, DateKind::Date, false, "2024-03-15"},
    {45366.75, DateKind::Date, false, "2024-03-15"}, // the time is not shown
    {45366.4375, DateKind::DateTime, false, "2024-03-15 10:30:00"},
    {0.43767361111111, DateKind::Time, false, "10:30:15"},
    {1.5, DateKind::Time, false, "12:00:00"},                         // days are not shown
    {45366.999999, DateKind::DateTime, false, "2024-03-16 00:00:00"}, // to the nearest second
    {1, DateKind::Date, false, "1900-01-01"},
    {59, DateKind::Date, false, "1900-02-28"},
    {60, DateKind::Date, false, "1900-02-29"}, // counted by 1900 workbooks, never was
    {61, DateKind::Date, false, "1900-03-01"},
    {0, DateKind::Date, true, "1904-01-01"},
    {43904, DateKind::Date, true, "2024-03-15"},
    {2958465, DateKind::Date, false, "9999-12-31"},
    {2958466, DateKind::Date, false, std::nullopt},
    {-1, DateKind::Date, false, std::nullopt},
};

TEST(DateText, SerialsAsTheCellShowsThem) {
    for (const SerialCase& c : kSerials)
        EXPECT_EQ(engine::DateText(c.serial, c.kind, c.from1904), c.text)
            << c.serial << (c.from1904 ? " from 1904" : "");
}

// A date that a file writes out (.ods, a .xlsx cell of type d) becomes the serial that a
// 1900 workbook gives it and shows as itself again, on both sides of the 29 February 1900
// that such workbooks count.
TEST(DateText, DatesWrittenOutShowAsThemselves) {
    struct Case {
        int year;
        unsigned month, day;
        double serial;
        const char* text;
    };
    const Case cases[] = {
        {1899, 12, 31, 0, "1899-12-31"}, {1900, 1, 1, 1, "1900-01-01"},
        {1900, 1, 15, 15, "1900-01-15"}, {1900, 2, 28, 59, "1900-02-28"},
        {1900, 3, 1, 61, "1900-03-01"},  {2024, 3, 15, 45366, "2024-03-15"},
    };
    for (const Case& c : cases) {
        const double serial = engine::DateSerial1900(c.year, c.month, c.day);
        EXPECT_EQ(serial, c.serial) << c.text;
        EXPECT_EQ(engine::DateText(serial, DateKind::Date), c.text);
    }
}

} // namespace
