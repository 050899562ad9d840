#!/usr/bin/python3
"""Turns a journal of tab-separated rows (ltg1, ltg2, PDC link, direction) into a workbook:
two heading rows, then one row per line from row 3 on, numbers as numeric cells. By the
target's extension: .xls written by python3-xlwt, .xlsx by python3-openpyxl, .ods part by
part here. An .xls sheet ends at row 65,536, so at most 65,534 rows fit.

usage: make_journal.py JOURNAL.tsv JOURNAL.xls|JOURNAL.xlsx|JOURNAL.ods
"""

import sys
import zipfile
from xml.sax.saxutils import escape

import xlwt

MAX_ROWS = 65534
TITLES = ["LTG", "LTG", "PDC", "Направление"]


def rows_of(source):
    with open(source, encoding="utf-8") as rows:
        for line in rows:
            ltg1, ltg2, pdc, direction = line.rstrip("\n").split("\t")
            yield int(ltg1), int(ltg2), int(pdc), direction


def xlsx(source, target):
    import openpyxl
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Журнал")
    sheet.append(["Журнал кроссировок"])
    sheet.append(TITLES)
    for row in rows_of(source):
        sheet.append(list(row))
    book.save(target)


def ods(source, target):
    def text(t):
        return ('<table:table-cell office:value-type="string"><text:p>%s</text:p>'
                "</table:table-cell>" % escape(t))

    def number(n):
        return ('<table:table-cell office:value-type="float" office:value="%d"><text:p>%d'
                "</text:p></table:table-cell>" % (n, n))

    parts = ['<?xml version="1.0" encoding="UTF-8"?><office:document-content '
             'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
             'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
             'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">'
             '<office:body><office:spreadsheet><table:table table:name="Журнал">',
             "<table:table-row>" + text("Журнал кроссировок") + "</table:table-row>",
             "<table:table-row>" + "".join(text(t) for t in TITLES) + "</table:table-row>"]
    for ltg1, ltg2, pdc, direction in rows_of(source):
        parts.append("<table:table-row>" + number(ltg1) + number(ltg2) + number(pdc) +
                     text(direction) + "</table:table-row>")
    parts.append("</table:table></office:spreadsheet></office:body></office:document-content>")
    with zipfile.ZipFile(target, "w") as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet",
                   zipfile.ZIP_STORED)
        z.writestr("content.xml", "".join(parts), zipfile.ZIP_DEFLATED)


def main(source, target):
    if target.endswith(".xlsx"):
        return xlsx(source, target)
    if target.endswith(".ods"):
        return ods(source, target)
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
