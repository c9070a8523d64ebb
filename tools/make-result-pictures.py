#!/usr/bin/env python3
"""Draws the result window's pictures as 16-colour bitmaps, 16 x 16 and
32 x 32.

Run from the tree's root: tools/make-result-pictures.py writes
ui/pictures/NAME.bmp (16 x 16) and ui/pictures/NAME-32.bmp (32 x 32), which
ui/ResultPictures.rc takes in; the program shows the larger ones from 150 %
on. Fuchsia is the transparent colour; the program masks it out. The 32 x 32
pictures are the 16 x 16 drawings doubled by Scale2x, which turns each
pixel into four and rounds the steps of diagonal strokes off without
making new colours.
"""
import os
import struct

# The 16 colours of the standard palette, as (r, g, b).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# One letter per colour in the drawings below.
INK = {'k': 0, 'm': 1, 'o': 3, 'n': 4, 't': 6, 's': 7, 'g': 8, 'r': 9,
       'y': 11, 'b': 12, '.': 13, 'c': 14, 'w': 15}

PICTURES = {
    # An opened folder: load a result file.
    'load': [
        '................',
        '................',
        '.kkkk...........',
        'kyyyyk..........',
        'kyyyyykkkkkkk...',
        'kyyyyyyyyyyyk...',
        'kyyykkkkkkkkkkkk',
        'kyykoooooooooook',
        'kyykoooooooooook',
        'kykoooooooooook.',
        'kykoooooooooook.',
        'kkoooooooooook..',
        'kkoooooooooook..',
        'kkkkkkkkkkkkk...',
        '................',
        '................',
    ],
    # A diskette: save the result to a file.
    'save': [
        '................',
        '.kkkkkkkkkkkkkk.',
        '.knkwwwwwwwwknk.',
        '.knkwwwwwwwwknk.',
        '.knkwggggggwknk.',
        '.knkwwwwwwwwknk.',
        '.knkwggggggwknk.',
        '.knkwwwwwwwwknk.',
        '.knnkkkkkkkknnk.',
        '.knnnnnnnnnnnnk.',
        '.knnsssssssssnk.',
        '.knnsskkssssnnk.',
        '.knnsskkssssnnk.',
        '.knnsskkssssnnk.',
        '..kkkkkkkkkkkkk.',
        '................',
    ],
    # A folder with a sheet of paper: open the selected files.
    'openfile': [
        '................',
        '......kkkkkkk...',
        '......kwwwwwkk..',
        '......kwkkkwkwk.',
        '......kwwwwwkkkk',
        '.kkkk.kwkkkkkwk.',
        'kyyyykkwwwwwwwk.',
        'kyyyyyykkkkkkwk.',
        'kyyyyyyyyyyykkk.',
        'kyyyyyyyyyyyyok.',
        'kyyyyyyyyyyyyok.',
        'kyyyyyyyyyyyyok.',
        'kyyyyyyyyyyyyok.',
        'kooooooooooooook',
        '.kkkkkkkkkkkkkk.',
        '................',
    ],
    # Two folders: open the selected files' folders.
    'openfolder': [
        '................',
        '......kkk.......',
        '.....kyyyk......',
        '.....kkkkkkkkkk.',
        '.....kyyyyyyyyok',
        '.kkk.kyyyyyyyyok',
        'kyyykkyyyyyyyyok',
        'kkkkkkkkkkyyyyok',
        'kyyyyyyyyokyyyok',
        'kyyyyyyyyokooook',
        'kyyyyyyyyok.kkkk',
        'kyyyyyyyyok.....',
        'kyyyyyyyyok.....',
        'koooooooook.....',
        '.kkkkkkkkk......',
        '................',
    ],
    # A short horizontal bar: remove the selected entries from the list.
    'remove': [
        '................',
        '................',
        '................',
        '................',
        '................',
        '................',
        '...kkkkkkkkkk...',
        '...kbbbbbbbbk...',
        '...kbbbbbbbbk...',
        '...kkkkkkkkkk...',
        '................',
        '................',
        '................',
        '................',
        '................',
        '................',
    ],
    # A red cross: delete the selected files from the disk.
    'delete': [
        '................',
        '................',
        '..mm.......mm...',
        '..mrm.....mrm...',
        '...mrm...mrm....',
        '....mrm.mrm.....',
        '.....mrrrm......',
        '......mrm.......',
        '.....mrrrm......',
        '....mrm.mrm.....',
        '...mrm...mrm....',
        '..mrm.....mrm...',
        '..mm.......mm...',
        '................',
        '................',
        '................',
    ],
}


def scale2x(rows):
    """Each pixel P becomes four; a quarter takes the colour of the two
    neighbours beside it when they agree (and the other two don't)."""
    n = len(rows)
    at = lambda x, y: rows[min(max(y, 0), n - 1)][min(max(x, 0), n - 1)]
    out = []
    for y in range(n):
        top, bottom = '', ''
        for x in range(n):
            p = at(x, y)
            a, b, c, d = at(x, y - 1), at(x + 1, y), at(x - 1, y), at(x, y + 1)
            if c != b and a != d:
                top += (a if c == a else p) + (b if a == b else p)
                bottom += (c if d == c else p) + (b if b == d else p)
            else:
                top += p + p
                bottom += p + p
        out += [top, bottom]
    return out


def bitmap(rows):
    n = len(rows)
    assert n in (16, 32), rows
    pixels = []
    for row in reversed(rows):  # bottom-up
        assert len(row) == n, row
        line = bytearray()
        for x in range(0, n, 2):
            line.append(INK[row[x]] << 4 | INK[row[x + 1]])
        pixels.append(bytes(line))  # 8 or 16 bytes: already a multiple of 4
    data = b''.join(pixels)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack('<2sIHHI', b'BM', offset + len(data), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, n, n, 1, 4, 0, len(data), 2835, 2835, 16, 0)
    return header + info + palette + data


def main():
    out = os.path.join('ui', 'pictures')
    os.makedirs(out, exist_ok=True)
    for name, rows in PICTURES.items():
        assert len(rows) == 16, name
        with open(os.path.join(out, name + '.bmp'), 'wb') as f:
            f.write(bitmap(rows))
        with open(os.path.join(out, name + '-32.bmp'), 'wb') as f:
            f.write(bitmap(scale2x(rows)))


if __name__ == '__main__':
    main()
