#!/usr/bin/env python3
"""Converts an X window dump (xwd, 24 or 32 bits per pixel, ZPixmap) to PNG."""
import struct
import sys

from PIL import Image


def convert(source, target):
    data = open(source, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, _version, pixmap_format, _depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    ncolors = fields[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise SystemExit("unsupported dump: format %d, %d bits" % (pixmap_format, bits_per_pixel))
    offset = header_size + ncolors * 12
    raw = data[offset:offset + bytes_per_line * height]
    mode = "BGRX" if byte_order == 0 else "XRGB"
    if bits_per_pixel == 24:
        mode = "BGR" if byte_order == 0 else "RGB"
    image = Image.frombuffer("RGB", (width, height), raw, "raw", mode, bytes_per_line, 1)
    image.save(target)


if __name__ == "__main__":
    convert(sys.argv[1], sys.argv[2])
