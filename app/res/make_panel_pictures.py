#!/usr/bin/env python3
"""Draws the pictures of the panels' buttons (transport buttons, zoom buttons,
the drop-down arrow) as black shapes with one-bit masks (white visible, black
transparent; the picture is black wherever the mask is). Plain Python: run it
from this folder; it rewrites the PNG files under bitmaps/."""

import struct
import zlib

# Each picture is rows of text: '#' a black pixel, '.' transparent.
PICTURES = {
    "TIME_TOBEGINNING": [
        "#.....#",
        "#....##",
        "#...###",
        "#..####",
        "#...###",
        "#....##",
        "#.....#",
    ],
    "TIME_STEPBACKWARD": [
        "...#.##",
        "..##.##",
        ".###.##",
        "####.##",
        ".###.##",
        "..##.##",
        "...#.##",
    ],
    "TIME_PLAYBACKWARD": [
        "...#",
        "..##",
        ".###",
        "####",
        ".###",
        "..##",
        "...#",
    ],
    "TIME_PAUSE": [
        "##.##",
        "##.##",
        "##.##",
        "##.##",
        "##.##",
        "##.##",
        "##.##",
    ],
    "TIME_PLAYFORWARD": [
        "#...",
        "##..",
        "###.",
        "####",
        "###.",
        "##..",
        "#...",
    ],
    "TIME_STEPFORWARD": [
        "##.#...",
        "##.##..",
        "##.###.",
        "##.####",
        "##.###.",
        "##.##..",
        "##.#...",
    ],
    "TIME_TOEND": [
        "#.....#",
        "##....#",
        "###...#",
        "####..#",
        "###...#",
        "##....#",
        "#.....#",
    ],
    "TIME_LOOP": [
        "..####...",
        ".#....#..",
        "#......#.",
        "#......#.",
        "#.....###",
        ".#.....#.",
        "..##.....",
    ],
    "TIME_FOLLOW": [
        "...#.....",
        "...##....",
        "#######..",
        "#######..",
        "...##....",
        "...#.....",
        ".........",
    ],
    "ZoomIn": [
        "...#...",
        "...#...",
        "...#...",
        "#######",
        "...#...",
        "...#...",
        "...#...",
    ],
    "ZoomOut": [
        ".......",
        ".......",
        ".......",
        "#######",
        ".......",
        ".......",
        ".......",
    ],
    "DROPDOWN_BUTTON": [
        "#######",
        ".#####.",
        "..###..",
        "...#...",
    ],
}

# The zoom buttons name their masks "ZoomInMask"; the others append "_MASK".
MASK_NAMES = {"ZoomIn": "ZoomInMask", "ZoomOut": "ZoomOutMask"}


def write_png(path, rows):
    h = len(rows)
    w = len(rows[0])
    raw = b"".join(b"\x00" + b"".join(bytes(px) for px in row) for row in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


for name, art in PICTURES.items():
    black, white = (0, 0, 0), (255, 255, 255)
    write_png("bitmaps/%s.png" % name, [[black for c in line] for line in art])
    mask = [[white if c == "#" else black for c in line] for line in art]
    write_png("bitmaps/%s.png" % MASK_NAMES.get(name, name + "_MASK"), mask)
