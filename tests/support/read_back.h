#pragma once

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_files.h"

namespace testfiles {

// What openpyxl finds in an .xlsx file; a file it cannot read fails the test.
inline std::map<std::string, std::string> ReadBack(const std::filesystem::path& path) {
    const XlsxFacts read = ReadXlsx(path);
    EXPECT_EQ(read.status, 0) << "openpyxl could not read " << path << ":\n" << read.output;
    return read.facts;
}

} // namespace testfiles
