#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "records/records.h"

// A PCM line as the report and the journal name it: its LTG pair and its PDC link.
struct LineKey {
    int32_t ltg1;
    int32_t ltg2;
    int32_t pdcLink;

    bool operator==(const LineKey&) const = default;
};

// The line as the table names it: "10-0-0".
inline std::string LineText(const LineKey& k) {
    return std::to_string(k.ltg1) + "-" + std::to_string(k.ltg2) + "-" + std::to_string(k.pdcLink);
}

inline LineKey KeyOf(const tApoint& r) {
    return {r.ltg1, r.ltg2, r.pdcLink};
}
inline LineKey KeyOf(const Small_tApoint& r) {
    return {r.ltg1, r.ltg2, r.pdcLink};
}

struct LineKeyHash {
    std::size_t operator()(const LineKey& k) const {
        uint64_t h = static_cast<uint32_t>(k.ltg1);
        h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(k.ltg2);
        h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(k.pdcLink);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};
