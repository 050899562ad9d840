/*
 * Looks up a counter group's explanatory note. The note is the entry of kNotes whose leading
 * title, followed directly by a hyphen, equals the group's "TGRP" or "DLU" title. Notes are
 * searched in their listed order and the first match wins. An index outside kCounterGroups, or a
 * group no note names, gives an empty view.
 */
#include "table/merge_notes.h"

#include <array>

#include "records/counter_table.h"

namespace {

// The texts as the staff wrote them, typos included; a note begins with the title it
// explains and a hyphen.
constexpr std::array<std::string_view, 9> kNotes = {
    "AIS- аврия относится к счетчику времени и означает сигнал индикации аварии",
    "SYN-аврия относится к счетчику времени и означает потерю циклов синхронизации",
    "SSYN-аврия относится к счетчику времени и означает потерю синхронизации циклов "
    "сигнализации ",
    "D-BIT-аврия относится к счетчику времени и означает потерю D-бита в служебном слове",
    "SD-BIT-аврия относится к счетчику времени и означает потерю D-бита в служебном слове "
    "сигнализации",
    "ERCO-аврия относится к счетчику ошибок и означает подсчет числа ошибок, прризошедших за "
    "каждые 4 секундный интервал. Указано число интервалов, соответствующих числу битовых "
    "ошибок.",
    "DERCO-аврия относится к счетчику ошибок и означает подсчет числа ошибок, прризошедших за "
    "каждые 4 секундный интервал. Указано число интервалов, соответствующих числу битовых ошибок "
    "на линии, идущей к DLU",
    "HDB3-3-в этом поле представлен тип нарушения кода HDB3-3. В статических данных указана "
    "продолжительность нарушения кода.",
    "SLIP-число произошедших проскальзываний",
};

// The hyphen must follow the whole title: title "SYN" matches "SYN-аврия…", but not "SSYN-…",
// which does not start with it. A null title matches nothing.
bool NamesTitle(std::string_view note, const char* title) {
    if (title == nullptr)
        return false;
    const std::string_view name(title);
    // The size test keeps note[name.size()] inside the note.
    return note.size() > name.size() && note.starts_with(name) && note[name.size()] == '-';
}

} // namespace

std::string_view GroupNote(int group) {
    // Out-of-range indexes return empty before kCounterGroups is indexed.
    if (group < 0 || group >= kGroupCount)
        return {};
    const CounterGroup& g = kCounterGroups[group];
    for (std::string_view note : kNotes)
        if (NamesTitle(note, g.tgrpTitle) || NamesTitle(note, g.dluTitle))
            return note;
    return {};
}
