#!/usr/bin/env python3
"""Draws the optimiser's tool bitmaps (16 x 16 on pure green, the mask
colour) and its tree icon as PNG files into this folder."""

import os
import struct
import zlib

OUT = os.path.dirname(os.path.abspath(__file__))
G = (0, 255, 0)


def png(path, px):
    raw = b"".join(b"\0" + bytes(c for p in px[y * 16:(y + 1) * 16] for c in p) for y in range(16))

    def chunk(t, d):
        c = struct.pack(">I", len(d)) + t + d
        return c + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(os.path.join(OUT, path), "wb") as f:
        f.write(data)


def draw(rows):
    """rows: 16 strings of 16 characters; '.' is the green background."""
    pal = {".": G, "k": (0, 0, 0), "r": (192, 0, 0), "b": (0, 0, 160), "y": (255, 220, 0),
           "w": (255, 255, 255), "g": (128, 128, 128)}
    return [pal[c] for row in rows for c in row]


def shape(fn, a, b="k"):
    return draw(["".join(a if fn(x, y) else "." for x in range(16)) for y in range(16)])


png("OSTK_SETSOURCENODE.png", shape(lambda x, y: 2 <= x <= 13 and 3 <= y <= 12 and (y in (3, 12) or x in (2, 13) or y == 7), "b"))
png("OSTK_SHOWSOURCENODE.png", shape(lambda x, y: (x - 7.5) ** 2 / 49 + (y - 7.5) ** 2 / 16 <= 1 and not ((x - 7.5) ** 2 + (y - 7.5) ** 2 <= 4 and (x - 7.5) ** 2 + (y - 7.5) ** 2 > 1), "k"))
png("OSTK_OPTIMISERSETTINGS.png", shape(lambda x, y: y in (3, 7, 11) and 2 <= x <= 13 or x in (5, 10, 7) and y in (2, 3, 4, 6, 7, 8, 10, 11, 12) and abs(y - (3 if x == 5 else 7 if x == 10 else 11)) <= 1, "g"))
png("OSTK_TEXTEDIT.png", shape(lambda x, y: 3 <= x <= 12 and 2 <= y <= 13 and (x in (3, 12) or y in (2, 13) or (y % 3 == 0 and 5 <= x <= 10)), "k"))
png("OSTK_RUN.png", shape(lambda x, y: 4 <= x <= 12 and abs(y - 7.5) <= (12 - x) * 0.7, "r"))
png("OSTK_RESET.png", shape(lambda x, y: 3 <= x <= 12 and 3 <= y <= 12 and (x in (3, 12) or y in (3, 12) or x == y or x + y == 15), "r"))
png("OSTK_CACHE.png", shape(lambda x, y: 2 <= x <= 13 and 2 <= y <= 13 and (x in (2, 13) or y in (2, 13) or (y == 5 and 4 <= x <= 11) or (10 <= y <= 11 and 5 <= x <= 10)), "b"))
png("ostrakine.png", shape(lambda x, y: (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 42 and ((x - 7.5) ** 2 + (y - 7.5) ** 2 >= 20 or abs(x - y) <= 1), "y"))
