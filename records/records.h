#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Text is UTF-8 throughout the program; the single-byte code page only matters where a
// file of the exchange or the shortfall note is read or written.

constexpr int kCounterCount = 43;

// Why some values of a record read -1, for the user to find in the report: the counters
// it concerns, and where the report has them, such as «строка 1234 отчета: "LTG=1O-1"».
struct UnreadNote {
    // The first of the counters and how many; kWholeRecord for the LTG line, which spoils
    // the line's name and every counter.
    int firstCounter;
    int count;
    std::string text;

    static constexpr int kWholeRecord = -1;
    bool operator==(const UnreadNote&) const = default;
};

// One PCM line as the counter report describes it.
struct tApoint {
    std::string direction;
    int32_t isDlu = 0;
    int32_t ltg1 = 0;
    int32_t ltg2 = 0;
    int32_t pdcLink = 0;
    std::array<int32_t, kCounterCount> counters{};
    // Where the report gave the values that read -1; the parser's notes, told to the user
    // beside the table, never written into it.
    std::vector<UnreadNote> unread;

    // A block whose LTG line could not be read: every number becomes -1.
    void SetError();
    // Why counter n reads -1, or, for kWholeRecord, why the line's name and pair do; null
    // when no note says.
    const UnreadNote* NoteFor(int counter) const;

    // Two records are equal when they tell the same of the line, wherever its unread values
    // were printed.
    bool operator==(const tApoint& other) const;
};

// One row of the cross-connection journal.
struct Small_tApoint {
    std::string direction;
    int32_t ltg1 = 0;
    int32_t ltg2 = 0;
    int32_t pdcLink = 0;

    bool operator==(const Small_tApoint&) const = default;
};
