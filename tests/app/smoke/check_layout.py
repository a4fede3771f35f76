#!/usr/bin/env python3
"""Checks the main frame's layout on a screenshot of a 1920 x 1080 screen
with the window maximised: the status bar along the bottom, the bottom bar of
200 pixels above it with its 5-pixel splitter, the right bar of 214 pixels
(the widest of its panels, the display mode panel, raises the stored 200) with
its splitter, each bar's panel title strip, and the view between."""
import sys

from PIL import Image

FACE = (192, 192, 192)
SPLITTER = (160, 160, 160)  # the blend of button face and shadow
TITLE = (96, 96, 96)        # a darker shade of the button shadow
RIGHT_BAR = 214


def fail(text):
    raise SystemExit("check_layout: " + text)


def main(path):
    im = Image.open(path).convert("RGB")
    w, h = im.size
    # The window's client area ends at the screen's bottom; find its top by the
    # tool strip's title ("Tools") strip.
    status_top = h - 16
    for y in range(status_top, h):
        if im.getpixel((w // 2, y)) != FACE:
            fail("status bar row %d is %s" % (y, im.getpixel((w // 2, y))))
    bottom_bar_top = status_top - 200
    split_y = bottom_bar_top - 5
    # The bottom splitter's line facing the view, then its blend.
    for y in range(split_y + 1, bottom_bar_top):
        if im.getpixel((w // 2, y)) != SPLITTER:
            fail("bottom splitter row %d is %s" % (y, im.getpixel((w // 2, y))))
    if im.getpixel((w // 2, bottom_bar_top + 5)) != TITLE:
        fail("no panel title at the top of the bottom bar: %s" % (im.getpixel((w // 2, bottom_bar_top + 5)),))
    split_x = w - RIGHT_BAR - 5
    for x in range(split_x + 1, w - RIGHT_BAR):
        if im.getpixel((x, split_y // 4)) != SPLITTER:
            fail("right splitter column %d is %s" % (x, im.getpixel((x, split_y // 4))))
    # The right bar's first panel title lies at the client's top.
    column = w - RIGHT_BAR // 2
    top = next((y for y in range(0, 100) if im.getpixel((column, y)) == TITLE), None)
    if top is None:
        fail("no panel title at the top of the right bar")
    # The view: not the bars' face colour, left of the right splitter.
    if im.getpixel((split_x - 20, split_y // 2)) in (FACE, SPLITTER):
        fail("the view is missing")
    print("check_layout: status bar 16, bottom bar 200, right bar %d, splitters 5, client top at %d" % (RIGHT_BAR, top))


if __name__ == "__main__":
    main(sys.argv[1])
