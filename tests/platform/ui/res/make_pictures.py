#!/usr/bin/env python3
"""Writes the tiny PNG pictures of the resource tests (run from this folder)."""
import struct
import zlib


def png(path, width, height, rows, colour_type):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    bit_depth = 1 if colour_type == 0 else 8
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))


# 2 x 2 RGB: red, green / blue, white.
png("program/bitmaps/Corner.png", 2, 2,
    [[255, 0, 0, 0, 255, 0], [0, 0, 255, 255, 255, 255]], 2)
# Same name in the library: one gray pixel, so the two are told apart.
png("library/bitmaps/Corner.png", 1, 1, [[128, 128, 128]], 2)
# RGBA with straight alpha: (200, 100, 50) at alpha 128, and a transparent pixel.
png("program/bitmaps/189.png", 2, 1, [[200, 100, 50, 128, 10, 20, 30, 0]], 6)
# One-bit mask, 8 x 1: white, black, ... (bits 10101010).
png("program/bitmaps/Corner_MASK.png", 8, 1, [[0b10101010]], 0)
# Only in the library.
png("library/bitmaps/LeftBracket.png", 1, 2, [[0, 0, 0], [255, 255, 255]], 2)
