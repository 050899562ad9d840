#pragma once

#include <string>
#include <string_view>
#include <vector>

// A PostgreSQL connection string, a URI (postgresql://user:password@host/db?...) or libpq's
// key=value form, read only as far as the history needs: whether a location is one, and
// where a password sits in it, so that no message, window or settings file shows it.
namespace history::postgres {

// postgresql:// or postgres://, or text that starts with one of libpq's keywords and "=".
bool IsConnectionString(std::string_view location);

// The same text with every password in it written as "***".
std::string MaskPassword(std::string_view connection);

struct SplitConnection {
    std::string connection; // without its password
    std::string password;   // as libpq reads it; empty when none was written
};
// The password taken out of the text, the rest left as written.
SplitConnection TakePassword(std::string_view connection);

// Every form in which the connection's password may turn up in a message: as written and
// as read, from the text and from libpq's own parse of it.
std::vector<std::string> PasswordsIn(std::string_view connection);
// message with every one of secrets written as "***".
std::string Scrub(std::string message, const std::vector<std::string>& secrets);

} // namespace history::postgres
