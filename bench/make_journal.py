#!/usr/bin/python3
"""Turns a journal of tab-separated rows (ltg1, ltg2, PDC link, direction) into an .xls
written by python3-xlwt: two heading rows, then one row per line from row 3 on, numbers
as numeric cells. An .xls sheet ends at row 65,536, so at most 65,534 rows fit.

usage: make_journal.py JOURNAL.tsv JOURNAL.xls
"""

import sys

import xlwt

MAX_ROWS = 65534


def main(source, target):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Журнал")
    sheet.write(0, 0, "Журнал кроссировок")
    for column, title in enumerate(["LTG", "LTG", "PDC", "Направление"]):
        sheet.write(1, column, title)
    with open(source, encoding="utf-8") as rows:
        for r, line in enumerate(rows):
            if r >= MAX_ROWS:
                sys.exit("%s: more than %d rows do not fit an .xls sheet" % (source, MAX_ROWS))
            ltg1, ltg2, pdc, direction = line.rstrip("\n").split("\t")
            sheet.write(r + 2, 0, int(ltg1))
            sheet.write(r + 2, 1, int(ltg2))
            sheet.write(r + 2, 2, int(pdc))
            sheet.write(r + 2, 3, direction)
    book.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
