#!/usr/bin/python3
"""Writes platform/sans_widths.inc: the advance widths of Liberation Sans Bold, whose
widths are those of the standard Windows sans, for the characters a journal's direction
names are written in. Run it again with another font file to check or renew the table:

    scripts/sans_widths.py /usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf
"""

import struct
import sys

# Printable ASCII, Latin-1, Cyrillic, dashes, quotes, the ellipsis and "№".
CHARACTERS = (list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + list(range(0x400, 0x460)) +
              list(range(0x2010, 0x2027)) + [0x2116])


def tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    found = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        found[tag.decode()] = (offset, length)
    return found


def glyphs(data, at):
    """The Windows Unicode cmap (format 4): character -> glyph."""
    count = struct.unpack(">H", data[at + 2:at + 4])[0]
    for i in range(count):
        platform, encoding, offset = struct.unpack(">HHI", data[at + 4 + 8 * i:at + 12 + 8 * i])
        o = at + offset
        if platform != 3 or encoding != 1 or struct.unpack(">H", data[o:o + 2])[0] != 4:
            continue
        size = struct.unpack(">H", data[o + 6:o + 8])[0]
        n = size // 2
        ends = struct.unpack(">%dH" % n, data[o + 14:o + 14 + size])
        starts = struct.unpack(">%dH" % n, data[o + 16 + size:o + 16 + 2 * size])
        deltas = struct.unpack(">%dh" % n, data[o + 16 + 2 * size:o + 16 + 3 * size])
        ranges_at = o + 16 + 3 * size
        ranges = struct.unpack(">%dH" % n, data[ranges_at:ranges_at + size])
        cmap = {}
        for s in range(n):
            for c in range(starts[s], ends[s] + 1):
                if ranges[s] == 0:
                    glyph = (c + deltas[s]) & 0xFFFF
                else:
                    a = ranges_at + 2 * s + ranges[s] + 2 * (c - starts[s])
                    glyph = struct.unpack(">H", data[a:a + 2])[0]
                    glyph = (glyph + deltas[s]) & 0xFFFF if glyph else 0
                cmap[c] = glyph
        return cmap
    sys.exit("no Windows Unicode character map in the font")


def main():
    data = open(sys.argv[1], "rb").read()
    t = tables(data)
    units = struct.unpack(">H", data[t["head"][0] + 18:t["head"][0] + 20])[0]
    metrics = struct.unpack(">H", data[t["hhea"][0] + 34:t["hhea"][0] + 36])[0]
    at = t["hmtx"][0]
    advances = [struct.unpack(">H", data[at + 4 * i:at + 4 * i + 2])[0] for i in range(metrics)]
    cmap = glyphs(data, t["cmap"][0])
    print("// Made by scripts/sans_widths.py from %s; do not edit." % sys.argv[1].split("/")[-1])
    print("constexpr int kSansUnitsPerEm = %d;" % units)
    print("constexpr SansWidth kBoldSansWidths[] = {")
    for c in CHARACTERS:
        if c in cmap and cmap[c] != 0:
            print("    {0x%04X, %d}," % (c, advances[min(cmap[c], metrics - 1)]))
    print("};")


main()
