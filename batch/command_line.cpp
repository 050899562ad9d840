/*
 * Parses pelvar-batch's arguments against the option and command tables, and builds the --help
 * text from the same tables. ParseCommandLine first checks that the tables agree with each other.
 * ScanArguments then runs getopt_long over argv, storing each option through its row's set and
 * gathering both the operands and the options given. FindCommand takes the command from the first
 * one or two operands, the rest become files, and only then are the options given checked against
 * that command. A wrong call throws UsageError; a table that names an unknown command throws
 * std::logic_error.
 */
#include "batch/command_line.h"

#include <algorithm>
#include <getopt.h>
#include <stdexcept>
#include <string_view>

namespace {

// getopt's code for option row i; below it are the one-letter forms.
constexpr int kFirstRow = 256;

std::string Dashed(const OptionRow& row) {
    return std::string("--") + row.name;
}

// True when the command's full name, one word or two, is among the row's commands; the comparison
// is exact, so "history" alone never matches "history add".
bool Takes(const OptionRow& row, std::string_view command) {
    return std::any_of(row.commands.begin(), row.commands.end(),
                       [&](const char* name) { return command == name; });
}

// "a", "a и b", "a, b и c".
std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    // For {"a", "b", "c"}: nothing goes before a, ", " before b and " и " before the last name,
    // giving "a, b и c"; a single name stands alone and no names give an empty string.
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " и " : ", ") + names[i];
    return text;
}

std::string_view GroupOf(std::string_view command) {
    // The group is the word before the first blank: "history add" gives "history", while any
    // one-word command gives an empty view.
    const std::size_t blank = command.find(' ');
    return blank == std::string_view::npos ? std::string_view() : command.substr(0, blank);
}

// Names the commands that take the option, those of the command's own group where there
// are any: among the history's commands, --taken is history add's.
std::string Refused(const OptionRow& row, const CommandRow& command) {
    // A refusal written on the command for this option wins over the text built below.
    for (const Refusal& refusal : command.refusals)
        if (std::string_view(refusal.option) == row.name)
            return refusal.text;
    std::vector<std::string> inGroup, all;
    for (const char* taker : row.commands) {
        all.emplace_back(taker);
        // One-word commands all share the empty group, so for a one-word command its one-word
        // takers are the ones kept.
        if (GroupOf(taker) == GroupOf(command.name))
            inGroup.emplace_back(taker);
    }
    // Falls back to every taker when none shares the group. The list is never empty here, because
    // an option without commands ends the scan before it is recorded.
    const std::vector<std::string>& takers = inGroup.empty() ? all : inGroup;
    // One taker reads "--taken относится только к history add"; several get "командам " before the
    // list.
    return Dashed(row) + " относится только к " + (takers.size() == 1 ? "" : "командам ") +
           Listed(takers);
}

// Each row gets a long form with a null flag, so getopt_long returns kFirstRow plus the row's
// index; the all-zero entry at the end is the terminator getopt_long needs.
std::vector<option> LongOptions(std::span<const OptionRow> rows) {
    std::vector<option> options;
    for (std::size_t i = 0; i < rows.size(); ++i)
        options.push_back({rows[i].name, rows[i].value ? required_argument : no_argument, nullptr,
                           kFirstRow + static_cast<int>(i)});
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

// Leading "-": files come back in their place, whatever POSIXLY_CORRECT says; ":": a
// missing value is told apart from an unknown option.
std::string ShortOptions(std::span<const OptionRow> rows) {
    std::string letters = "-:";
    for (const OptionRow& row : rows)
        if (row.letter)
            letters += row.value ? std::string(1, row.letter) + ":" : std::string(1, row.letter);
    return letters;
}

// Codes from kFirstRow up index the table directly, and lower codes are matched against the
// one-letter forms; a row with letter 0 never matches.
const OptionRow* RowOf(std::span<const OptionRow> rows, int code) {
    if (code >= kFirstRow)
        return &rows[static_cast<std::size_t>(code - kFirstRow)];
    for (const OptionRow& row : rows)
        if (row.letter && row.letter == code)
            return &row;
    return nullptr;
}

// An option getopt did not know: a letter, a long name, or the start of several.
std::string Unknown(std::span<const OptionRow> rows, int letter, std::string_view spelled) {
    if (letter)
        return "неизвестный ключ \"-" + std::string(1, static_cast<char>(letter)) + "\"";
    // Only the part before "=" is compared, so "--hist=x" is looked up as "--hist".
    spelled = spelled.substr(0, spelled.find('='));
    std::vector<std::string> starting;
    // Every option whose dashed name starts with what was typed is collected. More than one match
    // makes the prefix ambiguous and lists the candidates; otherwise the name is simply unknown.
    for (const OptionRow& row : rows)
        if (Dashed(row).starts_with(spelled))
            starting.push_back(Dashed(row));
    if (starting.size() > 1)
        return "ключ \"" + std::string(spelled) + "\" неоднозначен: " + Listed(starting);
    return "неизвестный ключ \"" + std::string(spelled) + "\"";
}

std::string ScanError(std::span<const OptionRow> rows, int code, std::string_view spelled) {
    // Only an optopt from kFirstRow up names a row here; a letter or zero goes on to Unknown.
    const OptionRow* row = optopt >= kFirstRow ? RowOf(rows, optopt) : nullptr;
    // ':' comes back only for a missing value, because of the ':' in the letters; the row's own
    // message is used when it has one.
    if (code == ':' && row)
        return row->missing ? row->missing : "после " + Dashed(*row) + " нужно значение";
    // Any other error on a known long option is a value given to an option that takes none.
    if (row)
        return Dashed(*row) + " пишется без значения";
    return Unknown(rows, optopt, spelled);
}

// What one scan gathers: the parsed values, the words that are not options (in order), and each
// command-bound option given, kept for checking once the command is known.
struct Scan {
    BatchArguments args;
    std::vector<std::string> operands;
    std::vector<const OptionRow*> given;
};

Scan ScanArguments(int argc, char** argv, std::span<const OptionRow> rows) {
    const std::vector<option> longOptions = LongOptions(rows);
    const std::string shortOptions = ShortOptions(rows);
    Scan scan;
    // Keeps getopt silent, so every error reaches the user only through UsageError.
    opterr = 0;
    optind = 0; // a scan from the start, with getopt's own state reset
    int code;
    while ((code = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr)) !=
           -1) {
        // Code 1 is a word that is not an option, returned in its place because the letters begin
        // with "-".
        if (code == 1) {
            scan.operands.emplace_back(optarg);
            continue;
        }
        // '?' and ':' are getopt's error codes, so they go straight to ScanError, which reads
        // optopt.
        const OptionRow* row = code == '?' || code == ':' ? nullptr : RowOf(rows, code);
        if (!row)
            throw UsageError{ScanError(rows, code, argv[optind - 1])};
        // An option without a value gets an empty string; set may throw UsageError for a value it
        // refuses.
        row->set(scan.args, optarg ? optarg : "");
        // --help and --version belong to no command, so they end the scan where they stand: later
        // words, wrong or not, are never read.
        if (row->commands.empty())
            return scan;
        scan.given.push_back(row);
    }
    // Words after "--" stay in argv from optind on and join the operands unparsed.
    scan.operands.insert(scan.operands.end(), argv + optind, argv + argc);
    return scan;
}

const CommandRow* Named(std::span<const CommandRow> commands, std::string_view name) {
    for (const CommandRow& command : commands)
        if (name == command.name)
            return &command;
    return nullptr;
}

// The command is the first word, or the first two when the first is a group's name.
const CommandRow& FindCommand(const CommandLine& line, const std::vector<std::string>& operands,
                              std::size_t& words) {
    if (operands.empty())
        throw UsageError{"не указана команда"};
    for (const GroupRow& group : line.groups) {
        if (operands[0] != group.name)
            continue;
        if (operands.size() < 2)
            throw UsageError{std::string("не указана ") + group.of};
        // A group's name always takes two words: "history add J R" gives the command "history add"
        // and leaves J and R as its files.
        words = 2;
        if (const CommandRow* found = Named(line.commands, operands[0] + " " + operands[1]))
            return *found;
        throw UsageError{std::string("неизвестная ") + group.of + " \"" + operands[1] + "\""};
    }
    words = 1;
    if (const CommandRow* found = Named(line.commands, operands[0]))
        return *found;
    throw UsageError{"неизвестная команда \"" + operands[0] + "\""};
}

// A name in an option's column that no command has would leave the option taken by none.
void RequireKnownCommands(const CommandLine& line) {
    // Runs on every call, before any argument is read. A wrong table is a programming error, so it
    // throws std::logic_error rather than UsageError.
    for (const OptionRow& row : line.options)
        for (const char* name : row.commands)
            if (!Named(line.commands, name))
                throw std::logic_error(Dashed(row) + ": нет команды \"" + name + "\"");
}

} // namespace

Call ParseCommandLine(int argc, char** argv, const CommandLine& line) {
    RequireKnownCommands(line);
    Scan scan = ScanArguments(argc, argv, line.options);
    // --help or --version needs no command, so the call returns before one is looked for, and a
    // missing command is then no error.
    if (scan.args.help || scan.args.version)
        return {std::move(scan.args), nullptr};
    std::size_t words = 0;
    const CommandRow& command = FindCommand(line, scan.operands, words);
    Call call{std::move(scan.args), &command};
    // The operands after the one or two command words become the files, in the order given.
    call.args.files.assign(scan.operands.begin() + static_cast<std::ptrdiff_t>(words),
                           scan.operands.end());
    const std::size_t files = call.args.files.size();
    // Both bounds are inclusive; equal bounds demand exactly that many files.
    if (files < command.fewestFiles || files > command.mostFiles)
        throw UsageError{command.wrongFiles};
    // Options can only be checked once the command is known, since which options are allowed
    // depends on it; the first option refused ends the call.
    for (const OptionRow* row : scan.given)
        if (!Takes(*row, command.name))
            throw UsageError{Refused(*row, command)};
    // The command's own rules between options run last, on fully filled arguments.
    if (command.check)
        command.check(call.args);
    return call;
}

namespace {

// Each line of a help text under its heading, six blanks in.
std::string Indented(const char* text) {
    // "a\nb" becomes "      a\n      b\n": six blanks open the text and follow every newline.
    std::string lines = "      ";
    for (const char* c = text; *c; ++c)
        lines += *c == '\n' ? std::string("\n      ") : std::string(1, *c);
    return lines + "\n";
}

std::string CommandHelp(const CommandLine& line, const CommandRow& command) {
    std::string text = std::string("  pelvar-batch ") + command.name;
    // operands defaults to "", so only a command that has operands gets the blank and their names.
    if (*command.operands)
        text += std::string(" ") + command.operands;
    text += "\n" + Indented(command.help);
    std::vector<std::string> options;
    for (const OptionRow& row : line.options)
        if (Takes(row, command.name))
            options.push_back(Dashed(row));
    // A command that takes no option shows no "ключи" line.
    if (!options.empty())
        text += "      ключи: " + Listed(options) + "\n";
    return text;
}

std::string OptionHelp(const OptionRow& row) {
    std::string text = "  " + Dashed(row);
    // The value name and the letter are each added only when the row has one.
    if (row.value)
        text += std::string(" ") + row.value;
    if (row.letter)
        text += std::string(", -") + row.letter;
    return text + "\n" + Indented(row.help);
}

} // namespace

// Builds the help in table order: the intro, one block per command with its options, each option
// under "Ключи:", then the notes.
std::string UsageText(const CommandLine& line) {
    std::string text = line.intro;
    for (const CommandRow& command : line.commands)
        text += CommandHelp(line, command);
    text += "Ключи:\n";
    for (const OptionRow& row : line.options)
        text += OptionHelp(row);
    return text + line.notes;
}
