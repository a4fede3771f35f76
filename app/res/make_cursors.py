#!/usr/bin/env python3
"""Draws the mask tools' cursors: CROSS (the brush, a thin cross with a gap
at its centre, hot spot 15, 15) and FILLTOOL (a tipped paint bucket pouring
to its lower left, hot spot 4, 17). 32 x 32 RGBA, black with a white rim so
they show on any picture. Run it from this folder; it rewrites
cursors/*.png. Plain Python: the PNG is written by hand."""

import struct
import zlib

SIZE = 32
CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)


def write_png(path, pixels):
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def with_rim(ink):
    """Black where ink is set, white around it, clear elsewhere."""
    out = [[CLEAR] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            if ink[y][x]:
                out[y][x] = BLACK
            elif any(0 <= x + dx < SIZE and 0 <= y + dy < SIZE and ink[y + dy][x + dx]
                     for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                out[y][x] = WHITE
    return out


def cross():
    ink = [[False] * SIZE for _ in range(SIZE)]
    c = 15
    for i in range(4, 27):
        if abs(i - c) > 2:
            ink[c][i] = True
            ink[i][c] = True
    return with_rim(ink)


def bucket():
    ink = [[False] * SIZE for _ in range(SIZE)]

    def line(x0, y0, x1, y1):
        n = max(abs(x1 - x0), abs(y1 - y0))
        for k in range(n + 1):
            ink[round(y0 + (y1 - y0) * k / n)][round(x0 + (x1 - x0) * k / n)] = True

    # The bucket: a square turned by 45 degrees, open at its upper left.
    line(12, 8, 22, 18)
    line(22, 18, 15, 25)
    line(15, 25, 5, 15)
    line(12, 8, 9, 11)
    # Its handle, and paint running from the rim down to the hot spot.
    line(14, 6, 19, 3)
    line(19, 3, 25, 9)
    line(25, 9, 22, 12)
    for y in range(11, 18):
        line(5, y, 6, y)
    line(4, 15, 4, 17)
    return with_rim(ink)


if __name__ == "__main__":
    write_png("cursors/CROSS.png", cross())
    write_png("cursors/FILLTOOL.png", bucket())
