#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/report_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"

// pelvar-batch run as a script would run it, in a folder of the test's own, on reports made
// for the test.
class BatchRuns : public ::testing::Test {
protected:
    explicit BatchRuns(const std::string& prefix) : scratch(prefix) {}

    static std::string Command(const std::vector<std::string>& args) {
        std::string command = testfiles::ShellQuote(PELVAR_BATCH);
        for (const std::string& arg : args)
            command += " " + testfiles::ShellQuote(arg);
        return command;
    }
    testfiles::Outcome Batch(const std::vector<std::string>& args) const {
        return testfiles::Shell(Command(args), dir);
    }

    // A report of lines 1-0-L, line L's counter n at seed + L * 100 + n.
    std::string Report(const std::string& name, int seed, int lines = 3) const {
        std::vector<std::string> text;
        for (int l = 0; l < lines; ++l) {
            const auto block = fake::ReportBlock::Tgrp(1, 0, l, seed + l * 100);
            text.insert(text.end(), block.lines.begin(), block.lines.end());
        }
        text.insert(text.end(), 4, "");
        const std::filesystem::path path = dir / name;
        testfiles::WriteFile(path, fake::JoinLines(text));
        return path.string();
    }

    testfiles::ScratchFolder scratch;
    const std::filesystem::path& dir = scratch.Path();
};
