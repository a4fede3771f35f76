#!/usr/bin/env python3
"""Draws the program's own small pictures: the grips of the main frame's
splitters and the program's icon. Run it from this folder; it rewrites the
PNG files beside it. The grips use the classic button colours (face 192,
shadow 128, highlight 255) so that they sit on the splitters' blend."""

from PIL import Image, ImageDraw

FACE = (192, 192, 192)
SHADOW = (128, 128, 128)
LIGHT = (255, 255, 255)
DARK = (64, 64, 64)
SPLITTER = (160, 160, 160)  # the blend of face and shadow


def grip(w, h, arrow):
    """A raised handle with a small arrow pointing at `arrow` (l, r, u, d).
    Opaque alpha: a picture without a mask is drawn by alpha blending."""
    im = Image.new("RGBA", (w, h), FACE + (255,))
    d = ImageDraw.Draw(im)
    d.line([(0, 0), (w - 1, 0)], fill=LIGHT)
    d.line([(0, 0), (0, h - 1)], fill=LIGHT)
    d.line([(0, h - 1), (w - 1, h - 1)], fill=SHADOW)
    d.line([(w - 1, 0), (w - 1, h - 1)], fill=SHADOW)
    cx, cy = w // 2, h // 2
    if arrow in "lr":
        step = 1 if arrow == "r" else -1
        for i in range(3):
            x = cx - step + i * step
            half = 2 - i
            d.line([(x, cy - half), (x, cy + half)], fill=DARK)
    else:
        step = 1 if arrow == "d" else -1
        for i in range(3):
            y = cy - step + i * step
            half = 2 - i
            d.line([(cx - half, y), (cx + half, y)], fill=DARK)
    return im


def corner(up):
    """A square handle with a diagonal arrow; black outside the rounded mask."""
    im = Image.new("RGB", (15, 15), FACE)
    d = ImageDraw.Draw(im)
    d.rectangle([0, 0, 14, 14], outline=SHADOW)
    d.line([(1, 1), (13, 1)], fill=LIGHT)
    d.line([(1, 1), (1, 13)], fill=LIGHT)
    if up:
        d.line([(4, 4), (10, 10)], fill=DARK)
        d.line([(4, 4), (8, 4)], fill=DARK)
        d.line([(4, 4), (4, 8)], fill=DARK)
    else:
        d.line([(4, 4), (10, 10)], fill=DARK)
        d.line([(10, 10), (6, 10)], fill=DARK)
        d.line([(10, 10), (10, 6)], fill=DARK)
    mask = Image.new("RGB", (15, 15), (255, 255, 255))
    for x, y in [(0, 0), (14, 0), (0, 14), (14, 14)]:
        mask.putpixel((x, y), (0, 0, 0))
        im.putpixel((x, y), (0, 0, 0))
    return im, mask


def icon():
    """The program's icon: a frame of film with a tracked patch and its path."""
    im = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    d.rounded_rectangle([2, 6, 45, 41], radius=4, fill=(40, 52, 70, 255), outline=(20, 26, 35, 255))
    for x in range(6, 44, 6):
        d.rectangle([x, 8, x + 2, 10], fill=(200, 200, 200, 255))
        d.rectangle([x, 37, x + 2, 39], fill=(200, 200, 200, 255))
    d.line([(9, 32), (17, 27), (25, 25), (33, 19)], fill=(255, 200, 60, 255), width=2)
    d.rectangle([30, 14, 39, 23], outline=(90, 220, 120, 255), width=2)
    d.ellipse([7, 30, 11, 34], fill=(255, 200, 60, 255))
    return im


def main():
    grip(5, 21, "r").save("bitmaps/RightGrip.png")
    grip(5, 21, "l").save("bitmaps/RightGripBack.png")
    grip(21, 5, "d").save("bitmaps/BottomGrip.png")
    grip(21, 5, "u").save("bitmaps/BottomGripBack.png")
    down, mask = corner(False)
    up, _ = corner(True)
    down.save("bitmaps/CornerGrip.png")
    up.save("bitmaps/CornerGripUp.png")
    mask.save("bitmaps/CornerGripMask.png")
    icon().save("icons/128.png")


if __name__ == "__main__":
    main()
