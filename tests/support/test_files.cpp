#include "tests/support/test_files.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace testfiles {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

XlsxFacts ReadXlsx(const std::filesystem::path& path) {
    const std::string script = std::string(PELVAR_FIXTURES) + "/../support/read_xlsx.py";
    // Debian's interpreter: it has openpyxl, whatever python3 comes first on PATH.
    const std::string command =
        "/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(path.string()) + " 2>&1";
    XlsxFacts result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        result.output.append(buffer, n);
    result.status = ::pclose(pipe);
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line))
        if (const auto tab = line.find('\t'); tab != std::string::npos)
            result.facts[line.substr(0, tab)] = line.substr(tab + 1);
    return result;
}

} // namespace testfiles
