#!/usr/bin/python3
"""Journals for the hostile-input tests, written by python3-xlwt at test time.

make_hostile_journal.py full OUT.xls
    every row an .xls sheet has: headings in rows 1 and 2, then rows 3 to 65,536, the
    i-th of them (from 0) for LTG 100 + i // 1024, (i // 32) % 32 and PDC link i % 32,
    direction "Строка N" with N its row number
make_hostile_journal.py names OUT.xls NAMES.json
    one row per name of the JSON list, the k-th (from 1) for LTG 1-0 and PDC link k
"""

import json
import sys

import xlwt


def headed_sheet(book):
    sheet = book.add_sheet("Журнал")
    sheet.write(0, 0, "Журнал кроссировок")
    for column, title in enumerate(["LTG", "LTG", "PDC", "Направление"]):
        sheet.write(1, column, title)
    return sheet


def full(target):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = headed_sheet(book)
    for i in range(65534):
        row = i + 2
        sheet.write(row, 0, 100 + i // 1024)
        sheet.write(row, 1, (i // 32) % 32)
        sheet.write(row, 2, i % 32)
        sheet.write(row, 3, "Строка %d" % (row + 1))
    book.save(target)


def names(target, source):
    with open(source, encoding="utf-8") as f:
        texts = json.load(f)
    book = xlwt.Workbook(encoding="utf-8")
    sheet = headed_sheet(book)
    for k, text in enumerate(texts, start=1):
        row = k + 1
        sheet.write(row, 0, 1)
        sheet.write(row, 1, 0)
        sheet.write(row, 2, k)
        sheet.write(row, 3, text)
    book.save(target)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "full":
        full(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "names":
        names(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
