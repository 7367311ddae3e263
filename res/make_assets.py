#!/usr/bin/env python3
"""Draws Nimbrel's pictures and writes them as Windows files, reproducibly.

    python3 res/make_assets.py              writes res/Images.bmp and res/MainIcon.ico
    python3 res/make_assets.py --preview D  also writes enlarged PNG previews into directory D

Images.bmp: 80 x 16, 4 bits per pixel, five 16 x 16 row pictures side by side on magenta
(255, 0, 255), which the program uses as the mask colour:
    0 pop-up pushed away     small window, dark blue title bar, grey body
    1 ordinary window        taller window, dark blue title bar, white body
    2 pop-up let through     picture 0 crossed by a black line from lower left to upper right
    3 ordinary pushed away   picture 1 crossed by the same line
    4 page still loading     hourglass
MainIcon.ico: 32 x 32 and 16 x 16, 32 bits with alpha: a browser window whose page is barred
by a red "no entry" sign.

Standard library only; the files are byte-for-byte the same on every run.
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The 16 standard colours, in the usual order; the BMP's colour table.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, OLIVE, SILVER, GREY, YELLOW, MAGENTA, WHITE = (
    PALETTE[0], PALETTE[4], PALETTE[3], PALETTE[7], PALETTE[8], PALETTE[11], PALETTE[13], PALETTE[15])


class Canvas:
    """A w x h grid of colours (None = transparent), row 0 at the top."""

    def __init__(self, w, h, fill=None):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        """Filled, inclusive corners."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0))
        for i in range(n + 1):
            self.set(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                if other.px[y][x] is not None:
                    self.set(ox + x, oy + y, other.px[y][x])


def window_picture(top, body):
    """A window outline from row `top` to row 14: black frame, 2-row navy title bar, body."""
    c = Canvas(16, 16)
    c.rect(1, top, 14, 14, body)
    c.frame(1, top, 14, 14, BLACK)
    c.rect(2, top + 1, 13, top + 2, NAVY)
    c.set(12, top + 1, WHITE)  # a close box
    return c


def crossed(picture):
    c = Canvas(16, 16)
    c.blit(picture, 0, 0)
    c.line(0, 15, 15, 0, BLACK)
    return c


def hourglass():
    c = Canvas(16, 16)
    c.rect(3, 1, 12, 2, OLIVE)          # top and bottom boards
    c.rect(3, 13, 12, 14, OLIVE)
    for y in range(3, 13):              # the glass narrows to the middle and widens again
        half = abs(y - 7.5)
        left = int(8 - half - 0.5)
        right = int(7 + half + 0.5)
        c.rect(left, y, right, y, WHITE)
        c.set(left, y, BLACK)
        c.set(right, y, BLACK)
    c.rect(6, 4, 9, 5, YELLOW)          # sand left above...
    c.rect(7, 6, 8, 10, YELLOW)         # ...running through...
    c.rect(5, 11, 10, 12, YELLOW)       # ...and heaped below
    c.frame(3, 1, 12, 2, BLACK)
    c.frame(3, 13, 12, 14, BLACK)
    return c


def row_pictures():
    small = window_picture(4, SILVER)
    tall = window_picture(1, WHITE)
    strip = Canvas(80, 16, MAGENTA)
    for i, p in enumerate([small, tall, crossed(small), crossed(tall), hourglass()]):
        strip.blit(p, 16 * i, 0)
    return strip


def bmp_4bit(canvas):
    """A bottom-up 16-colour BMP; every colour must be in PALETTE."""
    index = {c: i for i, c in enumerate(PALETTE)}
    stride = ((canvas.w * 4 + 31) // 32) * 4
    rows = []
    for y in range(canvas.h - 1, -1, -1):
        nibbles = [index[canvas.px[y][x]] for x in range(canvas.w)]
        if len(nibbles) % 2:
            nibbles.append(0)
        row = bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2))
        rows.append(row.ljust(stride, b"\0"))
    pixels = b"".join(rows)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h, 1, 4, 0, len(pixels), 3780, 3780, 16, 16)
    return header + info + table + pixels


def icon_picture(size):
    """The application icon at 32 or 16 pixels: browser window, red no-entry sign."""
    s = size / 32.0
    c = Canvas(size, size)
    sc = lambda v: int(round(v * s))
    # The window.
    c.rect(sc(1), sc(3), sc(27), sc(25), (255, 255, 255))
    c.rect(sc(1), sc(3), sc(27), sc(8) - 1, (10, 36, 106))
    c.set(sc(24), sc(5), (255, 255, 255))
    c.set(sc(22), sc(5), (255, 255, 255))
    for y in range(sc(11), sc(22), max(1, sc(3))):  # lines of text on the page
        c.rect(sc(4), y, sc(20), y, (150, 150, 150))
    c.frame(sc(1), sc(3), sc(27), sc(25), (0, 0, 0))
    # The sign: a red disc with a white bar, lower right, over the window.
    cx, cy, r = 21.5 * s, 21.5 * s, 10 * s
    for y in range(size):
        for x in range(size):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if d <= r - 0.3:
                edge = d > r - max(1.0, 1.2 * s)
                c.set(x, y, (120, 0, 0) if edge else (220, 20, 20))
    bar_h = max(2, sc(4))
    top = int(round(cy - bar_h / 2))
    c.rect(int(cx - r + 3 * s), top, int(cx + r - 3 * s), top + bar_h - 1, (255, 255, 255))
    return c


def ico(canvases):
    """An ICO of 32-bit images with alpha and their AND masks."""
    entries, images = [], []
    offset = 6 + 16 * len(canvases)
    for c in canvases:
        xor = bytearray()
        for y in range(c.h - 1, -1, -1):
            for x in range(c.w):
                p = c.px[y][x]
                xor += bytes((p[2], p[1], p[0], 255)) if p else b"\0\0\0\0"
        stride = ((c.w + 31) // 32) * 4
        mask = bytearray()
        for y in range(c.h - 1, -1, -1):
            row = bytearray(stride)
            for x in range(c.w):
                if c.px[y][x] is None:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += row
        info = struct.pack("<IiiHHIIiiII", 40, c.w, c.h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        data = info + bytes(xor) + bytes(mask)
        entries.append(struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(data), offset))
        images.append(data)
        offset += len(data)
    return struct.pack("<HHH", 0, 1, len(canvases)) + b"".join(entries) + b"".join(images)


def png(canvas, scale, background=(255, 255, 255)):
    """An enlarged RGB PNG, for looking at the pictures; transparent shows as `background`."""
    raw = bytearray()
    for y in range(canvas.h * scale):
        raw.append(0)
        for x in range(canvas.w * scale):
            raw += bytes(canvas.px[y // scale][x // scale] or background)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", canvas.w * scale, canvas.h * scale, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    print("wrote", os.path.relpath(path))


def main(argv):
    strip = row_pictures()
    icons = [icon_picture(32), icon_picture(16)]
    write(os.path.join(HERE, "Images.bmp"), bmp_4bit(strip))
    write(os.path.join(HERE, "MainIcon.ico"), ico(icons))
    if len(argv) == 3 and argv[1] == "--preview":
        os.makedirs(argv[2], exist_ok=True)
        write(os.path.join(argv[2], "images-x8.png"), png(strip, 8))
        write(os.path.join(argv[2], "icon32-x8.png"), png(icons[0], 8, (200, 220, 200)))
        write(os.path.join(argv[2], "icon16-x8.png"), png(icons[1], 8, (200, 220, 200)))
    elif len(argv) != 1:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
