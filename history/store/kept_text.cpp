/*
 * Re-encodes text one code point at a time into fresh UTF-8, writing U+FFFD wherever a code point
 * is NUL.
 */
#include "history/store/kept_text.h"

#include "platform/utf8.h"

namespace history {

std::string KeptText(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    platform::ForEachCodePoint(text,
                               [&kept](char32_t c) { platform::AppendUtf8(kept, c ? c : 0xFFFD); });
    return kept;
}

} // namespace history
