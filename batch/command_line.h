#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history/counter_choice.h"
#include "history/trend.h"

// pelvar-batch's command line: a table of options and a table of commands, which option a
// command takes a column of the first, and the parser that holds a call against them.

// --taken ОТЧЕТ@ДАТА, or --taken ДАТА for the only report.
struct TakenRule {
    std::string report; // as written; empty: the only report of the call
    int64_t at = 0;
};

struct HistoryOptions {
    std::optional<std::string> location; // --history
    bool off = false;                    // --no-history
    std::vector<TakenRule> taken;        // --taken
    std::string exchange;                // --exchange; empty: PELVAR_EXCHANGE, else the journal's
};

struct BatchArguments {
    std::vector<std::string> files;
    std::optional<std::string> options; // --options
    HistoryOptions history;
    int last = history::kDefaultLastReports;
    history::CounterChoice counters = history::AllCounters();
    bool csv = false;
    std::optional<std::string> png;
    bool growth = false; // --growth
    bool help = false;
    bool version = false;
};

// A wrong call: one line of what is wrong, exit code 2.
struct UsageError {
    std::string message;
};

struct OptionRow {
    const char* name;            // without the dashes
    char letter = 0;             // its one-letter form, or 0
    const char* value = nullptr; // the value's name in the help; null: it takes none
    // Throws UsageError for a value it cannot take.
    void (*set)(BatchArguments&, const std::string& value) = nullptr;
    // The commands that take it; none: it is the whole call, as --help is.
    std::vector<const char*> commands = {};
    // Said when its value is missing; null: "после --name нужно значение".
    const char* missing = nullptr;
    const char* help = "";
};

// What a command says of an option it does not take, where the common text would mislead.
struct Refusal {
    const char* option;
    const char* text;
};

struct CommandRow {
    const char* name;          // one word, or two within a group: "history add"
    const char* operands = ""; // in the help: "ОТЧЕТ ЖУРНАЛ РЕЗУЛЬТАТ.xlsx"
    std::size_t fewestFiles = 0;
    std::size_t mostFiles = 0;
    const char* wrongFiles = ""; // said when the number of files is not right
    std::vector<Refusal> refusals = {};
    void (*check)(const BatchArguments&) = nullptr; // rules between options
    int (*run)(const BatchArguments&) = nullptr;
    const char* help = "";
};

// The first word of the commands "history add", "history lines"...
struct GroupRow {
    const char* name;
    const char* of; // "команда истории"
};

struct CommandLine {
    std::span<const OptionRow> options;
    std::span<const GroupRow> groups;
    std::span<const CommandRow> commands;
    const char* intro; // the help's first lines
    const char* notes; // and its last
};

struct Call {
    BatchArguments args;
    const CommandRow* command = nullptr; // null for --help and --version
};

// Throws UsageError. Options may stand before, between and after the files; "--" ends
// them. --help or --version ends the call where it stands.
Call ParseCommandLine(int argc, char** argv, const CommandLine& line);

// What --help prints.
std::string UsageText(const CommandLine& line);
