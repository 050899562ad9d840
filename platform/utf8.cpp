/*
 * Decodes one UTF-8 character at a position, rejecting overlong, surrogate and out-of-range forms,
 * and encodes a code point back into UTF-8 bytes.
 */
#include "platform/utf8.h"

namespace platform {

namespace detail {
char32_t DecodeAt(std::string_view text, std::size_t i, std::size_t& length) {
    constexpr char32_t kBad = 0xFFFD;
    length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80)
        return lead;
    std::size_t need;
    char32_t c;
    char32_t least;
    // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 and up go past
    // U+10FFFF, so they fall to the malformed case.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3, c = lead & 0x07, least = 0x10000;
    } else {
        return kBad;
    }
    // The last continuation byte sits at i + need, which must lie inside the text.
    if (i + need >= text.size())
        return kBad;
    for (std::size_t k = 1; k <= need; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return kBad;
        c = (c << 6) | (next & 0x3F);
    }
    // For example, E0 80 80 decodes to 0, which is below 0x800, so it is rejected as overlong.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return kBad;
    length = need + 1;
    return c;
}
} // namespace detail

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // For example, U+1F600 gives F0 9F 98 80.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace platform
