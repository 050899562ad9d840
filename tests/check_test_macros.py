#!/usr/bin/python3
"""Fails on Qt's test macros in a GoogleTest file. QVERIFY, QCOMPARE, QTRY_*, QFAIL and
QSKIP report to Qt's own test runner and then return from the function: inside a
GoogleTest body nothing is recorded and the test passes. Wait with tests/gui/wait_for.h's
WaitFor under ASSERT_TRUE instead.

A GoogleTest file is a .cpp or .h file below SOURCE_ROOT that includes a gtest or gmock
header; comments and string literals are not read.

usage: check_test_macros.py SOURCE_ROOT
"""

import os
import re
import sys

GTEST = re.compile(r'^\s*#\s*include\s*[<"](gtest|gmock)/', re.M)
MACRO = re.compile(r"\bQ(TRY_[A-Z0-9_]+|VERIFY[A-Z0-9_]*|COMPARE[A-Z0-9_]*|FAIL|SKIP)\s*\(")
# Comments, then string and character literals (raw strings are not used in the tests).
NOT_CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(\\.|[^"\\\n])*"|\'(\\.|[^\'\\\n])*\'', re.S)


def blank(match):
    """The matched text with everything but its line breaks blanked, so lines still count."""
    return re.sub(r"[^\n]", " ", match.group(0))


def sources(root):
    for path, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                yield os.path.join(path, name)


def problems(root):
    for path in sources(root):
        with open(path, encoding="utf-8") as source:
            text = source.read()
        if not GTEST.search(text):
            continue
        code = NOT_CODE.sub(blank, text)
        for match in MACRO.finditer(code):
            number = code.count("\n", 0, match.start()) + 1
            where = os.path.relpath(path, root).replace(os.sep, "/")
            yield (f"{where}:{number}: {match.group(0).rstrip('(').strip()} in a GoogleTest "
                   "file returns silently; use ASSERT_TRUE(testwait::WaitFor(...)) or EXPECT_*")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = list(problems(sys.argv[1]))
    for problem in found:
        print(problem)
    if found:
        sys.exit(f"{len(found)} Qt test macro(s) in GoogleTest files")
    print("no Qt test macro in a GoogleTest file")


if __name__ == "__main__":
    main()
