#!/usr/bin/python3
"""Checks every #include of the product and the testing library against the table of
folders in docs/architecture.md: a file may include its own folder, the folders its row
names, and the libraries (Qt, libgsf, libzip, expat, libxlsxwriter, SQLite, libpq,
libcrypto) its row names. A class declared ahead ("class X;") counts as an include of the
folder that defines it, so that no folder names what it may not include. A folder of code
with no row fails too, so that the table stays the whole picture.

usage: check_includes.py SOURCE_ROOT
"""

import os
import re
import sys

LIBRARIES = {
    "Qt": re.compile(r"Q[A-Za-z0-9_]*(/|$)"),
    "libgsf": re.compile(r"gsf/"),
    "libzip": re.compile(r"zip\.h$"),
    "expat": re.compile(r"expat\.h$"),
    "libxlsxwriter": re.compile(r"xlsxwriter(\.h$|/)"),
    "SQLite": re.compile(r"sqlite3\.h$"),
    "libpq": re.compile(r"libpq-fe\.h$"),
    "libcrypto": re.compile(r"openssl/"),
    "GoogleTest": re.compile(r"(gtest|gmock|benchmark)/"),
}
# Code that may include anything and that nothing includes.
UNCHECKED = ("tests/unit", "tests/gui", "tests/fixtures", "bench", "fuzz")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
# A class or struct defined, its body to come, and one declared ahead of its definition.
DEFINED = re.compile(r"^\s*(?:class|struct)\s+([A-Za-z_]\w*)\b[^;(]*$")
DECLARED_AHEAD = re.compile(r"^\s*(?:class|struct)\s+([A-Za-z_]\w*)\s*;")


def read_rules(root):
    """{folder: set of folders and libraries it may include} from the table's rows."""
    rules = {}
    with open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8") as doc:
        for line in doc:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) != 3 or not cells[0].startswith("`"):
                continue
            folder = cells[0].strip("`").rstrip("/")
            allowed = set()
            for token in cells[2].split(","):
                token = token.strip()
                if token.startswith("`"):
                    allowed.add(token.strip("`").rstrip("/"))
                elif token in LIBRARIES:
                    allowed.add(token)
                elif token not in ("", "—"):
                    sys.exit(f"docs/architecture.md: row {folder}: unknown entry {token!r}")
            rules[folder] = allowed
    if not rules:
        sys.exit("docs/architecture.md: no table of folders found")
    return rules


def code_folders(root):
    """Every folder below root that holds .h or .cpp files, as a path relative to root."""
    for path, dirs, files in os.walk(root):
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        if rel == "." or rel.startswith(UNCHECKED):
            continue
        if any(f.endswith((".h", ".cpp")) for f in files):
            yield rel, sorted(f for f in files if f.endswith((".h", ".cpp")))


def lines_of(root, folder, name):
    with open(os.path.join(root, folder, name), encoding="utf-8") as source:
        yield from enumerate(source, 1)


def defining_folders(root, folders):
    """{class name: the folders that define a class of that name}."""
    found = {}
    for folder, files in folders:
        for name in files:
            for _, line in lines_of(root, folder, name):
                match = DEFINED.match(line)
                if match:
                    found.setdefault(match.group(1), set()).add(folder)
    return found


def declared_ahead_problems(root, rules, folders):
    defined = defining_folders(root, folders)
    for folder, files in folders:
        allowed = rules.get(folder, set()) | {folder}
        for name in files:
            for number, line in lines_of(root, folder, name):
                match = DECLARED_AHEAD.match(line)
                if not match or match.group(1) not in defined:
                    continue
                homes = defined[match.group(1)]
                if not homes & allowed:
                    home = sorted(homes)[0]
                    yield (f"{folder}/{name}:{number}: {line.strip()}: {folder}/ may not name "
                           f"what {home}/ defines")


def include_problems(root, rules, folders):
    for folder, files in folders:
        if folder not in rules:
            yield f"{folder}/: a folder of code without a row in docs/architecture.md"
            continue
        allowed = rules[folder] | {folder}
        for name in files:
            for number, line in lines_of(root, folder, name):
                match = INCLUDE.match(line)
                if not match:
                    continue
                kind, target = match.groups()
                closing = '"' if kind == '"' else ">"
                where = f"{folder}/{name}:{number}: #include {kind}{target}{closing}"
                if kind == '"':
                    included = os.path.dirname(target)
                    if included not in allowed:
                        yield f"{where}: {folder}/ may not include {included}/"
                    continue
                for library, pattern in LIBRARIES.items():
                    if pattern.match(target) and library not in allowed:
                        yield f"{where}: {folder}/ may not include {library}"


def problems(root, rules):
    folders = list(code_folders(root))
    yield from include_problems(root, rules, folders)
    yield from declared_ahead_problems(root, rules, folders)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    found = list(problems(root, read_rules(root)))
    for problem in found:
        print(problem)
    if found:
        sys.exit(f"{len(found)} problem(s) against the directions of docs/architecture.md")
    print("every include follows docs/architecture.md")


if __name__ == "__main__":
    main()
