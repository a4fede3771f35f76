#!/usr/bin/env python3
"""Writes image files with Pillow and, next to each, the pixels Pillow reads
back from it (name.rgba: width and height as little-endian u32, then RGBA
bytes top row first). Usage: make_fixtures.py <output folder>."""
import os
import struct
import sys

from PIL import Image


def picture(w, h, mode):
    im = Image.new("RGBA", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = ((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256,
                        (x * y * 7 + 3) % 256, (x * 29 + y * 17) % 256)
    if mode == "RGBA":
        return im
    return im.convert(mode) if mode != "P" else im.convert("RGB").quantize(64)


def save(out, name, im, **kw):
    path = os.path.join(out, name)
    im.save(path, **kw)
    back = Image.open(path)
    back.seek(0)
    rgba = back.convert("RGBA")
    with open(path + ".rgba", "wb") as f:
        f.write(struct.pack("<II", rgba.width, rgba.height))
        f.write(rgba.tobytes())


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    w, h = 37, 23  # odd sizes: row padding everywhere
    save(out, "rgb.png", picture(w, h, "RGB"))
    save(out, "rgba.png", picture(w, h, "RGBA"))
    save(out, "grey.png", picture(w, h, "L"))
    save(out, "greyalpha.png", picture(w, h, "LA"))
    save(out, "palette.png", picture(w, h, "P"))
    pt = picture(w, h, "P")
    save(out, "palette_trns.png", pt, transparency=3)
    save(out, "interlaced.png", picture(w, h, "RGBA"), interlace=1)
    save(out, "deep.png", picture(w, h, "L").convert("I").point(lambda v: v * 257).convert("I;16"))
    save(out, "bits.png", picture(w, h, "1"))
    save(out, "photo.jpg", picture(w, h, "RGB"), quality=85)
    save(out, "grey.jpg", picture(w, h, "L"), quality=85)
    save(out, "progressive.jpg", picture(w, h, "RGB"), progressive=True)
    save(out, "frame.gif", picture(w, h, "P"))
    save(out, "frame_trns.gif", picture(w, h, "P"), transparency=5)
    save(out, "rgb.tif", picture(w, h, "RGB"))
    save(out, "rgba.tif", picture(w, h, "RGBA"))
    save(out, "lzw.tif", picture(w, h, "RGB"), compression="tiff_lzw")
    save(out, "deflate.tif", picture(w, h, "RGBA"), compression="tiff_adobe_deflate")
    save(out, "grey.tif", picture(w, h, "L"))
    save(out, "palette.tif", picture(w, h, "P"))
    save(out, "rgb.bmp", picture(w, h, "RGB"))
    save(out, "palette.bmp", picture(w, h, "P"))
    save(out, "grey.bmp", picture(w, h, "L"))
    save(out, "bits.bmp", picture(w, h, "1"))
    save(out, "rgb.tga", picture(w, h, "RGB"))
    save(out, "rgba.tga", picture(w, h, "RGBA"))
    save(out, "rle.tga", picture(w, h, "RGBA"), compression="tga_rle")
    save(out, "rle_rgb.tga", picture(w, h, "RGB"), compression="tga_rle")
    save(out, "palette.tga", picture(w, h, "P"))


if __name__ == "__main__":
    main()
