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



def canvas(w, h):
    return [["."] * w for _ in range(h)]


def line(c, x0, y0, x1, y1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        x = round(x0 + (x1 - x0) * i / n)
        y = round(y0 + (y1 - y0) * i / n)
        if 0 <= y < len(c) and 0 <= x < len(c[0]):
            c[y][x] = "#"


def box(c, x0, y0, x1, y1):
    line(c, x0, y0, x1, y0)
    line(c, x1, y0, x1, y1)
    line(c, x1, y1, x0, y1)
    line(c, x0, y1, x0, y0)


def ring(c, cx, cy, r):
    for y in range(len(c)):
        for x in range(len(c[0])):
            if abs(((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 - r) < 0.6:
                c[y][x] = "#"


def rows(c):
    return ["".join(r) for r in c]


def arrow(c, x0, y, x1):
    """A horizontal arrow from x0 to x1 with its head at x1."""
    line(c, x0, y, x1, y)
    step = -1 if x1 > x0 else 1
    line(c, x1, y, x1 + 3 * step, y - 3)
    line(c, x1, y, x1 + 3 * step, y + 3)


def after_effects(w, h, kind):
    c = canvas(w, h)
    box(c, 0, 0, w - 1, h - 1)
    box(c, 2, 2, w - 3, h - 3)
    if kind == "launch":
        arrow(c, 5, h // 2, w - 6)
    elif kind == "import":
        arrow(c, w - 6, h // 2, 5)
        box(c, 6, 5, 10, h - 6)
    else:
        arrow(c, 5, h // 2, w - 6)
        ring(c, 9, h // 2, 3)
    return rows(c)


def tool(kind):
    c = canvas(16, 15)
    if kind == "hand":
        box(c, 4, 7, 11, 13)
        for x in (4, 6, 8, 10):
            line(c, x, 2, x, 7)
        line(c, 11, 9, 14, 6)
    elif kind == "zoom":
        ring(c, 6, 6, 4)
        line(c, 9, 9, 14, 14)
        line(c, 10, 9, 15, 14)
    elif kind == "arrow":
        line(c, 4, 1, 4, 12)
        line(c, 4, 1, 11, 8)
        line(c, 11, 8, 7, 8)
        line(c, 7, 8, 10, 14)
        line(c, 4, 12, 7, 9)
    elif kind == "brush":
        for d in range(3):
            line(c, 14 - d, 1, 6 - d, 9)
        box(c, 2, 10, 5, 13)
        line(c, 1, 14, 3, 12)
    elif kind == "fill":
        line(c, 2, 7, 8, 1)
        line(c, 8, 1, 14, 7)
        line(c, 14, 7, 8, 13)
        line(c, 8, 13, 2, 7)
        line(c, 2, 7, 2, 12)
        line(c, 3, 7, 13, 7)
    elif kind in ("import", "export"):
        box(c, 1, 3, 9, 13)
        for y in range(5, 12, 2):
            line(c, 3, y, 7, y)
        if kind == "import":
            arrow(c, 15, 8, 7)
        else:
            arrow(c, 6, 8, 14)
    else:
        ring(c, 8, 9, 4)
        for y in range(9, 15):
            for x in range(16):
                if c[y][x] == "#" and (x < 8) == (kind == "redo"):
                    c[y][x] = "."
        if kind == "undo":
            line(c, 4, 9, 1, 6)
            line(c, 4, 9, 7, 6)
        else:
            line(c, 12, 9, 9, 6)
            line(c, 12, 9, 15, 6)
    return rows(c)


PICTURES["AE_LAUNCH"] = after_effects(23, 20, "launch")
PICTURES["AE_IMPORT_OVERLAY"] = after_effects(25, 22, "import")
PICTURES["AE_EXPORT_TRANSFORMATIONS"] = after_effects(25, 22, "export")
for kind in ("hand", "zoom", "arrow", "brush", "fill", "undo", "redo"):
    PICTURES["TOOL_" + kind.upper()] = tool(kind)
PICTURES["IMPORT_MASK"] = tool("import")
PICTURES["EXPORT_MASK"] = tool("export")


def display_mode(kind):
    c = canvas(14, 12)
    box(c, 0, 0, 13, 11)
    if kind == "preview":
        ring(c, 7, 6, 3)
        line(c, 7, 6, 7, 6)
    elif kind == "mask":
        for y in range(3, 9):
            line(c, 3, y, 10, y)
    else:
        box(c, 3, 3, 10, 8)
        line(c, 3, 3, 10, 8)
    return rows(c)


PICTURES["DISPLAY_PREVIEW"] = display_mode("preview")
PICTURES["DISPLAY_EDITMASK"] = display_mode("mask")
PICTURES["DISPLAY_EDITOVERLAY"] = display_mode("overlay")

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
