#include "history/postgres/connection_string.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <set>

#include <libpq-fe.h>

namespace history::postgres {

namespace {

constexpr std::string_view kHidden = "***";
constexpr std::string_view kCut = "…";
// Where libpq may end one value and go on with another inside a password written unencoded
// or unquoted.
constexpr std::string_view kBreaks = "/@:?&=#,' \t\r\n\\";
// A piece of a password this short is hidden within what libpq read it as, not wherever it
// stands: two letters would blank out every word that holds them.
constexpr std::size_t kShortestPiece = 2;

using Options = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

// Where a password is written: its value, and the whole part that would go with it
// (":secret" in a URI's user part, "password=secret" elsewhere).
struct Span {
    std::size_t partBegin, partEnd;
    std::size_t valueBegin, valueEnd;
    std::string value; // as the user meant it
};

// One key = value pair of libpq's form.
struct Pair {
    std::string_view key;
    std::size_t keyBegin, valueBegin, end;
    std::string value; // as libpq reads it
    bool quoted;
};

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t begin = SkipBlanks(text, 0);
    std::size_t end = text.size();
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The length of "scheme://" at the start of text; 0 when there is none.
std::size_t SchemeLength(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (std::isalpha(static_cast<unsigned char>(text[i])) != 0 ||
                               (i > 0 && (std::isdigit(static_cast<unsigned char>(text[i])) != 0 ||
                                          text[i] == '+' || text[i] == '-' || text[i] == '.'))))
        ++i;
    return i > 0 && text.substr(i, 3) == "://" ? i + 3 : 0;
}

const std::set<std::string, std::less<>>& Keywords() {
    static const std::set<std::string, std::less<>> keywords = [] {
        std::set<std::string, std::less<>> names;
        const Options options(PQconndefaults(), &PQconninfoFree);
        for (const PQconninfoOption* o = options.get(); o && o->keyword; ++o)
            names.insert(o->keyword);
        return names;
    }();
    return keywords;
}

// Whether a pair of one of libpq's keywords starts at i.
bool KeywordPairAt(std::string_view text, std::size_t i, bool anyCase) {
    std::size_t end = i;
    while (end < text.size() && IsWordChar(text[end]))
        ++end;
    const std::string key =
        anyCase ? Lower(text.substr(i, end - i)) : std::string(text.substr(i, end - i));
    end = SkipBlanks(text, end);
    return end > i && end < text.size() && text[end] == '=' && Keywords().count(key) != 0;
}

// A value as libpq reads it: quoted with ' or running to a blank; a backslash takes the
// next character as it is.
std::size_t ReadValue(std::string_view text, std::size_t i, Pair& pair) {
    pair.quoted = i < text.size() && text[i] == '\'';
    if (pair.quoted)
        ++i;
    while (i < text.size()) {
        if (pair.quoted ? text[i] == '\'' : IsBlank(text[i]))
            break;
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        pair.value += text[i++];
    }
    return pair.quoted && i < text.size() ? i + 1 : i;
}

// Every pair in the text; a word without "=" (libpq stops there) is stepped over, so
// that a password after it is found all the same.
std::vector<Pair> Pairs(std::string_view text) {
    std::vector<Pair> pairs;
    std::size_t i = SkipBlanks(text, 0);
    while (i < text.size()) {
        Pair pair{{}, i, 0, 0, {}, false};
        while (i < text.size() && text[i] != '=' && !IsBlank(text[i]))
            ++i;
        pair.key = text.substr(pair.keyBegin, i - pair.keyBegin);
        i = SkipBlanks(text, i);
        if (i >= text.size() || text[i] != '=')
            continue;
        pair.valueBegin = SkipBlanks(text, i + 1);
        pair.end = ReadValue(text, pair.valueBegin, pair);
        i = SkipBlanks(text, pair.end);
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

// An unquoted password followed by words that start no pair of libpq's: what the user
// meant runs on to the next pair.
Span MeantPassword(std::string_view text, const Pair& pair) {
    Span span{pair.keyBegin, pair.end, pair.valueBegin, pair.end, pair.value};
    if (pair.quoted)
        return span;
    std::size_t i = pair.end;
    while (true) {
        i = SkipBlanks(text, i);
        if (i >= text.size() || KeywordPairAt(text, i, false))
            break;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        span.partEnd = span.valueEnd = i;
    }
    if (span.valueEnd != pair.end)
        span.value = std::string(text.substr(span.valueBegin, span.valueEnd - span.valueBegin));
    return span;
}

std::vector<Span> KeywordPasswords(std::string_view text) {
    std::vector<Span> found;
    for (const Pair& pair : Pairs(text))
        if (pair.key == "password" && (found.empty() || pair.keyBegin >= found.back().partEnd))
            found.push_back(MeantPassword(text, pair));
    return found;
}

// In a URI the user part ends at the last "@" before the query: a password with an
// unencoded "/" or "@" in it is hidden whole all the same.
std::vector<Span> UriPasswords(std::string_view text, std::size_t start) {
    std::vector<Span> found;
    const std::size_t query = std::min(text.find('?', start), text.size());
    const std::size_t at = text.substr(0, query).rfind('@');
    if (at != std::string_view::npos && at >= start) {
        const std::size_t colon = text.substr(0, at).find(':', start);
        if (colon != std::string_view::npos)
            found.push_back(
                {colon, at, colon + 1, at, PercentDecoded(text.substr(colon + 1, at - colon - 1))});
    }
    std::size_t param = query + 1;
    while (param < text.size()) {
        const std::size_t end = std::min(text.find('&', param), text.size());
        const std::size_t equals = text.find('=', param);
        if (equals < end && text.substr(param, equals - param) == "password")
            found.push_back({param, end, equals + 1, end,
                             PercentDecoded(text.substr(equals + 1, end - equals - 1))});
        param = end + 1;
    }
    return found;
}

// The text once, as libpq and as we read it.
struct Reading {
    std::string text;
    std::size_t scheme = 0; // the length of "scheme://"; 0 for key=value
    std::vector<Span> spans;
    Options options{nullptr, &PQconninfoFree}; // libpq's; none when it cannot read the text
    std::string error;                         // libpq's reason then
};

Reading Read(std::string_view connection) {
    Reading r;
    r.text = Normalised(connection);
    r.scheme = SchemeLength(r.text);
    r.spans = r.scheme != 0 ? UriPasswords(r.text, r.scheme) : KeywordPasswords(r.text);
    char* error = nullptr;
    r.options.reset(PQconninfoParse(r.text.c_str(), &error));
    if (error) {
        r.error = Trimmed(error);
        PQfreemem(error);
    }
    if (!r.options && r.error.empty())
        r.error = "нет памяти";
    return r;
}

std::optional<std::string> LibpqPassword(const Reading& r) {
    for (const PQconninfoOption* o = r.options.get(); o && o->keyword; ++o)
        if (std::string_view(o->keyword) == "password" && o->val)
            return std::string(o->val);
    return std::nullopt;
}

// Spans in order, none inside another: each is replaced from the last one back.
std::string Replaced(std::string_view text, const std::vector<Span>& spans, bool whole) {
    std::string result(text);
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        if (whole)
            result.erase(span->partBegin, span->partEnd - span->partBegin);
        else if (span->valueEnd > span->valueBegin)
            result.replace(span->valueBegin, span->valueEnd - span->valueBegin, kHidden);
    }
    return result;
}

// A URI libpq cannot read: its scheme and its host, where the host is plain to see.
std::string UnreadUri(const Reading& r) {
    const std::string_view text = r.text;
    const std::size_t query = std::min(text.find('?', r.scheme), text.size());
    const std::size_t at = text.substr(0, query).rfind('@');
    const bool user = at != std::string_view::npos && at >= r.scheme;
    const std::size_t begin = user ? at + 1 : r.scheme;
    std::size_t end = std::min(text.find_first_of("/?", begin), text.size());
    if (!user)
        end = std::min(end, text.find(':', begin)); // "user:password" without its "@"
    return std::string(text.substr(0, r.scheme)) + std::string(text.substr(begin, end - begin)) +
           std::string(kCut);
}

// key=value that libpq cannot read: its host alone.
std::string UnreadKeywords(const Reading& r) {
    for (const Pair& pair : Pairs(r.text))
        if (Lower(pair.key) == "host")
            return std::string(pair.key) + "=" + pair.value + " " + std::string(kCut);
    return std::string(kCut);
}

bool Located(const Reading& r, std::string_view password) {
    return std::any_of(r.spans.begin(), r.spans.end(), [&](const Span& span) {
        return span.value.find(password) != std::string::npos;
    });
}

std::string Shown(const Reading& r) {
    if (!r.options)
        return r.scheme != 0 ? UnreadUri(r) : UnreadKeywords(r);
    std::string shown = Replaced(r.text, r.spans, false);
    // A password libpq found where we did not look for one.
    const std::optional<std::string> password = LibpqPassword(r);
    if (password && !password->empty() && !Located(r, *password))
        shown = Scrub(std::move(shown), {*password});
    return shown;
}

std::vector<std::string> Pieces(std::string_view password) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    while (begin <= password.size()) {
        const std::size_t end = std::min(password.find_first_of(kBreaks, begin), password.size());
        if (end - begin >= kShortestPiece && end - begin < password.size())
            pieces.emplace_back(password.substr(begin, end - begin));
        begin = end + 1;
    }
    return pieces;
}

// What libpq may quote of a password it read in pieces: each option's value that holds a
// piece, whole (a word of the message is not cut), and the longer pieces themselves. Every
// piece when libpq could not read the text, since its message may quote any word of it.
void AddPieces(const Reading& r, const std::string& password, std::vector<std::string>& secrets) {
    for (const std::string& piece : Pieces(password)) {
        if (!r.options || piece.size() > kShortestPiece)
            secrets.push_back(piece);
        for (const PQconninfoOption* o = r.options.get(); o && o->keyword; ++o)
            if (std::string_view(o->keyword) != "password" && o->val &&
                std::string_view(o->val).find(piece) != std::string_view::npos)
                secrets.emplace_back(o->val);
    }
}

// What is left of a URI once its password is out: no "?&", "&&" or "?" at the end of its
// query, and no "@" behind a user part that held only a password.
std::string TidyUri(const std::string& text) {
    std::string tidy = text;
    const std::size_t query = text.find('?');
    if (query != std::string::npos) {
        tidy = text.substr(0, query + 1);
        std::size_t param = query + 1;
        while (param <= text.size()) {
            const std::size_t end = std::min(text.find('&', param), text.size());
            if (end > param)
                tidy += (tidy.back() == '?' ? "" : "&") + text.substr(param, end - param);
            param = end + 1;
        }
        if (tidy.back() == '?')
            tidy.pop_back();
    }
    const std::size_t prefix = SchemeLength(tidy);
    if (prefix != 0 && tidy.size() > prefix && tidy[prefix] == '@')
        tidy.erase(prefix, 1);
    return tidy;
}

std::string TidyBlanks(const std::string& text) {
    std::string tidy;
    bool blank = false;
    for (char c : text) {
        if (IsBlank(c)) {
            blank = !tidy.empty();
            continue;
        }
        if (blank)
            tidy += ' ';
        blank = false;
        tidy += c;
    }
    return tidy;
}

} // namespace

bool IsConnectionString(std::string_view location) {
    const std::string_view text = Trimmed(location);
    if (SchemeLength(text) != 0)
        return true;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((i == 0 || IsBlank(text[i - 1])) && KeywordPairAt(text, i, true))
            return true;
    return false;
}

std::string Normalised(std::string_view connection) {
    std::string text(Trimmed(connection));
    const std::size_t scheme = SchemeLength(text);
    for (std::size_t i = 0; i < scheme; ++i)
        text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    return text;
}

std::string ParseError(std::string_view connection) {
    const Reading r = Read(connection);
    if (r.options)
        return {};
    std::string error = r.error;
    // libpq quotes a whole URI it cannot read.
    for (std::size_t at = error.find(r.text); !r.text.empty() && at != std::string::npos;
         at = error.find(r.text, at + 1))
        error.replace(at, r.text.size(), Shown(r));
    return Scrub(std::move(error), PasswordsIn(connection));
}

std::string MaskPassword(std::string_view connection) {
    return Shown(Read(connection));
}

SplitConnection TakePassword(std::string_view connection) {
    const Reading r = Read(connection);
    SplitConnection split;
    // Of two, libpq takes the one it reads last.
    if (!r.spans.empty())
        split.password = r.spans.back().value;
    const std::string rest = Replaced(r.text, r.spans, true);
    split.connection = r.spans.empty() ? r.text : r.scheme != 0 ? TidyUri(rest) : TidyBlanks(rest);
    return split;
}

std::vector<std::string> PasswordsIn(std::string_view connection) {
    const Reading r = Read(connection);
    std::vector<std::string> secrets;
    for (const Span& span : r.spans) {
        secrets.push_back(span.value);
        secrets.push_back(r.text.substr(span.valueBegin, span.valueEnd - span.valueBegin));
        AddPieces(r, span.value, secrets);
    }
    if (const std::optional<std::string> password = LibpqPassword(r))
        secrets.push_back(*password);
    std::erase(secrets, std::string());
    std::sort(secrets.begin(), secrets.end());
    secrets.erase(std::unique(secrets.begin(), secrets.end()), secrets.end());
    return secrets;
}

std::string Scrub(std::string message, const std::vector<std::string>& secrets) {
    // The longest first: a password that holds another is hidden whole.
    std::vector<std::string> ordered = secrets;
    std::sort(ordered.begin(), ordered.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& secret : ordered) {
        if (secret.empty())
            continue;
        for (std::size_t at = message.find(secret); at != std::string::npos;
             at = message.find(secret, at + kHidden.size()))
            message.replace(at, secret.size(), kHidden);
    }
    return message;
}

} // namespace history::postgres
