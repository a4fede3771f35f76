#!/usr/bin/env python3
"""Writes the pictures of the time graph's rows (segment rows and the overlay row) as
plain PNG files into bitmaps/ beside this script; the PNGs are committed. It borrows the
PNG writer and the masked-picture helper of the toolkit's picture script.

Pictures with a mask are 24-bit, black wherever the mask is black; masks are black and
white. The mask button's three faces have no mask: they are 32-bit with alpha
(transparent where '.'). Gray levels follow the system colours when loaded ('w'
highlight, 'f' face, 's' shadow, '#' black). The ripples are 8 x 8 colour tiles for
pattern brushes, anchored by the rows at the key frame or the overlay's start."""
import os
import sys

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "myfc", "res"))
from make_pictures import LEVELS, masked, png  # noqa: E402

# The ends of a segment's bar: a bracket 4 pixels wide, 12 high (its top at y = 1 of
# the row), its open side towards the bar.
SEGMENT_LEFT = [
    "####",
    "#ww#",
    "#w#.",
    "#w#.",
    "#w#.",
    "#w#.",
    "#w#.",
    "#w#.",
    "#w#.",
    "#w#.",
    "#ww#",
    "####",
]
SEGMENT_RIGHT = [row[::-1] for row in SEGMENT_LEFT]

# The mask button at the key frame: a small framed square with the mask's blob.
MASK = [
    "#########",
    "#wwwwwww#",
    "#ww###ww#",
    "#w#####w#",
    "#w#####w#",
    "#w#####w#",
    "#ww###ww#",
    "#wwwwwww#",
    "#wwwwwws#",
    "#########",
    ".........",
    ".........",
    ".........",
]
MASK_PRESSED = [
    "#########",
    "#sssssss#",
    "#sf###f.#",
    "#s#####f#",
    "#s#####f#",
    "#s#####f#",
    "#sf###ff#",
    "#sfffffw#",
    "#swwwwww#",
    "#########",
    ".........",
    ".........",
    ".........",
]
MASK_GRAYED = [
    "sssssssss",
    "swwwwwwws",
    "swwssswws",
    "swsssssws",
    "swsssssws",
    "swsssssws",
    "swwssswws",
    "swwwwwwws",
    "swwwwwwws",
    "sssssssss",
    ".........",
    ".........",
    ".........",
]

# The overlay row's trimming brackets (5 x 13) and its match-frame thumb (9 x 13, a
# pointer down to the frame).
LEFT_BRACKET = [
    "#####",
    "#www#",
    "#w##.",
    "#w#..",
    "#w#..",
    "#w#..",
    "#w#..",
    "#w#..",
    "#w#..",
    "#w#..",
    "#w##.",
    "#www#",
    "#####",
]
RIGHT_BRACKET = [row[::-1] for row in LEFT_BRACKET]
MATCH_THUMB = [
    ".........",
    ".#######.",
    ".#wwwww#.",
    ".#wfffs#.",
    ".#wfffs#.",
    "..#wfs#..",
    "...#s#...",
    "....#....",
    "....#....",
    "....#....",
    "....#....",
    "....#....",
    ".........",
]


def alpha_picture(folder, name, art):
    rows = []
    for row in art:
        out = []
        for ch in row:
            if ch == ".":
                out += [0, 0, 0, 0]
            else:
                v = LEVELS[ch]
                out += [v, v, v, 255]
        rows.append(out)
    png(os.path.join(folder, "bitmaps", name + ".png"), len(art[0]), len(art), 6, rows)


def ripple(folder, name, dark, light):
    """Diagonal waves of two colours, 8 x 8, so the tile repeats seamlessly."""
    rows = []
    for y in range(8):
        out = []
        for x in range(8):
            out += dark if (x + y) % 8 < 3 or (x - y) % 8 == 0 else light
        rows.append(out)
    png(os.path.join(folder, "bitmaps", name + ".png"), 8, 8, 2, rows)


def main():
    folder = HERE
    masked(folder, "SegmentLeft", "SegmentLeftMask", SEGMENT_LEFT)
    masked(folder, "SegmentRight", "SegmentRightMask", SEGMENT_RIGHT)
    alpha_picture(folder, "Mask", MASK)
    alpha_picture(folder, "MaskPressed", MASK_PRESSED)
    alpha_picture(folder, "MaskGrayed", MASK_GRAYED)
    masked(folder, "LeftBracket", "LeftBracketMask", LEFT_BRACKET)
    masked(folder, "RightBracket", "RightBracketMask", RIGHT_BRACKET)
    masked(folder, "MatchThumb", "MatchThumbMask", MATCH_THUMB)
    # The active segment's bar (orange), a queued active one (blue), the selected
    # overlay's trimmed part (green): a darker and a lighter tile of each.
    ripple(folder, "DarkOrangeRipple", [230, 150, 0], [255, 192, 0])
    ripple(folder, "LightOrangeRipple", [255, 214, 140], [255, 240, 192])
    ripple(folder, "DarkBlueRipple", [150, 150, 240], [192, 192, 255])
    ripple(folder, "LightBlueRipple", [200, 200, 255], [224, 224, 255])
    ripple(folder, "DarkGreenRipple", [140, 210, 60], [178, 232, 105])
    ripple(folder, "LightGreenRipple", [200, 236, 150], [220, 246, 184])


if __name__ == "__main__":
    main()
