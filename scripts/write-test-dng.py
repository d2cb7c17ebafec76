#!/usr/bin/env python3
"""Writes a small camera-raw file (an uncompressed Bayer DNG) of a made-up
landscape, for trying the camera-raw import by hand or under Xvfb: sky,
sun, hills and a lake, with a few clipped highlights.

usage: scripts/write-test-dng.py out.dng [width height]
"""
import math
import struct
import sys


def scene(x, y, width, height):
    """Linear RGB (0 … 1) of the landscape at (x, y)."""
    u, v = x / width, y / height
    horizon = 0.55 + 0.06 * math.sin(u * 7.0) + 0.03 * math.sin(u * 19.0 + 1.0)
    sun = math.hypot(u - 0.72, (v - 0.28) * height / width)
    if v < horizon:
        t = v / horizon
        r, g, b = 0.18 + 0.45 * t, 0.32 + 0.38 * t, 0.75 + 0.1 * t
        if sun < 0.05:
            return (1.4, 1.3, 1.0)  # clipped: highlight recovery has work
        glow = max(0.0, 0.25 - sun) * 3.0
        return (r + glow, g + glow * 0.8, b + glow * 0.4)
    depth = (v - horizon) / (1 - horizon)
    if u > 0.15 and u < 0.55 and depth > 0.35 and depth < 0.75:
        ripple = 0.03 * math.sin(u * 120.0 + depth * 30.0)
        return (0.10 + ripple, 0.22 + ripple, 0.38 + ripple)
    shade = 0.55 + 0.45 * math.sin(u * 23.0 + depth * 9.0) ** 2
    return (0.10 * shade + 0.1 * depth, 0.30 * shade, 0.06 * shade)


def rational(value, signed=False):
    denominator = 10000
    return (int(round(value * denominator)), denominator)


def write_dng(path, width, height):
    # XYZ (D65) to linear sRGB: the camera records linear sRGB.
    colour_matrix = [3.2404542, -1.5371385, -0.4985314,
                     -0.9692660, 1.8760108, 0.0415560,
                     0.0556434, -0.2040259, 1.0572252]
    pattern = (0, 1, 1, 2)  # R G / G B
    data = bytearray()
    for y in range(height):
        row = bytearray(width * 2)
        for x in range(width):
            colour = pattern[(y % 2) * 2 + x % 2]
            value = scene(x, y, width, height)[colour] * 0.5
            struct.pack_into("<H", row, x * 2, max(0, min(65535, int(value * 65535))))
        data += row

    entries = []  # (tag, type, count, payload bytes)

    def add(tag, kind, values):
        formats = {1: "B", 2: "s", 3: "H", 4: "I", 5: "II", 10: "ii"}
        if kind == 2:
            payload = values.encode("ascii") + b"\0"
            count = len(payload)
        elif kind in (5, 10):
            payload = b"".join(struct.pack("<" + formats[kind], *pair) for pair in values)
            count = len(values)
        else:
            payload = struct.pack("<%d%s" % (len(values), formats[kind]), *values)
            count = len(values)
        entries.append((tag, kind, count, payload))

    add(254, 4, [0])
    add(256, 4, [width])
    add(257, 4, [height])
    add(258, 3, [16])
    add(259, 3, [1])
    add(262, 3, [32803])
    add(271, 2, "Velmora")
    add(272, 2, "Smoke Camera")
    add(273, 4, [0])  # strip offset, filled in below
    add(274, 3, [1])
    add(277, 3, [1])
    add(278, 4, [height])
    add(279, 4, [len(data)])
    add(284, 3, [1])
    add(33421, 3, [2, 2])
    add(33422, 1, list(pattern))
    add(50706, 1, [1, 4, 0, 0])
    add(50707, 1, [1, 4, 0, 0])
    add(50708, 2, "Velmora Smoke Camera")
    add(50714, 4, [0])
    add(50717, 4, [65535])
    add(50721, 10, [rational(v) for v in colour_matrix])
    add(50728, 5, [rational(v) for v in (0.8, 1.0, 0.9)])
    add(50778, 3, [21])
    entries.sort()

    ifd_offset = 8
    ifd_size = 2 + 12 * len(entries) + 4
    extra_offset = ifd_offset + ifd_size
    extra = bytearray()
    fields = []
    for tag, kind, count, payload in entries:
        if len(payload) <= 4:
            fields.append((tag, kind, count, payload.ljust(4, b"\0")))
        else:
            fields.append((tag, kind, count, struct.pack("<I", extra_offset + len(extra))))
            extra += payload
            if len(extra) % 2:
                extra += b"\0"
    strip_offset = extra_offset + len(extra)
    out = bytearray(b"II*\0" + struct.pack("<I", ifd_offset))
    out += struct.pack("<H", len(fields))
    for tag, kind, count, value in fields:
        if tag == 273:
            value = struct.pack("<I", strip_offset)
        out += struct.pack("<HHI", tag, kind, count) + value
    out += struct.pack("<I", 0)
    out += extra
    out += data
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    if len(sys.argv) not in (2, 4):
        sys.exit(__doc__)
    size = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) == 4 else (1200, 800)
    write_dng(sys.argv[1], *size)
