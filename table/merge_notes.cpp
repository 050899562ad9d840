#include "table/merge_notes.h"

#include "records/counter_table.h"
#include "table/table_writer.h"

// "Направление" and "LTG" are joined with the empty cells above them; every other range is
// the group title row over one group's columns. The "SLIP" column is a single one and gets
// no range.
const std::array<TitleRange, kTitleRangeCount> kTitleRanges{{
    {1, 2, 1, 1, 1, ""}, // A2:A1
    {1, 2, 2, 1, 2, ""}, // B2:B1
    {1, 1, 3, 1, 6,
     "AIS- аврия относится к счетчику времени и означает сигнал индикации аварии"}, // C1:F1
    {1, 1, 7, 1, 10,
     "SYN-аврия относится к счетчику времени и означает потерю циклов синхронизации"}, // G1:J1
    {1, 1, 11, 1, 14,
     "SSYN-аврия относится к счетчику времени и означает потерю синхронизации циклов "
     "сигнализации "}, // K1:N1
    {1, 1, 15, 1, 18,
     "D-BIT-аврия относится к счетчику времени и означает потерю D-бита в служебном слове"}, // O1:R1
    {1, 1, 19, 1, 22,
     "SD-BIT-аврия относится к счетчику времени и означает потерю D-бита в служебном слове "
     "сигнализации"},      // S1:V1
    {1, 1, 23, 1, 26, ""}, // W1:Z1
    {1, 1, 27, 1, 30, ""}, // AA1:AD1
    {1, 1, 31, 1, 34,
     "ERCO-аврия относится к счетчику ошибок и означает подсчет числа ошибок, прризошедших за "
     "каждые 4 секундный интервал. Указано число интервалов, соответствующих числу битовых "
     "ошибок."}, // AE1:AH1
    {1, 1, 35, 1, 38,
     "DERCO-аврия относится к счетчику ошибок и означает подсчет числа ошибок, прризошедших за "
     "каждые 4 секундный интервал. Указано число интервалов, соответствующих числу битовых ошибок "
     "на линии, идущей к DLU"}, // AI1:AL1
    {1, 1, 39, 1, 40, ""},      // AM1:AN1
    {1, 1, 41, 1, 42,
     "HDB3-3-в этом поле представлен тип нарушения кода HDB3-3. В статических данных указана "
     "продолжительность нарушения кода."},                        // AO1:AP1
    {1, 1, 43, 1, 44, "SLIP-число произошедших проскальзываний"}, // AQ1:AR1
    {2, 2, 1, 1, 1, ""},                                          // A2:A1
    {2, 2, 2, 1, 2, ""},                                          // B2:B1
    {2, 1, 3, 1, 6, ""},                                          // C1:F1
    {2, 1, 7, 1, 10, ""},                                         // G1:J1
    {2, 1, 11, 1, 14, ""},                                        // K1:N1
    {2, 1, 15, 1, 18, ""},                                        // O1:R1
    {2, 1, 19, 1, 22, ""},                                        // S1:V1
    {2, 1, 23, 1, 26, ""},                                        // W1:Z1
    {2, 1, 27, 1, 30, ""},                                        // AA1:AD1
    {2, 1, 31, 1, 32, ""},                                        // AE1:AF1
    {2, 1, 33, 1, 34, ""},                                        // AG1:AH1
    {2, 1, 35, 1, 36, ""},                                        // AI1:AJ1
}};

std::string TitleRangeText(const TitleRange& range) {
    return table::CellAddress(range.startRow, range.startColumn) + ":" +
           table::CellAddress(range.endRow, range.endColumn);
}

namespace {
bool NamesTitle(std::string_view note, const char* title) {
    if (title == nullptr)
        return false;
    const std::string prefix = std::string(title) + "-";
    return note.starts_with(prefix);
}
} // namespace

std::string_view GroupNote(int group) {
    if (group < 0 || group >= kGroupCount)
        return {};
    const CounterGroup& g = kCounterGroups[group];
    for (const TitleRange& range : kTitleRanges) {
        const std::string_view note = range.note;
        if (NamesTitle(note, g.tgrpTitle) || NamesTitle(note, g.dluTitle))
            return note;
    }
    return {};
}
