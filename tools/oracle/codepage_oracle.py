#!/usr/bin/env python3
"""Writes the code page vector table that the translation tests compare the code page service with.

The oracle is Python 3's own codecs, run over every BMP code point (surrogates excluded). Where Python's tables
are known to differ from what Windows' WideCharToMultiByte gives, the Windows result is written:
  - cp932: Python encodes the 373 IBM extension characters to the NEC-selected rows ED/EE; Windows uses the
    IBM rows FA/FB/FC.
  - gbk: Python lacks 0x80 for the euro sign, which code page 936 has.
  - single-byte code pages: Windows maps every control character (U+0000..U+001F, U+007F) to itself.

Output format (one code page after the other):
  cp <number> <python codec>
  <first code point, hex> <count> <bytes of the first, hex>
A line stands for count consecutive code points whose byte strings, read as big-endian integers, also go up by
one; code points not listed have no mapping (the converter writes '?'). For iso2022_jp the two JIS bytes are
listed without the ESC $ B ... ESC ( B framing that one character gets.

Usage: codepage_oracle.py > tests/service_object/translation/codepage_vectors.txt
"""
import sys

CODE_PAGES = [
    (437, "cp437"), (850, "cp850"), (858, "cp858"), (860, "cp860"), (862, "cp862"), (864, "cp864"),
    (866, "cp866"), (932, "cp932"), (936, "gbk"), (950, "cp950"), (50220, "iso2022_jp"),
]
SINGLE_BYTE = {437, 850, 858, 860, 862, 864, 866}
JIS_START, JIS_END = b"\x1b$B", b"\x1b(B"


def mapping(cp, codec):
    table = {}
    for c in range(0x10000):
        if 0xD800 <= c <= 0xDFFF:
            continue
        try:
            b = chr(c).encode(codec)
        except UnicodeEncodeError:
            continue
        table[c] = b
    if cp in SINGLE_BYTE:
        for c in list(range(0x20)) + [0x7F]:
            table[c] = bytes([c])
    if cp == 932:
        ibm = {}
        for lead in (0xFA, 0xFB, 0xFC):
            for trail in range(0x40, 0xFD):
                try:
                    ch = bytes([lead, trail]).decode("cp932")
                except UnicodeDecodeError:
                    continue
                ibm.setdefault(ord(ch), bytes([lead, trail]))
        for c, b in table.items():
            if len(b) == 2 and b[0] in (0xED, 0xEE) and c in ibm:
                table[c] = ibm[c]
    if cp == 936:
        table[0x20AC] = b"\x80"
    if cp == 50220:
        for c, b in list(table.items()):
            if b.startswith(JIS_START) and b.endswith(JIS_END):
                table[c] = b[len(JIS_START):-len(JIS_END)]
    return table


def runs(table):
    start = prev_c = prev_v = prev_len = None
    count = 0
    for c in sorted(table):
        b = table[c]
        v = int.from_bytes(b, "big")
        if start is not None and c == prev_c + 1 and len(b) == prev_len and v == prev_v + 1:
            count += 1
        else:
            if start is not None:
                yield start, count, first
            start, count, first = c, 1, b
        prev_c, prev_v, prev_len = c, v, len(b)
    if start is not None:
        yield start, count, first


def main():
    out = sys.stdout
    out.write("# Code page vectors from Python %d.%d codecs with the Windows corrections; see "
              "tools/oracle/codepage_oracle.py\n" % sys.version_info[:2])
    for cp, codec in CODE_PAGES:
        out.write("cp %d %s\n" % (cp, codec))
        for start, count, first in runs(mapping(cp, codec)):
            out.write("%04X %d %s\n" % (start, count, first.hex().upper()))


if __name__ == "__main__":
    main()
