/*
 * Counts, trims and case-folds UTF-8 text by walking its code points with the platform's
 * ForEachCodePoint and, where a new string is built, writing each kept point back with AppendUtf8.
 */
#include "spreadsheet/engine/model/utf8_text.h"

namespace engine {

std::size_t CodePointCount(std::string_view text) {
    std::size_t count = 0;
    ForEachCodePoint(text, [&count](char32_t) { ++count; });
    return count;
}

std::string XmlSafe(std::string_view text, std::size_t maxChars) {
    std::string out;
    out.reserve(text.size());
    std::size_t count = 0;
    ForEachCodePoint(text, [&](char32_t c) {
        // The count goes up before the test, so the first maxChars code points are kept and every
        // later one is skipped, though the walk still runs to the end of the text.
        if (count++ >= maxChars)
            return;
        const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        const bool nonCharacter = c == 0xFFFE || c == 0xFFFF;
        AppendUtf8(out, control || nonCharacter ? char32_t{0xFFFD} : c);
    });
    return out;
}

std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&out](char32_t c) {
        if (c >= 'A' && c <= 'Z')
            c += 0x20;
        else if (c >= 0x0410 && c <= 0x042F) // А..Я
            c += 0x20;
        else if (c >= 0x0400 && c <= 0x040F) // Ѐ..Џ, Ё among them
            c += 0x50;
        AppendUtf8(out, c);
    });
    return out;
}

} // namespace engine
