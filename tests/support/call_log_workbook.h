#pragma once

// The workbook that a recording server's call log describes, rebuilt from the log alone:
// tests of the table writer read what it wrote without any spreadsheet engine.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace calllog {

// Row and column of an address such as "AE10", read independently of the writer.
std::pair<int, int> Parse(const std::string& address);
std::string Address(int row, int column);

// What the recorded calls left in each sheet, rebuilt from the call log alone.
struct CellState {
    std::string value;
    std::string format;
    int size = 0;
    bool bold = false;
    int colour = 0;
    std::set<int> edges; // Borders items that got LineStyle 7
    std::set<int> weights;
    bool hasValue = false;
};

struct SheetState {
    std::map<std::pair<int, int>, CellState> cells;
    std::map<std::string, std::string> widths; // "C" -> "6.14f"
    std::map<int, std::string> heights;
    std::vector<std::string> merged;                 // range texts, in call order
    std::map<std::string, std::set<int>> rangeEdges; // range text -> items framed
    std::map<std::string, std::set<std::string>> rangeWeights;

    const CellState& At(const std::string& address) const {
        static const CellState empty;
        auto it = cells.find(Parse(address));
        return it == cells.end() ? empty : it->second;
    }
    std::string Value(const std::string& address) const { return At(address).value; }
    // The filled cells of one row: address -> text.
    std::map<std::string, std::string> Row(int row) const {
        std::map<std::string, std::string> out;
        for (const auto& [rc, cell] : cells)
            if (rc.first == row && cell.hasValue)
                out[Address(rc.first, rc.second)] = cell.value;
        return out;
    }
    std::set<int> RowColumns(int row) const {
        std::set<int> out;
        for (const auto& [rc, cell] : cells)
            if (rc.first == row && cell.hasValue)
                out.insert(rc.second);
        return out;
    }
};

struct Workbook {
    SheetState sheets[3]; // 1 "TGRP", 2 "DLU"
    bool visible = false;
    int freezes = 0;

    const SheetState& Tgrp() const { return sheets[1]; }
    const SheetState& Dlu() const { return sheets[2]; }
};

// Reads only the puts; a get changes nothing in a workbook.
Workbook Interpret(const std::vector<std::string>& log);

} // namespace calllog
