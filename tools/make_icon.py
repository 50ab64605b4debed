#!/usr/bin/env python3
"""Draws the program icon: a navy printer body with a white label coming out
of it. Writes data/icons/icon.ico (16, 32 and 48 pixels as 32-bit BMP
entries, readable by every ICO reader) and the desktop icons of the hicolor
theme: data/icons/hicolor/<n>x<n>/apps/com.vexa.LabelUtility.png and
scalable/apps/com.vexa.LabelUtility.svg, all from the one drawing below.
Standard library only; the output is the same on every run."""
import os
import struct
import zlib

APP_ID = "com.vexa.LabelUtility"
PNG_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]

NAVY = (0x1F, 0x2A, 0x6B, 255)
LIGHT = (0x3C, 0x5A, 0xC8, 255)
WHITE = (255, 255, 255, 255)
INK = (0x22, 0x22, 0x22, 255)
CLEAR = (0, 0, 0, 0)
EDGE = (0x8A, 0x93, 0xA8, 255)  # outline of the white paper on light backgrounds


# The drawing: rectangles in a unit square, painted in this order.
SHAPES = [
    ((0.06, 0.30, 0.94, 0.78), NAVY),    # printer body
    ((0.06, 0.30, 0.94, 0.38), LIGHT),   # top edge
    ((0.20, 0.03, 0.80, 0.30), EDGE),    # paper roll side
    ((0.22, 0.05, 0.78, 0.30), WHITE),
    ((0.18, 0.62, 0.82, 0.99), EDGE),    # label coming out
    ((0.20, 0.62, 0.80, 0.97), WHITE),
    ((0.28, 0.72, 0.72, 0.76), INK),     # printed lines
    ((0.28, 0.82, 0.60, 0.86), INK),
    ((0.76, 0.44, 0.86, 0.50), (0x4C, 0xD9, 0x64, 255)),  # status light
]


def draw(n):
    px = [[CLEAR] * n for _ in range(n)]
    for (x0, y0, x1, y1), c in SHAPES:
        for y in range(max(0, int(y0 * n)), min(n, int(round(y1 * n)))):
            for x in range(max(0, int(x0 * n)), min(n, int(round(x1 * n)))):
                px[y][x] = c
    return px


def png(n):
    """The drawing at n pixels as an 8-bit RGBA PNG."""
    rows = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in draw(n))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def svg():
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
           'viewBox="0 0 256 256">']
    for (x0, y0, x1, y1), (r, g, b, _) in SHAPES:
        out.append(f'  <rect x="{x0 * 256:g}" y="{y0 * 256:g}" width="{(x1 - x0) * 256:g}" '
                   f'height="{(y1 - y0) * 256:g}" fill="#{r:02x}{g:02x}{b:02x}"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def bmp_entry(n):
    px = draw(n)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = bytearray()
    for y in range(n - 1, -1, -1):  # bottom-up
        for (r, g, b, a) in px[y]:
            rows += bytes((b, g, r, a))
    mask_row = ((n + 31) // 32) * 4
    mask = bytearray()
    for y in range(n - 1, -1, -1):
        bits = bytearray(mask_row)
        for x in range(n):
            if px[y][x][3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(rows) + bytes(mask)


def main():
    sizes = [16, 32, 48]
    images = [bmp_entry(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    for img in images:
        out += img
    icons = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "icons")
    path = os.path.join(icons, "icon.ico")
    with open(path, "wb") as f:
        f.write(out)
    print("wrote", os.path.normpath(path), len(out), "bytes")
    for n in PNG_SIZES:
        folder = os.path.join(icons, "hicolor", f"{n}x{n}", "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, APP_ID + ".png"), "wb") as f:
            f.write(png(n))
    folder = os.path.join(icons, "hicolor", "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, APP_ID + ".svg"), "w", encoding="utf-8") as f:
        f.write(svg())
    print("wrote", os.path.normpath(os.path.join(icons, "hicolor")))


if __name__ == "__main__":
    main()
