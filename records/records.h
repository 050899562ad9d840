#pragma once

#include <array>
#include <cstdint>
#include <string>

// Text is UTF-8 throughout the program; the single-byte code page only matters where a
// file of the exchange or the shortfall note is read or written.

constexpr int kCounterCount = 43;

// One PCM line as the counter report describes it.
struct tApoint {
    std::string direction;
    int32_t isDlu = 0;
    int32_t ltg1 = 0;
    int32_t ltg2 = 0;
    int32_t pdcLink = 0;
    std::array<int32_t, kCounterCount> counters{};

    // A block whose LTG line could not be read: every number becomes -1.
    void SetError();

    bool operator==(const tApoint&) const = default;
};

// One row of the cross-connection journal.
struct Small_tApoint {
    std::string direction;
    int32_t ltg1 = 0;
    int32_t ltg2 = 0;
    int32_t pdcLink = 0;

    bool operator==(const Small_tApoint&) const = default;
};
