#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// Alignments keep the numbering of the automation interface (3 is centre for both).
enum class HAlign : uint8_t {
    General = 1,
    Left,
    Center,
    Right,
    Fill,
    Justify,
    CenterAcross,
    Distributed
};
enum class VAlign : uint8_t { Top = 1, Center, Bottom, Justify, Distributed };

enum class LineStyle : uint8_t {
    None,
    Continuous,
    Dash,
    Dot,
    Double,
    DashDot,
    DashDotDot,
    SlantDashDot
};
enum class LineWeight : uint8_t { Hair = 1, Thin, Medium, Thick };

// The edges of one cell, in the order of the Borders items 1 to 4.
enum class Edge : uint8_t { Left, Right, Top, Bottom };
constexpr int kEdgeCount = 4;

struct Border {
    LineStyle style = LineStyle::None;
    LineWeight weight = LineWeight::Thin;
    bool operator==(const Border&) const = default;
};

constexpr float kDefaultFontSize = 11;
constexpr int kGeneralFormat = 0; // index of "General" in every style table

// Everything a cell shows besides its value. Shared between cells through StyleTable.
struct Style {
    float fontSize = kDefaultFontSize;
    bool bold = false;
    int16_t colorIndex = 0; // 1..56 of the classic palette; 0 is automatic (black)
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    bool shrink = false;
    int16_t orientation = 0;   // degrees -90..90, or 255 for letters stacked downwards
    uint16_t numberFormat = 0; // index into StyleTable::NumberFormat
    std::array<Border, kEdgeCount> edges{};

    Border& edge(Edge e) { return edges[static_cast<int>(e)]; }
    const Border& edge(Edge e) const { return edges[static_cast<int>(e)]; }
    bool operator==(const Style&) const = default;
};

struct StyleHash {
    std::size_t operator()(const Style& s) const;
};

// One change of a style named completely: which property and its new value. Equal keys
// make equal changes, so the table can remember where a change leads from a style.
enum class StyleProperty : uint8_t {
    NumberFormat = 1,
    Wrap,
    Shrink,
    Orientation,
    HAlign,
    VAlign,
    FontSize,
    ColorIndex,
    Bold,
    LineStyle,
    LineWeight
};
constexpr uint64_t StyleChangeKey(StyleProperty property, uint32_t value, int edge = 0) {
    return uint64_t{static_cast<uint8_t>(property)} << 40 | uint64_t(edge) << 32 | value;
}

// Complete style records, each stored once; cells hold their index. Index 0 is the
// default style.
class StyleTable {
public:
    StyleTable();

    uint32_t Intern(const Style& style);
    // The style that the change keyed key makes of the style from, if known yet.
    std::optional<uint32_t> KnownChange(uint32_t from, uint64_t key) const {
        const KnownStep& step = steps_[StepSlot(from, key)];
        if (step.used && step.from == from && step.key == key)
            return step.to;
        return std::nullopt;
    }
    void RememberChange(uint32_t from, uint64_t key, uint32_t to);
    const Style& Get(uint32_t index) const { return styles_[index]; }
    std::size_t Count() const { return styles_.size(); }

    uint16_t InternNumberFormat(std::string_view format);
    const std::string& NumberFormat(uint16_t index) const { return formats_[index]; }
    // The format "@": the value is shown and saved as text.
    bool IsText(const Style& style) const { return formats_[style.numberFormat] == "@"; }

private:
    // Where recent changes led, in a small table overwritten as it goes: a table writes
    // the same few changes over and over.
    struct KnownStep {
        uint64_t key = 0;
        uint32_t from = 0;
        uint32_t to = 0;
        bool used = false;
    };
    static constexpr std::size_t kKnownSteps = 1024;
    static std::size_t StepSlot(uint32_t from, uint64_t key) {
        const uint64_t h = (key ^ (uint64_t{from} << 20)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 54); // the top 10 bits
    }

    std::vector<Style> styles_;
    std::unordered_map<Style, uint32_t, StyleHash> index_;
    std::vector<KnownStep> steps_ = std::vector<KnownStep>(kKnownSteps);
    std::vector<std::string> formats_;
};

// The classic 56-colour palette as 0xRRGGBB; nothing for indexes outside 1..56.
std::optional<uint32_t> PaletteColor(int colorIndex);

} // namespace engine
