#include "platform/text_encoding.h"

#include <algorithm>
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

// Bytes from p up to the first one above 0x7F. A report is mostly ASCII and may be large:
// the bytes are looked at sixteen or eight at a time.
std::size_t AsciiRun(const char* p, const char* end) {
    const char* q = p;
#if defined(__SSE2__)
    for (; end - q >= 32; q += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
        if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0)
            break;
    }
#endif
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    for (; end - q >= 8; q += 8) {
        uint64_t v;
        std::memcpy(&v, q, 8);
        if (v & kHigh)
            break;
    }
    while (q < end && static_cast<unsigned char>(*q) < 0x80)
        ++q;
    return static_cast<std::size_t>(q - p);
}

// Characters that Windows-1251 text never forms as valid UTF-8: Cyrillic letters, and "№",
// which a report may hold as its only character beyond ASCII.
bool TellsUtf8(char32_t c) {
    return (c >= 0x0400 && c <= 0x04FF) || c == 0x2116;
}

// Without a mark, only such characters tell UTF-8: Windows-1251 text can form valid UTF-8
// by chance, but then it decodes to other letters.
std::optional<std::string> FromUtf8(std::string_view text, bool marked) {
    const char* const end = text.data() + text.size();
    const char* p = text.data();
    std::size_t run = AsciiRun(p, end);
    if (run == text.size()) {
        if (!marked)
            return std::nullopt;
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    bool told = marked;
    for (;;) {
        out.append(p, run);
        p += run;
        if (p == end)
            break;
        std::size_t length = 1;
        const char32_t c =
            detail::DecodeAt(text, static_cast<std::size_t>(p - text.data()), length);
        if (length == 1)
            return std::nullopt; // not UTF-8
        told = told || TellsUtf8(c);
        out += Cp1251Byte(c);
        p += length;
        run = AsciiRun(p, end);
    }
    if (!told)
        return std::nullopt;
    return out;
}

// A damaged unit (a surrogate without its pair, a last byte without its partner) gives a
// replacement character: a file cut anywhere still reads up to the cut.
std::string FromUtf16(std::string_view units, bool bigEndian) {
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(units[i]);
        const auto b = static_cast<unsigned char>(units[i + 1]);
        return bigEndian ? char32_t(a << 8 | b) : char32_t(b << 8 | a);
    };
    const auto isHigh = [](char32_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    const auto isLow = [](char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    std::string out;
    out.reserve(units.size() / 2 + 1);
    const std::size_t whole = units.size() & ~std::size_t{1};
    for (std::size_t i = 0; i < whole; i += 2) {
        char32_t c = unit(i);
        if (isHigh(c) && i + 2 < whole && isLow(unit(i + 2))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (isHigh(c) || isLow(c)) {
            c = 0xFFFD;
        }
        out += Cp1251Byte(c);
    }
    if (whole != units.size())
        out += Cp1251Byte(0xFFFD);
    return out;
}

// UTF-16 saved without a mark: a zero byte in every other place of the first lines, where
// a report's text is mostly ASCII. Plain text has zero bytes seldom, and in no such order.
std::optional<bool> UnmarkedUtf16(std::string_view bytes) {
    constexpr std::size_t kSample = 512;
    const std::size_t size = std::min(bytes.size(), kSample) & ~std::size_t{1};
    if (size < 8)
        return std::nullopt;
    std::size_t evenZeros = 0;
    std::size_t oddZeros = 0;
    for (std::size_t i = 0; i < size; i += 2) {
        evenZeros += bytes[i] == '\0';
        oddZeros += bytes[i + 1] == '\0';
    }
    const std::size_t units = size / 2;
    const auto ordered = [&](std::size_t zeros, std::size_t others) {
        return zeros * 4 >= units && others * 16 <= zeros;
    };
    if (ordered(oddZeros, evenZeros))
        return false; // little-endian: ASCII's high bytes are the odd ones
    if (ordered(evenZeros, oddZeros))
        return true;
    return std::nullopt;
}

} // namespace

std::optional<std::string> RecodeToCp1251(std::string_view bytes) {
    if (bytes.starts_with(kUtf16LeMark))
        return FromUtf16(bytes.substr(kUtf16LeMark.size()), false);
    if (bytes.starts_with(kUtf16BeMark))
        return FromUtf16(bytes.substr(kUtf16BeMark.size()), true);
    if (bytes.starts_with(kUtf8Mark))
        return FromUtf8(bytes.substr(kUtf8Mark.size()), true);
    if (const std::optional<bool> bigEndian = UnmarkedUtf16(bytes))
        return FromUtf16(bytes, *bigEndian);
    return FromUtf8(bytes, false);
}

} // namespace platform
