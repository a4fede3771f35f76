#!/usr/bin/env python3
"""Writes the small test pictures of the toolkit's glyph tests (plain PNG, no
imaging library needed). Run from this folder; the PNGs are committed."""
import struct
import zlib


def png(path, width, height, color_type, bit_depth, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                  + chunk(b"IEND", b""))


def rgb_rows(pixels):
    return [[c for p in row for c in p] for row in pixels]


def bit_rows(bits):
    rows = []
    for row in bits:
        packed, byte, n = [], 0, 0
        for b in row:
            byte = (byte << 1) | b
            n += 1
            if n == 8:
                packed.append(byte)
                byte, n = 0, 0
        if n:
            packed.append(byte << (8 - n))
        rows.append(packed)
    return rows


W, L, S, K, M, R = (255,) * 3, (192,) * 3, (128,) * 3, (0,) * 3, (160,) * 3, (255, 0, 0)

# A picture with its one-bit mask: gray levels, a colour, and black where the mask is 0.
arrow = [
    [W, L, S, K],
    [M, R, K, K],
    [K, K, K, K],
]
arrow_mask = [
    [1, 1, 1, 1],
    [1, 1, 0, 0],
    [0, 0, 0, 0],
]
png("bitmaps/GlyphArrow.png", 4, 3, 2, 8, rgb_rows(arrow))
png("bitmaps/GlyphArrow_MASK.png", 4, 3, 0, 1, bit_rows(arrow_mask))

# A picture with alpha: opaque, transparent and half-covered pixels.
alpha = [
    [(255, 255, 255, 255), (0, 0, 0, 0), (128, 128, 128, 255)],
    [(200, 0, 0, 255), (255, 255, 255, 128), (0, 0, 0, 0)],
]
png("bitmaps/GlyphAlpha.png", 3, 2, 6, 8, rgb_rows(alpha))
