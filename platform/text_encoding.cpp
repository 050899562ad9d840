#include "platform/text_encoding.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cp1251.h"
#include "platform/utf8.h"

namespace platform {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// Bytes from p up to the first one that is NUL or above 0x7F. A report is mostly ASCII and
// may be large: the bytes are looked at sixteen or eight at a time.
std::size_t AsciiRun(const char* p, const char* end) {
    const char* q = p;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; end - q >= 32; q += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
        const __m128i nul = _mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), nul)) != 0)
            break;
    }
#endif
    constexpr uint64_t kLow = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    for (; end - q >= 8; q += 8) {
        uint64_t v;
        std::memcpy(&v, q, 8);
        if ((v | ((v - kLow) & ~v)) & kHigh)
            break;
    }
    while (q < end && *q != '\0' && static_cast<unsigned char>(*q) < 0x80)
        ++q;
    return static_cast<std::size_t>(q - p);
}

bool IsCyrillic(char32_t c) {
    return c >= 0x0400 && c <= 0x04FF;
}

// Without a mark, only Cyrillic letters tell UTF-8: Windows-1251 text can form valid UTF-8
// by chance, but then it decodes to other letters.
std::optional<std::string> FromUtf8(std::string_view text, bool marked) {
    const char* const end = text.data() + text.size();
    const char* p = text.data();
    std::size_t run = AsciiRun(p, end);
    if (run == text.size() || p[run] == '\0') {
        if (!marked)
            return std::nullopt;
        return std::string(text.substr(0, run));
    }
    std::string out;
    out.reserve(text.size());
    bool cyrillic = false;
    for (;;) {
        out.append(p, run);
        p += run;
        if (p == end || *p == '\0')
            break;
        std::size_t length = 1;
        const char32_t c =
            detail::DecodeAt(text, static_cast<std::size_t>(p - text.data()), length);
        if (length == 1)
            return std::nullopt; // not UTF-8
        cyrillic = cyrillic || IsCyrillic(c);
        out += Cp1251Byte(c);
        p += length;
        run = AsciiRun(p, end);
    }
    if (!cyrillic && !marked)
        return std::nullopt;
    return out;
}

std::optional<std::string> FromUtf16(std::string_view units, bool bigEndian) {
    if (units.size() % 2 != 0)
        return std::nullopt;
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(units[i]);
        const auto b = static_cast<unsigned char>(units[i + 1]);
        return bigEndian ? char32_t(a << 8 | b) : char32_t(b << 8 | a);
    };
    std::string out;
    out.reserve(units.size() / 2);
    for (std::size_t i = 0; i < units.size(); i += 2) {
        char32_t c = unit(i);
        if (c == 0)
            break;
        if (c >= 0xDC00 && c <= 0xDFFF)
            return std::nullopt; // a low surrogate alone
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 2 >= units.size())
                return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        out += Cp1251Byte(c);
    }
    return out;
}

} // namespace

std::optional<std::string> RecodeToCp1251(std::string_view bytes) {
    if (bytes.starts_with(kUtf16LeMark))
        return FromUtf16(bytes.substr(kUtf16LeMark.size()), false);
    if (bytes.starts_with(kUtf16BeMark))
        return FromUtf16(bytes.substr(kUtf16BeMark.size()), true);
    if (bytes.starts_with(kUtf8Mark))
        return FromUtf8(bytes.substr(kUtf8Mark.size()), true);
    return FromUtf8(bytes, false);
}

} // namespace platform
