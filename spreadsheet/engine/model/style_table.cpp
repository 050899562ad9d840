/*
 * Deduplicates the styles and number formats of a workbook. Intern looks a style up in index_ and
 * returns its index, or appends it, so equal styles share one index; the constructor makes
 * "General" format 0 and the default Style index 0. RememberChange caches a step between style
 * indexes in steps_, and PaletteColor maps a palette index to a color.
 */
#include "spreadsheet/engine/model/style_table.h"

#include <bit>
#include <stdexcept>

namespace engine {

std::size_t StyleHash::operator()(const Style& s) const {
    std::size_t h = std::bit_cast<uint32_t>(s.fontSize);
    // Each field is folded in by mix, which also shifts the running hash, so the same values in
    // other fields give a different result.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(s.bold);
    mix(static_cast<uint16_t>(s.colorIndex));
    // The two alignments are packed into one value, horizontal above vertical; each border
    // likewise packs style above weight.
    mix(static_cast<std::size_t>(s.hAlign) << 8 | static_cast<std::size_t>(s.vAlign));
    mix(s.wrap << 1 | s.shrink);
    mix(static_cast<uint16_t>(s.orientation));
    mix(s.numberFormat);
    for (const Border& b : s.edges)
        mix(static_cast<std::size_t>(b.style) << 8 | static_cast<std::size_t>(b.weight));
    return h;
}

StyleTable::StyleTable() {
    formats_.push_back("General");
    Intern(Style{});
}

uint32_t StyleTable::Intern(const Style& style) {
    auto found = index_.find(style);
    // An equal style gets its existing index; no member here removes a style, so an index stays
    // valid.
    if (found != index_.end())
        return found->second;
    const auto index = static_cast<uint32_t>(styles_.size());
    styles_.push_back(style);
    index_.emplace(style, index);
    return index;
}

void StyleTable::RememberChange(uint32_t from, uint64_t key, uint32_t to) {
    // Whatever step held the same slot is overwritten.
    steps_[StepSlot(from, key)] = KnownStep{key, from, to, true};
}

uint16_t StyleTable::InternNumberFormat(std::string_view format) {
    // Formats compare as exact text, so "0.0" and "0.00" get different indexes.
    for (std::size_t i = 0; i < formats_.size(); ++i)
        if (formats_[i] == format)
            return static_cast<uint16_t>(i);
    // A workbook holds a few dozen formats at most; the file format has room for fewer
    // than this.
    if (formats_.size() >= 60000)
        throw std::length_error("слишком много числовых форматов");
    formats_.emplace_back(format);
    return static_cast<uint16_t>(formats_.size() - 1);
}

std::optional<uint32_t> PaletteColor(int colorIndex) {
    static constexpr uint32_t kPalette[56] = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
    };
    // Indexes count from 1: 1 gives the first entry and 56 the last; 0 or anything past 56 gives
    // nothing.
    if (colorIndex < 1 || colorIndex > 56)
        return std::nullopt;
    return kPalette[colorIndex - 1];
}

} // namespace engine
