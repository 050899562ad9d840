/*
 * Checks that RecodeToCp1251 tells the encoding of a byte string and gives Windows-1251 bytes
 * back, or nullopt when the input is to be read as it stands. Utf16 builds UTF-16 inputs, and a
 * table of RecodeCase entries is run through the function one by one. The cases cover ASCII, bytes
 * already in the code page, UTF-8 and UTF-16 with and without byte order marks, damaged input,
 * characters outside the code page and embedded NULs.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/text_encoding.h"

namespace {

// Turns each code unit into two bytes, high byte first when bigEndian and low byte first
// otherwise, after an optional byte order mark; u'Я' (U+042F) gives 0x2F 0x04 little-endian.
// Surrogate pairs are already two units in the u16string, so they come out as four bytes.
std::string Utf16(const std::u16string& text, bool bigEndian, bool marked = true) {
    std::string bytes = !marked ? "" : bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

// One input and its expected result; what is shown through SCOPED_TRACE so a failure names its
// case.
struct RecodeCase {
    const char* what;
    std::string bytes;
    std::optional<std::string> cp1251; // nothing: read as it stands
};

TEST(RecodeToCp1251, TellsTheEncodingAndRecodes) {
    const std::string kOk = "\xD1\xF7\xE5\xF2 \xB9"
                            "5\r\n  12"; // "Счет №5", a line break, a field
    const RecodeCase cases[] = {
        {"empty", "", std::nullopt},
        {"ASCII", "OPTS6\r\n    LTG=1-2,PDCLNK=3;\r\n", std::nullopt},
        {"Windows-1251", kOk, std::nullopt},
        {"UTF-8", "Счет №5\r\n  12", kOk},
        {"UTF-8 with its mark", "\xEF\xBB\xBFСчет №5\r\n  12", kOk},
        {"UTF-8 mark and ASCII only", "\xEF\xBB\xBFOPTS6\n", "OPTS6\n"},
        // No Cyrillic letter: "№" tells UTF-8 by itself, "©" only with the mark.
        {"UTF-8 mark, no letter but \"№\"", "\xEF\xBB\xBFOPTS6 №1\n",
         "OPTS6 \xB9"
         "1\n"},
        {"UTF-8 mark, no letter but \"©\"", "\xEF\xBB\xBF© 1", "\xA9 1"},
        {"long ASCII ahead of a letter", std::string(37, '.') + "Я", std::string(37, '.') + "\xDF"},
        // Windows-1251 "В©" happens to be valid UTF-8, but for no Cyrillic letter.
        {"valid UTF-8 without Cyrillic", "\xC2\xA9 1", std::nullopt},
        {"UTF-8 with a damaged byte", "Счет \xD1", std::nullopt},
        {"UTF-8 cut inside a letter", "Сч\xD0", std::nullopt},
        {"UTF-8 mark, then damaged", "\xEF\xBB\xBF\xC0\xC1", std::nullopt},
        {"UTF-8 outside the code page", "Я 漢字 😀 1", "\xDF ?? ? 1"},
        {"UTF-8 keeps a NUL", std::string("Я\0Ж", 5), std::string("\xDF\0\xC6", 3)},
        {"UTF-8 keeps a NUL after a long run", "Я" + std::string(40, '.') + '\0' + "Ж",
         "\xDF" + std::string(40, '.') + '\0' + "\xC6"},
        {"UTF-8 with \"№\" alone beyond ASCII", "№5 OPTS6",
         "\xB9"
         "5 OPTS6"},
        {"UTF-8 with a sign of no Cyrillic use", "\xE2\x80\xA6 OPTS6", std::nullopt},
        {"UTF-16 LE", Utf16(u"Счет №5\r\n  12", false), kOk},
        {"UTF-16 BE", Utf16(u"Счет №5\r\n  12", true), kOk},
        {"UTF-16 LE without a mark", Utf16(u"OPTS6 №5\r\n  12", false, false),
         "OPTS6 \xB9"
         "5\r\n  12"},
        {"UTF-16 BE without a mark", Utf16(u"OPTS6 №5\r\n  12", true, false),
         "OPTS6 \xB9"
         "5\r\n  12"},
        {"UTF-16 without a mark, Cyrillic first",
         Utf16(u"Счет №5 линии\r\n  12 OPTS6", false, false),
         "\xD1\xF7\xE5\xF2 \xB9"
         "5 \xEB\xE8\xED\xE8\xE8\r\n  12 OPTS6"},
        {"UTF-16 outside the code page", Utf16(u"Я漢😀1", false), "\xDF??1"},
        {"UTF-16 keeps a NUL", Utf16(std::u16string(u"Я\0Ж", 3), false),
         std::string("\xDF\0\xC6", 3)},
        // Damaged UTF-16 still reads up to and past the damage.
        {"UTF-16 of an odd length", Utf16(u"Я1", false) + "x",
         "\xDF"
         "1?"},
        {"UTF-16 with a high surrogate alone",
         Utf16(u"Я\xD83D"
               u"1",
               false),
         "\xDF?1"},
        {"UTF-16 ending on a high surrogate", Utf16(u"Я\xD83D", true), "\xDF?"},
        {"UTF-16 with a low surrogate alone", Utf16(u"Я\xDE00", false), "\xDF?"},
        // Zero bytes, but not in every other place: Windows-1251 with NULs in it.
        {"NULs in a row", std::string(16, '\0') + "OPTS6 COUNTERS", std::nullopt},
        {"a NUL here and there", std::string("OPTS6\0COUNTERS\r\n\0  12  13", 25), std::nullopt},
        {"too short to tell", std::string("a\0b\0", 4), std::nullopt},
        {"UTF-16 mark only", Utf16(u"", false), ""},
    };
    // Comparing optionals keeps nullopt apart from an empty string: "empty" expects nullopt, while
    // a lone UTF-16 mark expects "".
    for (const RecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::RecodeToCp1251(c.bytes), c.cp1251);
    }
}

} // namespace
