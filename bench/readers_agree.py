#!/usr/bin/python3
"""Reads the cell values of an .xlsx file with openpyxl and with LibreOffice's headless
conversion to CSV (every sheet), and says whether the two agree cell for cell. For the
files pelvar-batch writes in libxlsxwriter's constant_memory mode, whose texts sit in the
cells instead of a shared string table. Needs soffice (libreoffice-calc-nogui); the tests
do not.

usage: readers_agree.py FILE.xlsx
"""

import csv
import glob
import os
import subprocess
import sys
import tempfile

import openpyxl


def with_openpyxl(path):
    book = openpyxl.load_workbook(path)
    sheets = {}
    for ws in book.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is not None and str(cell.value) != "":
                    cells[(cell.row, cell.column)] = str(cell.value)
        sheets[ws.title] = cells
    return sheets


def with_libreoffice(path, names):
    with tempfile.TemporaryDirectory() as out, tempfile.TemporaryDirectory() as profile:
        # UTF-8, comma, quote; -1: one file per sheet, named FILE-SHEET.csv.
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,"
                        "true,false,false,false,-1", "--outdir", out, path],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stem = os.path.splitext(os.path.basename(path))[0]
        sheets = {}
        for name in names:
            cells = {}
            files = glob.glob(os.path.join(out, "%s-%s.csv" % (stem, name)))
            if files:
                with open(files[0], newline="", encoding="utf-8") as f:
                    for r, row in enumerate(csv.reader(f), start=1):
                        for c, value in enumerate(row, start=1):
                            if value != "":
                                cells[(r, c)] = value
            sheets[name] = cells
        return sheets


def main(path):
    ours = with_openpyxl(path)
    theirs = with_libreoffice(path, list(ours))
    differences = 0
    for name in ours:
        a, b = ours[name], theirs[name]
        for key in sorted(set(a) | set(b)):
            if a.get(key) != b.get(key):
                differences += 1
                if differences <= 10:
                    print("%s R%dC%d: openpyxl %r, LibreOffice %r" % (
                        name, key[0], key[1], a.get(key), b.get(key)))
    count = sum(len(cells) for cells in ours.values())
    if differences:
        print("%d of %d values differ" % (differences, count))
        return 1
    print("openpyxl and LibreOffice read the same %d values in %s" % (count, ", ".join(ours)))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
