#include "bench/workload.h"

#include <algorithm>
#include <array>

namespace bench {

namespace {

// splitmix64: the same sequence from the same seed everywhere, unlike the standard
// library's distributions.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    bool Percent(int p) { return Below(100) < p; }

private:
    uint64_t state_;
};

struct Key {
    int ltg1;
    int ltg2;
    int pdcLink;
};

// Every block its own line: 32 PDC links per LTG pair, 8 second numbers per first.
Key KeyOf(int block) {
    return {block / 256, (block / 32) % 8, block % 32};
}

std::string Right4(int v) {
    std::string s = std::to_string(v);
    return s.size() < 4 ? std::string(4 - s.size(), ' ') + s : s;
}

// Mostly zeros, as on a quiet exchange; now and then a count, rarely a -1.
int Counter(Random& random) {
    const int roll = random.Below(100);
    if (roll < 70)
        return 0;
    if (roll < 72)
        return -1;
    if (roll < 95)
        return 1 + random.Below(99);
    return 100 + random.Below(9900);
}

// A field that no conversion accepts, four characters wide.
const std::array<const char*, 4> kBadFields = {"  1?", " 1 2", "  ab", "    "};

// A 60-character line of dots with four-character fields at the given 1-based columns.
class FieldLine {
public:
    FieldLine() : text_(60, '.') {}
    void Put(int column, const std::string& field) {
        text_.replace(static_cast<std::size_t>(column - 1), field.size(), field);
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Growth draws from a sequence of its own, so that a grown report keeps every other byte.
int Grown(int value, Random* growth) {
    if (!growth || value < 0 || !growth->Percent(10))
        return value;
    return std::min(9999, value + 1 + growth->Below(50));
}

std::string CounterLine(Random& random, std::initializer_list<int> columns, bool& bad,
                        Random* growth) {
    FieldLine line;
    const int spoiled = random.Percent(2) ? random.Below(static_cast<int>(columns.size())) : -1;
    int i = 0;
    for (int column : columns) {
        line.Put(column, i == spoiled ? kBadFields[random.Below(4)]
                                      : Right4(Grown(Counter(random), growth)));
        ++i;
    }
    bad = bad || spoiled >= 0;
    return line.Text();
}

constexpr std::initializer_list<int> kWide = {19, 30, 43, 53};
constexpr std::initializer_list<int> kNarrow = {20, 29, 38, 47};
constexpr std::initializer_list<int> kPair = {20, 29};
constexpr std::initializer_list<int> kSlip = {29};

std::string FillerLine(int k) {
    return " DISPPCMAC counters, line " + std::to_string(k);
}

// One block of 41 lines, or of 38 for a short block (the next marker follows at its
// line 42).
void AppendBlock(Random& random, Random* growth, int block, bool dlu, bool shortBlock,
                 bool errorLtg, Workload& out) {
    std::array<std::string, 41> lines;
    for (int k = 0; k < 41; ++k)
        lines[static_cast<std::size_t>(k)] = FillerLine(k);
    lines[4] = "OPTS6 COUNTERS";
    const Key key = KeyOf(block);
    lines[7] = "    LTG=" + std::to_string(key.ltg1) + "-" + std::to_string(key.ltg2) +
               ",PDCLNK=" + std::to_string(key.pdcLink) + ";";
    if (errorLtg)
        lines[7] = "    LTG=" + std::to_string(key.ltg1) +
                   "-?,PDCLNK=" + std::to_string(key.pdcLink) + ";";

    bool bad = false;
    const auto counters = [&](std::initializer_list<int> columns) {
        return CounterLine(random, columns, bad, growth);
    };
    for (int k = 13; k <= 19; ++k)
        lines[static_cast<std::size_t>(k)] = counters(kWide);
    if (dlu) {
        lines[20] = " DAIS  ....  no counters on this line";
        lines[21] = counters(kNarrow);
        lines[22] = "DERCO" + counters(kNarrow).substr(5);
        lines[26] = counters(kPair);
        lines[27] = counters(kPair);
        lines[31] = counters(kPair);
        lines[35] = counters(kSlip);
    } else {
        lines[20] = counters(kWide);
        lines[24] = counters(kNarrow);
        lines[29] = counters(kPair);
        lines[30] = counters(kPair);
        lines[34] = counters(kPair);
        lines[38] = counters(kSlip);
    }
    out.badCounterLines += bad ? 1 : 0;

    const int count = shortBlock ? 38 : 41;
    for (int k = 0; k < count; ++k) {
        out.report += lines[static_cast<std::size_t>(k)];
        out.report += "\r\n";
    }
}

// Cyrillic names in Windows-1251 would be the report's; the journal holds UTF-8 text.
const std::array<const char*, 8> kPlaces = {"Москва", "Тверь",  "Клин",           "Дубна",
                                            "Ржев",   "Торжок", "Вышний Волочек", "Конаково"};

} // namespace

Workload MakeWorkload(int blocks, bool grown) {
    Workload out;
    out.blocks = blocks;
    out.report.reserve(static_cast<std::size_t>(blocks) * 1700);
    Random random(0x5EED0000u + static_cast<uint64_t>(blocks));
    Random growthSequence(0x6120u + static_cast<uint64_t>(blocks));
    Random* growth = grown ? &growthSequence : nullptr;
    std::vector<bool> converts(static_cast<std::size_t>(blocks), true);
    for (int b = 0; b < blocks; ++b) {
        const bool dlu = random.Percent(20);
        // The last block has no next marker to make it short.
        const bool shortBlock = b + 1 < blocks && random.Percent(5);
        const bool errorLtg = random.Percent(1);
        out.dluBlocks += dlu && !errorLtg ? 1 : 0;
        out.shortBlocks += shortBlock ? 1 : 0;
        out.errorBlocks += errorLtg ? 1 : 0;
        converts[static_cast<std::size_t>(b)] = !errorLtg;
        AppendBlock(random, growth, b, dlu, shortBlock, errorLtg, out);
    }
    out.report += " END OF PRINTOUT\r\n";

    for (int b = 0; b < blocks && static_cast<int>(out.journal.size()) < kMaxJournalRows; ++b) {
        const Key key = KeyOf(b);
        // Lines the report does not have: the journal is a little longer than the report.
        if (random.Percent(2))
            out.journal.push_back({key.ltg1 + 1000, key.ltg2, key.pdcLink, "Резерв"});
        if (!converts[static_cast<std::size_t>(b)] ||
            static_cast<int>(out.journal.size()) >= kMaxJournalRows)
            continue;
        out.journal.push_back(
            {key.ltg1, key.ltg2, key.pdcLink,
             std::string(kPlaces[static_cast<std::size_t>(b % 8)]) + "-" + std::to_string(b)});
    }
    return out;
}

} // namespace bench
