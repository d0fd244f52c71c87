#!/usr/bin/env python3
"""Writes the water effect's bump picture (common_res.dll, picture 89).

A 256 x 256 RGB PNG that tiles seamlessly: the slope of a height field made
of waves with whole numbers of cycles per tile. Red is the slope across,
green the slope down (128 flat; the longest slope reads as 1 after
x 2 - 1), blue the height. Deterministic: the same file on every run.

    tools/assets/water_bump.py resources/common_res/water_bump.png
"""
import math
import random
import sys

import png_file

SIZE = 256


def waves():
    rng = random.Random(89)
    out = []
    while len(out) < 14:
        kx, ky = rng.randint(-9, 9), rng.randint(-9, 9)
        k = math.hypot(kx, ky)
        if 3 <= k <= 9:
            out.append((kx, ky, 1.0 / k, rng.uniform(0, 2 * math.pi)))
    return out


def slopes():
    w = waves()
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            h = gx = gy = 0.0
            for kx, ky, a, p in w:
                t = 2 * math.pi * (kx * x + ky * y) / SIZE + p
                h += a * math.sin(t)
                gx += a * kx * math.cos(t)
                gy += a * ky * math.cos(t)
            row.append((gx, gy, h))
        rows.append(row)
    return rows


def png(rows):
    longest = max(math.hypot(gx, gy) for row in rows for gx, gy, _ in row)
    hmax = max(abs(h) for row in rows for _, _, h in row)

    def pixel(x, y):
        gx, gy, h = rows[y][x]
        return (128 + round(127 * gx / longest), 128 + round(127 * gy / longest), 128 + round(127 * h / hmax))

    return png_file.png(SIZE, SIZE, pixel, alpha=False)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(png(slopes()))
