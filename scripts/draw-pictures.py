#!/usr/bin/env python3
"""Draws the application's pictures into resources/ (standard library only).

Run: python3 scripts/draw-pictures.py [output folder]
Each picture is drawn as shapes on a 4x supersampled canvas, then averaged down, so the
edges come out smooth. The PNGs are committed; run this again only to change them.
"""
import math
import os
import struct
import sys
import zlib

SS = 4  # supersampling factor


class Canvas:
    def __init__(self, size):
        self.size = size
        self.n = size * SS
        self.px = [[(0, 0, 0, 0)] * self.n for _ in range(self.n)]

    def fill(self, inside, colour):
        """Paints every subpixel whose centre (in picture units) satisfies inside(x, y)."""
        r, g, b, a = colour
        for j in range(self.n):
            y = (j + 0.5) / SS
            row = self.px[j]
            for i in range(self.n):
                x = (i + 0.5) / SS
                if inside(x, y):
                    if a == 255:
                        row[i] = colour
                    else:
                        pr, pg, pb, pa = row[i]
                        t = a / 255
                        row[i] = (round(r * t + pr * (1 - t)), round(g * t + pg * (1 - t)),
                                  round(b * t + pb * (1 - t)), max(pa, a))

    def pixels(self):
        out = []
        for y in range(self.size):
            row = bytearray([0])  # filter type: none
            for x in range(self.size):
                acc = [0, 0, 0, 0]
                for j in range(SS):
                    for i in range(SS):
                        r, g, b, a = self.px[y * SS + j][x * SS + i]
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
                if acc[3]:
                    row += bytes([acc[0] // acc[3], acc[1] // acc[3], acc[2] // acc[3],
                                  acc[3] // (SS * SS)])
                else:
                    row += bytes(4)
            out.append(bytes(row))
        return b"".join(out)

    def save(self, path):
        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0)
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
               chunk(b"IDAT", zlib.compress(self.pixels(), 9)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(png)


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def polygon(points):
    def inside(x, y):
        hit = False
        for k in range(len(points)):
            (xa, ya), (xb, yb) = points[k], points[k - 1]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                hit = not hit
        return hit
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def cylinder(c, x0, x1, top, bottom, body, rim, band):
    """A database drum: a body with an elliptic top, and two bands around it."""
    cx, rx, ry = (x0 + x1) / 2, (x1 - x0) / 2, (x1 - x0) / 8
    outline = (40, 40, 40, 255)
    c.fill(union(rect(x0 - 0.6, top, x1 + 0.6, bottom), ellipse(cx, bottom, rx + 0.6, ry + 0.6),
                 ellipse(cx, top, rx + 0.6, ry + 0.6)), outline)
    c.fill(union(rect(x0, top, x1, bottom), ellipse(cx, bottom, rx, ry)), body)
    for k in (1, 2):
        y = top + (bottom - top) * k / 3
        c.fill(lambda x, yy, y=y: ellipse(cx, y, rx, ry)(x, yy) and yy > y
               and not ellipse(cx, y - 1.2, rx, ry)(x, yy) and yy < y + ry, band)
    c.fill(ellipse(cx, top, rx, ry), rim)


def arrow(c, x0, x1, cy, shaft, head, colour):
    c.fill(union(rect(x0, cy - shaft / 2, x1 - head, cy + shaft / 2),
                 polygon([(x1 - head, cy - head), (x1, cy), (x1 - head, cy + head)])), colour)


def source_db(path):
    c = Canvas(32)
    cylinder(c, 5, 27, 7, 25, (70, 120, 200, 255), (140, 180, 235, 255), (40, 80, 150, 255))
    c.save(path)


def dest_db(path):
    c = Canvas(32)
    cylinder(c, 5, 27, 7, 25, (70, 160, 90, 255), (150, 215, 160, 255), (40, 110, 60, 255))
    c.fill(ellipse(23, 24, 7, 7), (250, 250, 250, 255))
    c.fill(ellipse(23, 24, 6, 6), (60, 140, 70, 255))
    c.fill(union(rect(22, 20, 24, 28), rect(19, 23, 27, 25)), (255, 255, 255, 255))
    c.save(path)


def migrate(path):
    c = Canvas(32)
    cylinder(c, 2, 12, 9, 23, (70, 120, 200, 255), (140, 180, 235, 255), (40, 80, 150, 255))
    cylinder(c, 20, 30, 9, 23, (70, 160, 90, 255), (150, 215, 160, 255), (40, 110, 60, 255))
    arrow(c, 8, 25, 17, 3, 5, (40, 40, 40, 255))
    arrow(c, 8.8, 24, 17, 1.6, 3.6, (240, 170, 40, 255))
    c.save(path)


def logo(path):
    c = Canvas(64)
    # Water under a quay, a table standing on the quay.
    c.fill(ellipse(32, 32, 31, 31), (30, 70, 120, 255))
    c.fill(ellipse(32, 32, 29, 29), (60, 130, 190, 255))
    for k, y in enumerate((44, 50, 56)):
        c.fill(lambda x, yy, y=y: abs(yy - (y + 1.4 * math.sin(x / 3.0 + k))) < 0.9
               and ellipse(32, 32, 28, 28)(x, yy), (180, 220, 245, 255))
    c.fill(rect(8, 36, 56, 40), (120, 90, 60, 255))
    c.fill(union(rect(12, 40, 15, 48), rect(30, 40, 33, 48), rect(48, 40, 51, 48)),
           (90, 65, 40, 255))
    c.fill(rect(17, 14, 47, 35), (40, 40, 40, 255))
    c.fill(rect(18, 15, 46, 34), (250, 250, 250, 255))
    c.fill(rect(18, 15, 46, 20), (240, 170, 40, 255))
    for y in (25, 30):
        c.fill(rect(18, y - 0.5, 46, y + 0.5), (150, 150, 150, 255))
    c.fill(rect(27.5, 15, 28.5, 34), (150, 150, 150, 255))
    c.save(path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    os.makedirs(out, exist_ok=True)
    source_db(os.path.join(out, "SourceDB.png"))
    dest_db(os.path.join(out, "DestDB.png"))
    migrate(os.path.join(out, "Migrate.png"))
    logo(os.path.join(out, "logo64.png"))


if __name__ == "__main__":
    main()
