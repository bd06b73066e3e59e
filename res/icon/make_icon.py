#!/usr/bin/env python3
"""Draws Quorvel's icon, a piece standing on a block, and writes quorvel.ico.

The picture is the drawing below, in coordinates from 0 to 1, rendered at each
size with supersampling. The icon holds 13 images: 48, 32, 24 and 16 pixels at
4 bits (the 16 standard colours) and at 8 bits, then 256 (as PNG), 48, 32, 24
and 16 at 32 bits with an alpha channel. Only Python's standard library is used,
so the same drawing always gives the same file:

    python3 res/icon/make_icon.py res/quorvel.ico
"""
import struct
import sys
import zlib

# The drawing: filled shapes, back to front, each (kind, colour, geometry).
TOP = (0xF4, 0xC4, 0x3C)
LEFT = (0xD0, 0x8A, 0x1C)
RIGHT = (0x9C, 0x5E, 0x10)
PIECE = (0x3B, 0x2A, 0x8C)
PIECE_LIGHT = (0x7B, 0x6C, 0xD8)
SHADOW = (0x6B, 0x45, 0x0C)

DRAWING = [
    ("polygon", LEFT, [(0.04, 0.64), (0.50, 0.80), (0.50, 0.98), (0.04, 0.82)]),
    ("polygon", RIGHT, [(0.50, 0.80), (0.96, 0.64), (0.96, 0.82), (0.50, 0.98)]),
    ("polygon", TOP, [(0.50, 0.48), (0.96, 0.64), (0.50, 0.80), (0.04, 0.64)]),
    ("ellipse", SHADOW, (0.50, 0.665, 0.17, 0.055)),
    ("polygon", PIECE, [(0.34, 0.66), (0.66, 0.66), (0.57, 0.36), (0.43, 0.36)]),
    ("ellipse", PIECE, (0.50, 0.655, 0.16, 0.045)),
    ("ellipse", PIECE, (0.50, 0.25, 0.15, 0.15)),
]
# A highlight on the head, where there are pixels enough to show it.
HIGHLIGHT = ("ellipse", PIECE_LIGHT, (0.45, 0.20, 0.05, 0.05))
HIGHLIGHT_FROM_SIZE = 32

# The 16 colours of the standard VGA palette, which 4-bit images use.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# 8-bit images: a 6 x 6 x 6 colour cube and 40 greys.
CUBE = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
PALETTE256 = CUBE + [(round(i * 255 / 39),) * 3 for i in range(40)]


def inside(shape, x, y):
    kind, _, geometry = shape
    if kind == "ellipse":
        cx, cy, rx, ry = geometry
        return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0
    hit = False
    n = len(geometry)
    for i in range(n):
        x1, y1 = geometry[i]
        x2, y2 = geometry[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def render(size):
    """Rows of (r, g, b, a) pixels, top row first."""
    samples = 4 if size > 64 else 8
    drawing = DRAWING + ([HIGHLIGHT] if size >= HIGHLIGHT_FROM_SIZE else [])
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    colour = None
                    for shape in drawing:
                        if inside(shape, x, y):
                            colour = shape[1]
                    if colour is not None:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            if a:
                row.append((r // a, g // a, b // a, 255 * a // (samples * samples)))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


def nearest(palette, colour):
    return min(range(len(palette)),
               key=lambda i: sum((palette[i][k] - colour[k]) ** 2 for k in range(3)))


def and_mask(pixels, opaque):
    size = len(pixels)
    stride = (size + 31) // 32 * 4
    out = bytearray()
    for row in reversed(pixels):
        bits = bytearray(stride)
        for x, p in enumerate(row):
            if not opaque(p):
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bits
    return bytes(out)


def bitmap_header(size, bpp, colours):
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, 0, 0, 0, colours, 0)


def indexed_image(pixels, palette, bpp):
    size = len(pixels)
    opaque = lambda p: p[3] >= 128
    stride = (size * bpp + 31) // 32 * 4
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray(stride)
        for x, p in enumerate(row):
            index = nearest(palette, p) if opaque(p) else 0
            if bpp == 4:
                line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            else:
                line[x] = index
        data += line
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return bitmap_header(size, bpp, len(palette)) + table + bytes(data) + and_mask(pixels, opaque)


def rgba_image(pixels):
    data = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            data += bytes((b, g, r, a))
    return bitmap_header(len(pixels), 32, 0) + bytes(data) + and_mask(pixels, lambda p: p[3] > 0)


def png_image(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    cache = {}
    picture = lambda size: cache.setdefault(size, render(size))
    images = []  # (size, bpp, colours, bytes)
    for size in (48, 32, 24, 16):
        images.append((size, 4, 16, indexed_image(picture(size), VGA16, 4)))
    for size in (48, 32, 24, 16):
        images.append((size, 8, 0, indexed_image(picture(size), PALETTE256, 8)))
    images.append((256, 32, 0, png_image(picture(256))))
    for size in (48, 32, 24, 16):
        images.append((size, 32, 0, rgba_image(picture(size))))

    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, bpp, colours, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bpp, len(data), offset)
        offset += len(data)
    for image in images:
        out += image[3]
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "quorvel.ico")
