#include "history/postgres/connection_string.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

#include <libpq-fe.h>

namespace history::postgres {

namespace {

constexpr std::string_view kUriPrefixes[] = {"postgresql://", "postgres://"};
constexpr std::string_view kHidden = "***";

// Where a password is written: its value, and the whole part that would go with it
// (":secret" in a URI's user part, "password=secret" elsewhere).
struct Span {
    std::size_t partBegin, partEnd;
    std::size_t valueBegin, valueEnd;
    std::string value; // as libpq reads it
};

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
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

std::size_t UriPrefix(std::string_view text) {
    for (std::string_view prefix : kUriPrefixes)
        if (text.substr(0, prefix.size()) == prefix)
            return prefix.size();
    return 0;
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

// key = value pairs as libpq reads them: a value is quoted with ' or runs to a blank, and a
// backslash takes the next character as it is.
std::vector<Span> KeywordPasswords(std::string_view text) {
    std::vector<Span> found;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i >= text.size())
            break;
        const std::size_t keyBegin = i;
        while (i < text.size() && text[i] != '=' && !IsBlank(text[i]))
            ++i;
        const std::string_view key = text.substr(keyBegin, i - keyBegin);
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i >= text.size() || text[i] != '=')
            break;
        ++i;
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        const std::size_t valueBegin = i;
        std::string value;
        const bool quoted = i < text.size() && text[i] == '\'';
        if (quoted)
            ++i;
        while (i < text.size()) {
            if (quoted ? text[i] == '\'' : IsBlank(text[i]))
                break;
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            value += text[i++];
        }
        if (quoted && i < text.size())
            ++i;
        if (key == "password")
            found.push_back({keyBegin, i, valueBegin, i, value});
    }
    return found;
}

std::vector<Span> Passwords(std::string_view text) {
    const std::size_t prefix = UriPrefix(text);
    return prefix != 0 ? UriPasswords(text, prefix) : KeywordPasswords(text);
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
    const std::size_t prefix = UriPrefix(tidy);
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

const std::set<std::string, std::less<>>& Keywords() {
    static const std::set<std::string, std::less<>> keywords = [] {
        std::set<std::string, std::less<>> names;
        std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconndefaults(),
                                                                             &PQconninfoFree);
        for (const PQconninfoOption* o = options.get(); o && o->keyword; ++o)
            names.insert(o->keyword);
        return names;
    }();
    return keywords;
}

} // namespace

bool IsConnectionString(std::string_view location) {
    if (UriPrefix(location) != 0)
        return true;
    std::size_t i = 0;
    while (i < location.size() && IsBlank(location[i]))
        ++i;
    const std::size_t begin = i;
    while (i < location.size() &&
           (std::isalnum(static_cast<unsigned char>(location[i])) != 0 || location[i] == '_'))
        ++i;
    const std::string_view key = location.substr(begin, i - begin);
    while (i < location.size() && IsBlank(location[i]))
        ++i;
    return i < location.size() && location[i] == '=' && Keywords().count(key) != 0;
}

std::string MaskPassword(std::string_view connection) {
    return Replaced(connection, Passwords(connection), false);
}

SplitConnection TakePassword(std::string_view connection) {
    const std::vector<Span> spans = Passwords(connection);
    SplitConnection split;
    // Of two, libpq takes the one it reads last.
    if (!spans.empty())
        split.password = spans.back().value;
    const std::string rest = Replaced(connection, spans, true);
    split.connection = spans.empty()                ? std::string(connection)
                       : UriPrefix(connection) != 0 ? TidyUri(rest)
                                                    : TidyBlanks(rest);
    return split;
}

std::vector<std::string> PasswordsIn(std::string_view connection) {
    std::vector<std::string> secrets;
    for (const Span& span : Passwords(connection)) {
        secrets.push_back(span.value);
        secrets.emplace_back(connection.substr(span.valueBegin, span.valueEnd - span.valueBegin));
    }
    char* error = nullptr;
    const std::string text(connection);
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(text.c_str(), &error), &PQconninfoFree);
    PQfreemem(error);
    for (const PQconninfoOption* o = options.get(); o && o->keyword; ++o)
        if (std::string_view(o->keyword) == "password" && o->val)
            secrets.emplace_back(o->val);
    std::erase(secrets, std::string());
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
