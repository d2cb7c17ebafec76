#!/usr/bin/env python3
"""Rewrites a 24- or 32-bit XWD screen dump as a PNG.

usage: scripts/xwd-to-png.py dump.xwd out.png
"""
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header_size, width, height = fields[0], fields[4], fields[5]
byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
step = bits_per_pixel // 8
assert step in (3, 4), "expected a 24- or 32-bit screen dump"
pixels = data[header_size + 12 * ncolors:]
rows = []
for y in range(height):
    row = pixels[y * bytes_per_line: y * bytes_per_line + width * step]
    if byte_order == 0:  # least significant byte first: B G R (x)
        rgb = bytes(c for i in range(0, len(row), step) for c in (row[i + 2], row[i + 1], row[i]))
    else:
        first = step - 3
        rgb = b"".join(row[i + first: i + step] for i in range(0, len(row), step))
    rows.append(b"\0" + rgb)
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
