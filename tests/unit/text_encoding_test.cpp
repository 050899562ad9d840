#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/text_encoding.h"

namespace {

std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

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
        // No Cyrillic letter: only the mark tells UTF-8.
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
        {"UTF-8 ends at NUL", std::string("Я\0\xFF", 4), "\xDF"},
        {"UTF-8 ends at NUL after a long run", "Я" + std::string(40, '.') + '\0' + "\xFF",
         "\xDF" + std::string(40, '.')},
        {"UTF-16 LE", Utf16(u"Счет №5\r\n  12", false), kOk},
        {"UTF-16 BE", Utf16(u"Счет №5\r\n  12", true), kOk},
        {"UTF-16 outside the code page", Utf16(u"Я漢😀1", false), "\xDF??1"},
        {"UTF-16 ends at NUL", Utf16(std::u16string(u"Я\0Ж", 3), false), "\xDF"},
        {"UTF-16 of an odd length", Utf16(u"Я1", false) + "x", std::nullopt},
        {"UTF-16 with a high surrogate alone",
         Utf16(u"Я\xD83D"
               u"1",
               false),
         std::nullopt},
        {"UTF-16 ending on a high surrogate", Utf16(u"Я\xD83D", true), std::nullopt},
        {"UTF-16 with a low surrogate alone", Utf16(u"Я\xDE00", false), std::nullopt},
        {"UTF-16 mark only", Utf16(u"", false), ""},
    };
    for (const RecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::RecodeToCp1251(c.bytes), c.cp1251);
    }
}

} // namespace
