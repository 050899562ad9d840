#pragma once

#include <filesystem>
#include <map>
#include <string>

// Small file and process helpers shared by the tests.
namespace testfiles {

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// text as one word for /bin/sh.
std::string ShellQuote(const std::string& text);

// What an independent reader (openpyxl, through tests/support/read_xlsx.py) finds in an
// .xlsx file, as "key" -> "value".
struct XlsxFacts {
    int status = -1;    // the reader's exit status; 0 when it could read the file
    std::string output; // everything it printed
    std::map<std::string, std::string> facts;
};
XlsxFacts ReadXlsx(const std::filesystem::path& path);

} // namespace testfiles
