#!/usr/bin/env python3
"""Writes the pictures of the fire, the flame layer and the heat haze.

    tools/assets/fire_pictures.py resources/common_res

Into that folder (common_res.dll pictures by id):
  93 fire_pattern.png  256 x 256 grey flame tongues, bright at the bottom
                       (v = 1) and fading upwards; tiles across.
   7 flame_band.png    512 x 256 grey band of many smaller tongues for the
                       flame layer, whose quad reads v from 0 to 0.95.
   8 fire_noise.png    256 x 256 grey noise (mean about 128); tiles both ways.
  62 heat_bump.png     256 x 256 shift map: red across, green down, 128 no
                       shift, blue the height; tiles both ways.

Every picture is RGB; the grey ones carry the value in all three channels.
Deterministic: the same files on every run.
"""
import math
import os
import random
import sys

from png_file import png


def grey(v):
    g = max(0, min(255, round(v * 255)))
    return (g, g, g)


def smoothstep(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


def tongues(width, height, freqs, low, high, seed):
    """Flame tongues along the bottom: column x burns up to a height between
    low and high (fractions of the picture) made of cosines with whole
    numbers of cycles per width, so that the picture tiles across."""
    rng = random.Random(seed)
    terms = [(k, rng.uniform(0.5, 1.0) / math.sqrt(k), rng.uniform(0, 2 * math.pi)) for k in freqs]
    total = sum(a for _, a, _ in terms)

    def top(x):
        t = sum(a * math.cos(2 * math.pi * k * x / width + p) for k, a, p in terms) / total
        return low + (high - low) * (0.5 + 0.5 * t)

    heights = [top(x) for x in range(width)]

    def pixel(x, y):
        s = y / (height - 1)  # 0 at the top, 1 at the bottom
        h = heights[x]
        # 1 at the bottom row, fading to 0 at the tongue's tip.
        return grey(smoothstep((s - (1 - h)) / h) ** 0.8)

    return pixel


def noise(size, cells, seed):
    """Tileable value noise: octaves of a lattice of cells[i] x cells[i]
    random values, smoothly interpolated, wrapped at the edges."""
    rng = random.Random(seed)
    lattices = [(n, [[rng.random() for _ in range(n)] for _ in range(n)]) for n in cells]
    weights = [0.5 ** i for i in range(len(cells))]
    total = sum(weights)

    def value(x, y):
        v = 0.0
        for (n, lat), w in zip(lattices, weights):
            fx, fy = x * n / size, y * n / size
            ix, iy = int(fx), int(fy)
            tx, ty = smoothstep(fx - ix), smoothstep(fy - iy)
            a, b = lat[iy % n][ix % n], lat[iy % n][(ix + 1) % n]
            c, d = lat[(iy + 1) % n][ix % n], lat[(iy + 1) % n][(ix + 1) % n]
            v += w * ((a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty)
        return v / total

    values = [[value(x, y) for x in range(size)] for y in range(size)]
    lo = min(min(r) for r in values)
    hi = max(max(r) for r in values)
    return lambda x, y: grey((values[y][x] - lo) / (hi - lo))


def bump(size, seed):
    """Slopes of a height field made of waves with whole numbers of cycles
    per tile: red across, green down, 128 flat, the longest slope 127."""
    rng = random.Random(seed)
    waves = []
    while len(waves) < 12:
        kx, ky = rng.randint(-6, 6), rng.randint(-6, 6)
        k = math.hypot(kx, ky)
        if 2 <= k <= 6:
            waves.append((kx, ky, 1.0 / k, rng.uniform(0, 2 * math.pi)))
    cells = []
    for y in range(size):
        row = []
        for x in range(size):
            h = gx = gy = 0.0
            for kx, ky, a, p in waves:
                t = 2 * math.pi * (kx * x + ky * y) / size + p
                h += a * math.sin(t)
                gx += a * kx * math.cos(t)
                gy += a * ky * math.cos(t)
            row.append((gx, gy, h))
        cells.append(row)
    longest = max(math.hypot(gx, gy) for row in cells for gx, gy, _ in row)
    hmax = max(abs(h) for row in cells for _, _, h in row)

    def pixel(x, y):
        gx, gy, h = cells[y][x]
        return (128 + round(127 * gx / longest), 128 + round(127 * gy / longest), 128 + round(127 * h / hmax))

    return pixel


if __name__ == "__main__":
    out = sys.argv[1]
    pictures = {
        "fire_pattern.png": (256, 256, tongues(256, 256, [2, 3, 5, 7], 0.45, 0.95, 93)),
        "flame_band.png": (512, 256, tongues(512, 256, [9, 14, 21, 30], 0.35, 0.9, 7)),
        "fire_noise.png": (256, 256, noise(256, [4, 8, 16, 32], 8)),
        "heat_bump.png": (256, 256, bump(256, 62)),
    }
    for name, (w, h, pixel) in pictures.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(w, h, pixel, alpha=False))
