#!/usr/bin/env python3
"""Draws the program's icon, 32 x 32 in the 16 standard colours: two sheets
of paper, one lying over the other, under a magnifying glass. Writes an
.ico file (one 4-bit image with its transparency mask).
   tools/make-icon.py ui/Sverkol.ico"""
import math
import struct
import sys

PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, NAVY, TEAL, SILVER, GRAY, YELLOW, AQUA, WHITE = 0, 1, 4, 6, 7, 8, 11, 14, 15
SIZE = 32
CLEAR = None

pixels = [[CLEAR] * SIZE for _ in range(SIZE)]


def sheet(left, top, right, bottom, border, lines):
    """A sheet with a folded top-right corner and lines of text."""
    fold = 4
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x - (right - fold) > y - top:  # cut corner
                continue
            edge = x in (left, right) or y in (top, bottom) or x - (right - fold) == y - top
            pixels[y][x] = border if edge else WHITE
    for i in range(fold):  # the fold itself
        for x in range(right - fold, right - fold + i + 1):
            pixels[top + i][x] = SILVER if x < right - fold + i else border
    for y in range(top + 4, bottom - 1, 3):
        for x in range(left + 2, right - 1 - (3 if y == top + 4 else 0)):
            pixels[y][x] = lines


def glass(cx, cy, radius):
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x - cx, y - cy)
            if d <= radius - 1.6:
                # a light lens with a highlight in its upper left
                pixels[y][x] = WHITE if math.hypot(x - cx + 2, y - cy + 2) < 1.6 else AQUA
            elif d <= radius + 0.4:
                pixels[y][x] = BLACK if d > radius - 0.6 else TEAL
    for t in range(0, 60):  # the handle
        s = t / 10.0
        x0 = cx + radius * 0.72 + s
        y0 = cy + radius * 0.72 + s
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                x, y = int(round(x0 + dx)), int(round(y0 + dy))
                if 0 <= x < SIZE and 0 <= y < SIZE:
                    edge = abs(dx) + abs(dy) == 2
                    pixels[y][x] = BLACK if edge else MAROON


sheet(2, 1, 17, 21, GRAY, GRAY)
sheet(9, 7, 24, 28, BLACK, NAVY)
glass(20, 17, 6)


def ico_bytes():
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # bottom-up rows
        row = pixels[y]
        for x in range(0, SIZE, 2):
            a = row[x] if row[x] is not None else 0
            b = row[x + 1] if row[x + 1] is not None else 0
            xor.append((a << 4) | b)
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (1 if row[x] is None else 0)
        mask += struct.pack(">I", bits)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


with open(sys.argv[1], "wb") as out:
    out.write(ico_bytes())
