#!/usr/bin/env python3
"""Draws the program icon (data/icons/icon.ico): a navy printer body with a
white label coming out of it, at 16, 32 and 48 pixels, as 32-bit BMP entries
(readable by every ICO reader). Standard library only; the output is the same
on every run."""
import os
import struct

NAVY = (0x1F, 0x2A, 0x6B, 255)
LIGHT = (0x3C, 0x5A, 0xC8, 255)
WHITE = (255, 255, 255, 255)
INK = (0x22, 0x22, 0x22, 255)
CLEAR = (0, 0, 0, 0)


def draw(n):
    px = [[CLEAR] * n for _ in range(n)]

    def rect(x0, y0, x1, y1, c):
        for y in range(max(0, int(y0 * n)), min(n, int(round(y1 * n)))):
            for x in range(max(0, int(x0 * n)), min(n, int(round(x1 * n)))):
                px[y][x] = c

    rect(0.06, 0.30, 0.94, 0.78, NAVY)     # printer body
    rect(0.06, 0.30, 0.94, 0.38, LIGHT)    # top edge
    rect(0.22, 0.05, 0.78, 0.30, WHITE)    # paper roll side
    rect(0.20, 0.62, 0.80, 0.97, WHITE)    # label coming out
    rect(0.28, 0.72, 0.72, 0.76, INK)      # printed lines
    rect(0.28, 0.82, 0.60, 0.86, INK)
    rect(0.76, 0.44, 0.86, 0.50, (0x4C, 0xD9, 0x64, 255))  # status light
    return px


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
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "icons", "icon.ico")
    with open(path, "wb") as f:
        f.write(out)
    print("wrote", os.path.normpath(path), len(out), "bytes")


if __name__ == "__main__":
    main()
