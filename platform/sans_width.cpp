/*
 * Estimates the room text takes from a table of bold sans advances sorted by character;
 * BoldSansLines cuts the text into words at blanks and fills lines greedily, breaking an overlong
 * word between its characters.
 */
#include "platform/sans_width.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/utf8.h"

namespace platform {

namespace {

struct SansWidth {
    char32_t character;
    int advance; // in font units
};

#include "platform/sans_widths.inc"

// The advance given to any character the table lacks.
constexpr int WidestAdvance() {
    int widest = 0;
    for (const SansWidth& w : kBoldSansWidths)
        widest = std::max(widest, w.advance);
    return widest;
}

int AdvanceOf(char32_t c) {
    const auto* end = std::end(kBoldSansWidths);
    // lower_bound needs the table sorted by character; a miss lands on a greater character or on
    // the end.
    const auto* at =
        std::lower_bound(std::begin(kBoldSansWidths), end, c,
                         [](const SansWidth& w, char32_t x) { return w.character < x; });
    return at != end && at->character == c ? at->advance : WidestAdvance();
}

double Points(int advance, double size) {
    // Font units scale to points by size per em: an advance of half the em at 10 points is 5
    // points.
    return advance * size / kSansUnitsPerEm;
}

} // namespace

double BoldSansPoints(std::string_view text, double size) {
    int advance = 0;
    ForEachCodePoint(text, [&advance](char32_t c) { advance += AdvanceOf(c); });
    return Points(advance, size);
}

int BoldSansLines(std::string_view text, double size, double width) {
    std::vector<std::vector<double>> words(1); // the widths of each word's characters
    // The width of a blank; runs of blanks start no empty word, so they count as one gap.
    double blank = 0;
    ForEachCodePoint(text, [&](char32_t c) {
        const double w = Points(AdvanceOf(c), size);
        if (c == U' ') {
            blank = w;
            if (!words.back().empty())
                words.emplace_back();
        } else {
            words.back().push_back(w);
        }
    });
    int lines = 1;
    double line = 0; // the room the current line takes, without the blanks after it
    for (const std::vector<double>& word : words) {
        if (word.empty())
            continue;
        double whole = 0;
        for (const double w : word)
            whole += w;
        if (line > 0 && line + blank + whole <= width) {
            line += blank + whole;
            continue;
        }
        if (line > 0) {
            ++lines;
            line = 0;
        }
        // A word wider than a line is broken where the line is full.
        for (const double w : word) {
            // The line > 0 test lets a character wider than the box still take a line of its own;
            // text with no words gives 1 line.
            if (line > 0 && line + w > width) {
                ++lines;
                line = 0;
            }
            line += w;
        }
    }
    return lines;
}

} // namespace platform
