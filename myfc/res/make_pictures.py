#!/usr/bin/env python3
"""Writes the toolkit's own pictures and cursors as plain PNG files (no imaging
library needed), beside this script; the PNGs are committed.

With the argument "views" it writes the view tools' cursors into ../../myviews/res.

Pictures with a mask are 24-bit, black wherever the mask is black; masks are
black and white. Cursors are 32 x 32 with alpha: black outline, white fill."""
import os
import struct
import sys
import zlib


def png(path, width, height, color_type, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                  + chunk(b"IEND", b""))


# Characters of the drawings: '.' transparent, '#' black, 'w' white (255),
# 'f' face gray (192), 's' shadow gray (128).
LEVELS = {"#": 0, "w": 255, "f": 192, "s": 128}


def masked(folder, name, mask_name, art):
    h, w = len(art), len(art[0])
    pic = [[c for ch in row for c in (LEVELS.get(ch, 0),) * 3] for row in art]
    mask = [[c for ch in row for c in ((0 if ch == "." else 255),) * 3] for row in art]
    png(os.path.join(folder, "bitmaps", name + ".png"), w, h, 2, pic)
    png(os.path.join(folder, "bitmaps", mask_name + ".png"), w, h, 2, mask)


def cursor(folder, name, art):
    rows = []
    for row in art.ljust(32) if isinstance(art, str) else art:
        out = []
        for ch in row.ljust(32, "."):
            if ch == ".":
                out += [0, 0, 0, 0]
            else:
                v = LEVELS[ch]
                out += [v, v, v, 255]
        rows.append(out)
    while len(rows) < 32:
        rows.append([0, 0, 0, 0] * 32)
    png(os.path.join(folder, "cursors", name + ".png"), 32, 32, 6, rows)


CHECK = [
    ".........",
    ".......#.",
    "......##.",
    ".#...###.",
    ".##.###..",
    ".#####...",
    "..###....",
    "...#.....",
    ".........",
]

EYE = [
    "...........",
    "...#####...",
    "..#wwwww#..",
    ".#ww###ww#.",
    "#ww##w##ww#",
    ".#ww###ww#.",
    "..#wwwww#..",
    "...#####...",
    "...........",
]

THUMB = [
    "wwwwwwwww",
    "wffffffs#",
    "wffffffs#",
    "wffffffs#",
    "wffffffs#",
    "wffffffs#",
    ".wffffs#.",
    "..wffs#..",
    "...ws#...",
    "....#....",
]

HAND_CLICK = [
    ".....##",
    "....#ww#",
    "....#ww#",
    "....#ww#",
    "....#ww#",
    "....#ww###",
    "....#ww#ww###",
    "....#ww#ww#ww##",
    ".##.#ww#ww#ww#w#",
    "#ww##wwwwwwwwwww#",
    "#www#wwwwwwwwwww#",
    ".#wwwwwwwwwwwwww#",
    "..#wwwwwwwwwwwww#",
    "..#wwwwwwwwwwwww#",
    "...#wwwwwwwwwww#",
    "...#wwwwwwwwwww#",
    "....#wwwwwwwww#",
    "....#wwwwwwwww#",
    "....###########",
]

HAND_OPEN = [
    "......##.##",
    "...##.#w#w#.##",
    "..#ww##w#w##ww#",
    "..#ww##w#w##ww#",
    "...#ww#w#w#ww#",
    "...#ww#w#w#ww#.##",
    "....#wwwwwwwww#ww#",
    "..##.#wwwwwwww#ww#",
    ".#ww##wwwwwwwwwww#",
    ".#www#wwwwwwwwww#",
    "..#wwwwwwwwwwwww#",
    "...#wwwwwwwwwwww#",
    "...#wwwwwwwwwww#",
    "....#wwwwwwwwww#",
    ".....#wwwwwwww#",
    "......#wwwwwww#",
    "......#########",
]

HAND_GRAB = [
    "",
    "",
    "",
    "....##.##.##",
    "...#ww#ww#ww###",
    "...#wwwwwwwww#w#",
    "..##wwwwwwwwwww#",
    ".#w#wwwwwwwwwww#",
    ".#wwwwwwwwwwwww#",
    "..#wwwwwwwwwwww#",
    "...#wwwwwwwwwww#",
    "...#wwwwwwwwww#",
    "....#wwwwwwwww#",
    ".....#wwwwwww#",
    "......#wwwwww#",
    "......########",
]


def lens(inside):
    """A magnifier: the lens centred on (6, 6), a handle to the bottom right, and a
    mark inside: '+' zoom in, '-' zoom out, ' ' plain, 'x' no zoom."""
    art = [list("." * 32) for _ in range(32)]
    for y in range(13):
        for x in range(13):
            d = (x - 6) ** 2 + (y - 6) ** 2
            if d <= 36:
                art[y][x] = "#" if d > 25 else "w"
    for i in range(5):
        for t in range(3):
            art[10 + i + t // 2][10 + i + (t + 1) // 2] = "#"
    if inside in "+-":
        for x in range(3, 10):
            art[6][x] = "#"
    if inside == "+":
        for y in range(3, 10):
            art[y][6] = "#"
    if inside == "x":
        for i in range(3, 10):
            art[i][i] = "#"
            art[i][12 - i] = "#"
    return ["".join(r) for r in art]


def toolkit(folder):
    masked(folder, "MYFC_CHECKBOX", "MYFC_CHECKBOX_MASK", CHECK)
    masked(folder, "EYE", "EYE_MASK", EYE)
    masked(folder, "SLIDERTHUMB", "SLIDERTHUMBMASK", THUMB)
    cursor(folder, "CURSORHANDCLICK", HAND_CLICK)


def views(folder):
    cursor(folder, "PanTool_CursorHand", HAND_OPEN)
    cursor(folder, "PanTool_CursorHandDrag", HAND_GRAB)
    cursor(folder, "ZoomTool_CursorZoomIn", lens("+"))
    cursor(folder, "ZoomTool_CursorZoomOut", lens("-"))
    cursor(folder, "ZoomTool_CursorZoom", lens(" "))
    cursor(folder, "ZoomTool_CursorNoZoom", lens("x"))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    if len(sys.argv) > 1 and sys.argv[1] == "views":
        views(os.path.join(here, "..", "..", "myviews", "res"))
    else:
        toolkit(here)
