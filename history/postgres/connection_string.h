#pragma once

#include <string>
#include <string_view>
#include <vector>

// A PostgreSQL connection string, a URI (postgresql://user:password@host/db?...) or libpq's
// key=value form: whether a location is one, what libpq is given of it, and where a password
// sits in it, so that no message, window or settings file shows it.
namespace history::postgres {

// Text that starts with "scheme://" or holds a pair "keyword=" of one of libpq's keywords,
// in any case and after any blanks. Such a text is never taken for a file's name, even where
// libpq cannot read it.
bool IsConnectionString(std::string_view location);

// What libpq is given: the blanks around the text dropped and a URI's scheme in lower case,
// the only case libpq knows. Keywords are left as written: libpq refuses "Host=" by name.
std::string Normalised(std::string_view connection);

// libpq's reason why it cannot read the connection string, with its password hidden;
// empty when it can.
std::string ParseError(std::string_view connection);

// The text with every password in it written as "***". A text libpq cannot read shows
// nothing after its scheme and host.
std::string MaskPassword(std::string_view connection);

struct SplitConnection {
    std::string connection; // without its password
    std::string password;   // the one libpq uses; empty when none was written
};
// The password taken out of the text, the rest left as written. A password written
// unquoted with a blank in it runs to the next pair: "password=a b host=db" holds "a b".
SplitConnection TakePassword(std::string_view connection);

// Every form in which the connection's password may turn up in a message: as written, as
// meant and as libpq reads it, and each piece of it that libpq may read as another
// option's value.
std::vector<std::string> PasswordsIn(std::string_view connection);
// message with every one of secrets written as "***", the longest first.
std::string Scrub(std::string message, const std::vector<std::string>& secrets);

} // namespace history::postgres
