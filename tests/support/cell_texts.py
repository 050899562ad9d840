#!/usr/bin/python3
"""Prints every cell of one sheet of an .xlsx as openpyxl reads it, one per line:
ADDRESS<TAB>TYPE<TAB>VALUE, TYPE being openpyxl's data type ("s" text, "n" number,
"f" formula, ...) and VALUE the value as JSON, so that any character shows.

usage: cell_texts.py FILE.xlsx SHEET
"""

import json
import sys

import openpyxl


def main(path, name):
    try:
        sheet = openpyxl.load_workbook(path)[name]
    except Exception as error:  # the caller wants to see any failure to read
        print("unreadable: %s" % error, file=sys.stderr)
        return 2
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is not None:
                print("%s\t%s\t%s" % (cell.coordinate, cell.data_type, json.dumps(cell.value, ensure_ascii=False)))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
