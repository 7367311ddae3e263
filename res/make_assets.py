#!/usr/bin/env python3
"""Draws Nimbrel's pictures and writes them as Windows files, reproducibly.

    python3 res/make_assets.py              writes res/Images*.bmp and res/MainIcon.ico
    python3 res/make_assets.py --preview D  also writes enlarged PNG previews into directory D

Images.bmp: 80 x 16, 4 bits per pixel, five 16 x 16 row pictures side by side on magenta
(255, 0, 255), which the program uses as the mask colour (Images24.bmp and Images32.bmp: the same
pictures drawn 24 and 32 pixels square, for 150 % and 200 % display scale):
    0 pop-up pushed away     small window, dark blue title bar, grey body
    1 ordinary window        taller window, dark blue title bar, white body
    2 pop-up let through     picture 0 crossed by a black line from lower left to upper right
    3 ordinary pushed away   picture 1 crossed by the same line
    4 page still loading     hourglass
MainIcon.ico: 16, 20, 24, 32, 40 and 48 pixels square, 32 bits with alpha: a browser window whose page is barred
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


def sc(v, k):
    """A coordinate of the 16-pixel design at scale k, rounded half up (exact at k = 1)."""
    return int(v * k + 0.5)


def thick_frame(c, x0, y0, x1, y1, col, t):
    for i in range(t):
        c.frame(x0 + i, y0 + i, x1 - i, y1 - i, col)


def window_picture(top, body, n=16):
    """A window outline from row `top` to row 14 of the 16-pixel design, drawn n pixels square:
    black frame, navy title bar two design pixels high, body."""
    k = n / 16.0
    t = max(1, int(k))
    x0, y0, x1, y1 = sc(1, k), sc(top, k), n - 1 - sc(1, k), n - 1 - sc(1, k)
    c = Canvas(n, n)
    c.rect(x0, y0, x1, y1, body)
    thick_frame(c, x0, y0, x1, y1, BLACK, t)
    c.rect(x0 + t, y0 + t, x1 - t, y0 + t + sc(2, k) - 1, NAVY)
    c.rect(x1 - t - sc(1, k) - t + 1, y0 + t, x1 - t - sc(1, k), y0 + t + t - 1, WHITE)  # close box
    return c


def crossed(picture):
    n = picture.w
    c = Canvas(n, n)
    c.blit(picture, 0, 0)
    for i in range(max(1, n // 16)):
        c.line(i, n - 1, n - 1, i, BLACK)
    return c


def hourglass(n=16):
    k = n / 16.0
    t = max(1, int(k))
    c = Canvas(n, n)
    c.rect(sc(3, k), sc(1, k), sc(13, k) - 1, sc(3, k) - 1, OLIVE)       # top and bottom boards
    c.rect(sc(3, k), sc(13, k), sc(13, k) - 1, sc(15, k) - 1, OLIVE)
    for y in range(sc(3, k), sc(13, k)):    # the glass narrows to the middle and widens again
        half = abs(y + 0.5 - n / 2)
        left = int(n / 2 - half - 0.5)
        right = int(n / 2 - 1 + half + 0.5)
        c.rect(left, y, right, y, WHITE)
        c.rect(left, y, left + t - 1, y, BLACK)
        c.rect(right - t + 1, y, right, y, BLACK)
    c.rect(sc(6, k), sc(4, k), sc(10, k) - 1, sc(6, k) - 1, YELLOW)     # sand left above...
    c.rect(sc(7, k), sc(6, k), sc(9, k) - 1, sc(11, k) - 1, YELLOW)     # ...running through...
    c.rect(sc(5, k), sc(11, k), sc(11, k) - 1, sc(13, k) - 1, YELLOW)   # ...and heaped below
    c.frame(sc(3, k), sc(1, k), sc(13, k) - 1, sc(3, k) - 1, BLACK)
    c.frame(sc(3, k), sc(13, k), sc(13, k) - 1, sc(15, k) - 1, BLACK)
    return c


def row_pictures(n=16):
    """The five row pictures side by side, each n pixels square, on magenta."""
    small = window_picture(4, SILVER, n)
    tall = window_picture(1, WHITE, n)
    strip = Canvas(5 * n, n, MAGENTA)
    for i, p in enumerate([small, tall, crossed(small), crossed(tall), hourglass(n)]):
        strip.blit(p, n * i, 0)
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
    """The application icon, size pixels square: browser window, red no-entry sign."""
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


# The row pictures are drawn for 100 %, 150 % and 200 % display scale; the program takes the
# drawing nearest its picture size. The icon has the small-icon sizes of 100 % to 300 % and the
# large-icon sizes of 100 % to 150 %.
ROW_SIZES = {16: "Images.bmp", 24: "Images24.bmp", 32: "Images32.bmp"}
ICON_SIZES = [16, 20, 24, 32, 40, 48]


def main(argv):
    strips = {n: row_pictures(n) for n in ROW_SIZES}
    icons = [icon_picture(n) for n in ICON_SIZES]
    for n, name in ROW_SIZES.items():
        write(os.path.join(HERE, name), bmp_4bit(strips[n]))
    write(os.path.join(HERE, "MainIcon.ico"), ico(icons))
    if len(argv) == 3 and argv[1] == "--preview":
        os.makedirs(argv[2], exist_ok=True)
        for n, strip in strips.items():
            write(os.path.join(argv[2], "images%d-x8.png" % n), png(strip, 8))
        for icon in icons:
            write(os.path.join(argv[2], "icon%d-x8.png" % icon.w), png(icon, 8, (200, 220, 200)))
    elif len(argv) != 1:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
