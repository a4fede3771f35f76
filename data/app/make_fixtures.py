#!/usr/bin/env python3
"""Writes the program's smoke fixture: three small frames of a moving square
(shot_0001.bmp ... shot_0003.bmp, 64 x 48, 24-bit BMP) beside the project
file shot.svp that lists them (written by the program itself). Run it from
this folder. props.svp, the property editor's fixture, is written by hand over
the same frames: frame rate 25, the second frame as a still overlay, and one
segment keyed on frame 1 with a 16 x 16 square mask, rigid motion, estimation
"normal"."""

from PIL import Image, ImageDraw


def main():
    for i in range(1, 4):
        im = Image.new("RGB", (64, 48), (30, 60, 90))
        d = ImageDraw.Draw(im)
        d.rectangle([8 + 6 * i, 14, 24 + 6 * i, 30], fill=(230, 180, 40))
        im.save("shot_%04d.bmp" % i)


if __name__ == "__main__":
    main()
