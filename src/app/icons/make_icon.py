#!/usr/bin/env python3
"""Draws the program's icon, a page behind a padlock, and writes it as a
32 x 32 PNG with a palette of indexed colours (vorlint.png beside this file).

Run it again after changing the drawing; the PNG is kept in the repository so
that building needs no Python."""

import os
import struct
import zlib

SIZE = 32

PALETTE = [
    (0, 0, 0),          # 0 transparent
    (48, 48, 48),       # 1 outline
    (255, 255, 255),    # 2 page
    (160, 160, 160),    # 3 lines of text
    (224, 168, 32),     # 4 padlock body
    (176, 120, 16),     # 5 padlock shade
    (96, 104, 112),     # 6 shackle
    (32, 32, 32),       # 7 keyhole
    (216, 216, 216),    # 8 folded corner
    (248, 216, 112),    # 9 padlock highlight
]

pixels = [[0] * SIZE for _ in range(SIZE)]


def put(x, y, colour):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        pixels[y][x] = colour


def rect(x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            put(x, y, colour)


def frame(x0, y0, x1, y1, colour):
    for x in range(x0, x1 + 1):
        put(x, y0, colour)
        put(x, y1, colour)
    for y in range(y0, y1 + 1):
        put(x0, y, colour)
        put(x1, y, colour)


# The page, with its top right corner folded over.
rect(3, 1, 21, 28, 2)
frame(3, 1, 21, 28, 1)
for i in range(6):
    y = 1 + i
    for x in range(16, 22):
        if x > 16 + i:
            put(x, y, 0)        # cut away above the fold
        elif x == 16 + i:
            put(x, y, 1)        # the fold's edge
        else:
            put(x, y, 8)        # the back of the folded flap
    put(16, y, 1)
for x in range(16, 22):
    put(x, 6, 1)
for row in (9, 12, 15, 18, 21, 24):
    end = 18 if row not in (15, 24) else 13
    rect(6, row, end, row, 3)

# The shackle: a thick arch over the body.
for y in range(11, 19):
    for x in range(13, 28):
        dx = x - 20
        dy = y - 17
        r2 = dx * dx + dy * dy
        if y <= 17 and 16 <= r2 <= 42:
            put(x, y, 6)
        elif y > 17 and (x in (14, 15, 16) or x in (24, 25, 26)):
            put(x, y, 6)
# The body.
rect(11, 18, 29, 30, 4)
rect(11, 27, 29, 30, 5)
rect(12, 19, 28, 19, 9)
frame(11, 18, 29, 30, 1)
# The keyhole.
rect(19, 22, 21, 24, 7)
rect(20, 25, 20, 27, 7)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png():
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0)
    palette = b"".join(bytes(colour) for colour in PALETTE)
    alpha = bytes([0] + [255] * (len(PALETTE) - 1))
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette) +
            chunk(b"tRNS", alpha) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "vorlint.png"), "wb") as out:
    out.write(png())
