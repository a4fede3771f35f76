#!/usr/bin/env python3
"""Writes the time-line library's own pictures as plain PNG files beside this script
(bitmaps/); the PNGs are committed. Run it from anywhere: it borrows the PNG writer
and the masked-picture helper of the toolkit's picture script.

Pictures with a mask are 24-bit, black wherever the mask is black; masks are black
and white. Gray levels follow the system colours when loaded ('w' highlight, 'f'
face, 's' shadow, '#' black, '.' transparent)."""
import os
import sys

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "myfc", "res"))
from make_pictures import LEVELS, THUMB as TOOLKIT_THUMB, masked, png  # noqa: E402

# The current-time thumb of the thumb line and the ruler is the toolkit's pointer
# down to the frame (its slider thumb), drawn again here as the library's own picture.
THUMB = TOOLKIT_THUMB

# The work area's brackets on the thumb line (right edge on the start, left edge on
# the end), down to the strip's bottom.
WA_LEFT = [
    "#####",
    "#ffs#",
    "#fs#.",
    "#s#..",
    "##...",
    "##...",
    "##...",
    "##...",
    "##...",
    "##...",
]
WA_RIGHT = [row[::-1] for row in WA_LEFT]

# The grip in the middle of the work area: three ridges, drawn without a mask.
WA_THUMB = [
    "wswswsw",
    "wswswsw",
    "wswswsw",
    "wswswsw",
    "wswswsw",
]

# The navigator's pictures, 8 pixels high at most.
NAV_THUMB = [
    "#####",
    "#fff#",
    "#fff#",
    ".#f#.",
    ".#f#.",
    "..#..",
    "..#..",
    "..#..",
]
NAV_WA_LEFT = [
    "###",
    "#s#",
    "##.",
    "#..",
]
NAV_WA_RIGHT = [row[::-1] for row in NAV_WA_LEFT]
NAV_VISIBLE_LEFT = [
    "..#",
    ".##",
    "#w#",
    "#w#",
    "#w#",
    "#w#",
    ".##",
    "..#",
]
NAV_VISIBLE_RIGHT = [row[::-1] for row in NAV_VISIBLE_LEFT]

# The zoom buttons' faces and the zoom slider's thumb (this library's, not the
# program's: a smaller thumb for the 12-pixel bottom row).
ZOOM_IN = [
    "..#..",
    "..#..",
    "#####",
    "..#..",
    "..#..",
]
ZOOM_OUT = [
    ".....",
    ".....",
    "#####",
    ".....",
    ".....",
]
SLIDER_THUMB = [
    "wwwww",
    "wfffs",
    "wfffs",
    ".wfs.",
    "..s..",
]


def plain(folder, name, art):
    """A picture without a mask: every pixel drawn."""
    rows = [[c for ch in row for c in (LEVELS.get(ch, 0),) * 3] for row in art]
    png(os.path.join(folder, "bitmaps", name + ".png"), len(art[0]), len(art), 2, rows)


def alternate(folder):
    """The focus frames' pattern: every second pixel black, 8 x 8."""
    rows = [[c for x in range(8) for c in ((0 if (x + y) % 2 == 0 else 255),) * 3] for y in range(8)]
    png(os.path.join(folder, "bitmaps", "Alternate.png"), 8, 8, 2, rows)


def library(folder):
    alternate(folder)
    masked(folder, "Thumb", "ThumbMask", THUMB)
    masked(folder, "WALeft", "WALeftMask", WA_LEFT)
    masked(folder, "WARight", "WARightMask", WA_RIGHT)
    plain(folder, "WAThumb", WA_THUMB)
    masked(folder, "NAVTHUMB", "NAVTHUMBMASK", NAV_THUMB)
    masked(folder, "NAVWALEFT", "NAVWALEFTMASK", NAV_WA_LEFT)
    masked(folder, "NAVWARIGHT", "NAVWARIGHTMASK", NAV_WA_RIGHT)
    masked(folder, "NAVVISIBLELEFT", "NAVVISIBLELEFTMASK", NAV_VISIBLE_LEFT)
    masked(folder, "NAVVISIBLERIGHT", "NAVVISIBLERIGHTMASK", NAV_VISIBLE_RIGHT)
    masked(folder, "ZoomIn", "ZoomInMask", ZOOM_IN)
    masked(folder, "ZoomOut", "ZoomOutMask", ZOOM_OUT)
    masked(folder, "SliderThumb", "SliderThumbMask", SLIDER_THUMB)


if __name__ == "__main__":
    library(HERE)
