#!/usr/bin/python3
"""Reads an .xlsx file with openpyxl, a reader other than ours, and prints what it holds.

One fact per line, "key<TAB>value", keys in a stable order:
  sheets                 names, joined by "|"
  active                 name of the active sheet
  S!freeze               top-left cell of the scrolling pane, or nothing
  S!selection            the selected cells
  S!merges               merged ranges, sorted, joined by " "
  S!col.C                width of column C, where the file sets one
  S!row.2                height of row 2, where the file sets one
  S!A1.value             "s:" text, "n:" number, or "-" for a cell without value
  S!A1.format            number format
  defaultfont            name and size of the workbook's default font, that of its Normal
                         style, in whose digits column widths count
  S!A1.font              size=.. bold=0|1 color=RRGGBB|auto
  S!A1.fontname          the font's name
  S!A1.align             h=.. v=.. wrap=0|1 shrink=0|1 rotation=..
  S!A1.border            left=.. right=.. top=.. bottom=.. (line styles, "none" for none)
  S!A1.cellborder        the same, as the cell's own style in the file says; openpyxl
                         redraws the borders of merged cells from their top-left cell
  S!page                 orientation=.. paper=.. (the paper's number, "-" for none)
  S!margins              left=.. right=.. top=.. bottom=.. header=.. footer=.. (inches)
  S!titles               rows=.. columns=.. repeated on every printed page, "-" for none
  S!header.left          the text of a part of the page header (left, center, right),
  S!header.left.font     and its font, where it has one; the same for the footer
Exits with status 2 and a message when the file cannot be read.
"""

import sys
import xml.etree.ElementTree as ET
import zipfile

import openpyxl
from openpyxl.utils import get_column_letter


def flag(value):
    return "1" if value else "0"


def color(font):
    c = font.color
    if c is None or c.type != "rgb" or not isinstance(c.rgb, str):
        return "auto"
    return c.rgb[-6:].upper()


def number(value):
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def own_borders(path):
    """Each cell's borders straight from the file's XML: "Sheet!A1" -> text."""
    with zipfile.ZipFile(path) as z:
        styles = ET.fromstring(z.read("xl/styles.xml"))
        borders = []
        for b in styles.find("{%s}borders" % MAIN):
            sides = []
            for side in ("left", "right", "top", "bottom"):
                e = b.find("{%s}%s" % (MAIN, side))
                sides.append(e.get("style") if e is not None and e.get("style") else "none")
            borders.append("left=%s right=%s top=%s bottom=%s" % tuple(sides))
        xfs = [int(xf.get("borderId", "0")) for xf in styles.find("{%s}cellXfs" % MAIN)]
        targets = {r.get("Id"): r.get("Target")
                   for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))}
        result = {}
        for sheet in ET.fromstring(z.read("xl/workbook.xml")).find("{%s}sheets" % MAIN):
            target = targets[sheet.get("{%s}id" % RELS)]
            member = target[1:] if target.startswith("/") else "xl/" + target
            for c in ET.fromstring(z.read(member)).iter("{%s}c" % MAIN):
                result[sheet.get("name") + "!" + c.get("r")] = borders[xfs[int(c.get("s", "0"))]]
        return result


def default_font(path):
    """The first font of styles.xml, which the Normal style uses."""
    with zipfile.ZipFile(path) as z:
        styles = ET.fromstring(z.read("xl/styles.xml"))
    font = styles.find("{%s}fonts" % MAIN)[0]
    name = font.find("{%s}name" % MAIN)
    size = font.find("{%s}sz" % MAIN)
    return "%s %s" % (name.get("val") if name is not None else "-",
                      size.get("val") if size is not None else "-")


def printing(ws, out):
    s = ws.title
    setup = ws.page_setup
    out.append((s + "!page", "orientation=%s paper=%s" % (
        setup.orientation or "default", setup.paperSize or "-")))
    m = ws.page_margins
    out.append((s + "!margins", "left=%s right=%s top=%s bottom=%s header=%s footer=%s" % tuple(
        number(v) for v in (m.left, m.right, m.top, m.bottom, m.header, m.footer))))
    out.append((s + "!titles", "rows=%s columns=%s" % (
        ws.print_title_rows or "-", ws.print_title_cols or "-")))
    for name, item in (("header", ws.oddHeader), ("footer", ws.oddFooter)):
        for part in ("left", "center", "right"):
            text = getattr(item, part)
            if text.text:
                out.append((s + "!%s.%s" % (name, part), text.text))
            if text.font:
                out.append((s + "!%s.%s.font" % (name, part), text.font))


def main(path):
    try:
        book = openpyxl.load_workbook(path)
        cell_borders = own_borders(path)
    except Exception as error:  # any failure to read is what the caller wants to see
        print("unreadable: %s" % error, file=sys.stderr)
        return 2
    out = []
    out.append(("sheets", "|".join(book.sheetnames)))
    out.append(("active", book.active.title))
    out.append(("defaultfont", default_font(path)))
    for ws in book.worksheets:
        s = ws.title
        out.append((s + "!freeze", ws.freeze_panes or ""))
        out.append((s + "!selection", ws.sheet_view.selection[0].sqref if ws.sheet_view.selection else ""))
        out.append((s + "!merges", " ".join(sorted(str(r) for r in ws.merged_cells.ranges))))
        printing(ws, out)
        for letter, dim in sorted(ws.column_dimensions.items()):
            if dim.customWidth and dim.width is not None:
                first, last = dim.min or 0, dim.max or 0
                if first and last and last > first:
                    for col in range(first, last + 1):
                        out.append((s + "!col." + get_column_letter(col), number(dim.width)))
                else:
                    out.append((s + "!col." + letter, number(dim.width)))
        for row, dim in sorted(ws.row_dimensions.items()):
            if dim.ht is not None:
                out.append((s + "!row." + str(row), number(dim.ht)))
        for (row, col), cell in sorted(ws._cells.items()):
            key = s + "!" + get_column_letter(col) + str(row)
            v = cell.value
            if v is None:
                value = "-"
            elif isinstance(v, str):
                value = "s:" + v
            elif isinstance(v, (int, float)):
                value = "n:" + number(v)
            else:
                value = "?:" + str(v)
            out.append((key + ".value", value))
            out.append((key + ".format", cell.number_format))
            f = cell.font
            out.append((key + ".font", "size=%s bold=%s color=%s" % (
                number(f.sz) if f.sz is not None else "-", flag(f.b), color(f))))
            out.append((key + ".fontname", f.name or "-"))
            a = cell.alignment
            out.append((key + ".align", "h=%s v=%s wrap=%s shrink=%s rotation=%s" % (
                a.horizontal or "general", a.vertical or "bottom", flag(a.wrap_text),
                flag(a.shrink_to_fit), int(a.text_rotation or 0))))
            b = cell.border
            out.append((key + ".border", "left=%s right=%s top=%s bottom=%s" % tuple(
                (side.style or "none") for side in (b.left, b.right, b.top, b.bottom))))
            out.append((key + ".cellborder", cell_borders.get(key, "-")))
    for key, value in out:
        # Keys and values stay on one line whatever the text holds.
        print("%s\t%s" % (key, value.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
