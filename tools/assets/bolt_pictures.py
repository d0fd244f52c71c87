#!/usr/bin/env python3
"""Writes the discharge's bolt pictures (common_res.dll, pictures 95 and 98).

Each is a 256 x 128 RGBA PNG of two halves (rows 0-63 and 64-127), each
holding one white strand whose alpha is its brightness (the sprite colour
tints it). A strand runs along the half's middle line, jagging around it,
and crosses it exactly at u = 0.195 and 0.805, where the discharge joins
neighbouring segments; it tapers to a point towards u = 0 and 1, which
only the chain's two ends show. The two halves jag differently. The top
and bottom two rows of each half stay clear, so nothing bleeds into the
other half under linear filtering.

95: a thin strand (a core of about 3 pixels, a halo to 12) with short forks.
98: a thicker, softer plasma strand (a core of about 8 pixels), no forks.

Deterministic: the same files on every run.

    tools/assets/bolt_pictures.py resources/common_res/bolt_thin.png resources/common_res/bolt_plasma.png
"""
import math
import random
import sys

import png_file

WIDTH, HEIGHT = 256, 128
HALF = HEIGHT // 2
JOINS = (0.195 * WIDTH, 0.805 * WIDTH)  # x where the strand is on the middle line
TAPER = 0.195 * WIDTH                     # the length over which the ends taper
CLEAR = 2                                 # rows kept clear at each side of a half


def jagged_line(rng, amplitude):
    """Points (x, offset from the middle line) of a strand: a vertex every
    16 or so pixels, offset at random, none at the two joins."""
    xs = [0.0]
    x = 0.0
    for join in JOINS + (float(WIDTH),):
        steps = max(1, round((join - x) / 16))
        for i in range(1, steps + 1):
            xs.append(x + (join - x) * i / steps)
        x = join
    points = []
    for x in xs:
        on_line = any(abs(x - j) < 1e-9 for j in JOINS)
        points.append((x, 0.0 if on_line else (rng.random() * 2 - 1) * amplitude))
    return points


def forks(rng, line, count, reach):
    """Short side branches of two legs each from inner vertices of the line."""
    inner = [p for p in line if JOINS[0] - 20 < p[0] < JOINS[1] + 20 and p[1] != 0.0]
    out = []
    for _ in range(count):
        x0, y0 = inner[int(rng.random() * len(inner)) % len(inner)]
        side = 1.0 if y0 >= 0 else -1.0
        length = reach * (0.6 + 0.4 * rng.random())
        angle = (0.35 + 0.35 * rng.random()) * side
        ahead = 1.0 if rng.random() < 0.5 else -1.0
        x1 = x0 + ahead * math.cos(angle) * length * 0.55
        y1 = y0 + math.sin(angle) * length * 0.55
        x2 = x1 + ahead * math.cos(angle * 0.5) * length * 0.45
        y2 = y1 + math.sin(angle * 0.5) * length * 0.45
        out.append([(x0, y0), (x1, y1), (x2, y2)])
    return out


def distance(px, py, polyline):
    """Distance from (px, py) to the polyline, and how far along it (0..1) the
    nearest point lies."""
    total = sum(math.dist(a, b) for a, b in zip(polyline, polyline[1:]))
    best, along, walked = float("inf"), 0.0, 0.0
    for (ax, ay), (bx, by) in zip(polyline, polyline[1:]):
        dx, dy = bx - ax, by - ay
        seg = math.hypot(dx, dy)
        t = 0.0 if seg == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (seg * seg)))
        d = math.hypot(px - ax - t * dx, py - ay - t * dy)
        if d < best:
            best, along = d, (walked + t * seg) / total if total > 0 else 0.0
        walked += seg
    return best, along


def taper(x):
    """1 between the joins' reach, falling to 0 at u = 0 and 1."""
    return max(0.0, min(1.0, x / TAPER, (WIDTH - x) / TAPER))


def thin_profile(d):
    core = max(0.0, min(1.0, 2.0 - d))  # about 3 pixels across
    halo = 0.5 * (1.0 - d / 12.0) ** 2 if d < 12.0 else 0.0
    return max(core, halo)


def plasma_profile(d):
    core = math.exp(-(d / 4.0) ** 4)  # about 8 pixels across, soft edged
    halo = 0.45 * (1.0 - d / 14.0) ** 2 if d < 14.0 else 0.0
    return max(core, halo)


def half_picture(seed, amplitude, profile, fork_count):
    rng = random.Random(seed)
    line = jagged_line(rng, amplitude)
    branches = forks(rng, line, fork_count, 22.0) if fork_count else []
    rows = []
    for y in range(HALF):
        row = []
        py = y + 0.5 - HALF / 2  # from the middle line
        for x in range(WIDTH):
            px = x + 0.5
            s = taper(px)
            value = 0.0
            if CLEAR <= y < HALF - CLEAR and s > 0.0:
                d, _ = distance(px, py, line)
                value = profile(d / s) * min(1.0, 2.0 * s)
                for branch in branches:
                    d, along = distance(px, py, branch)
                    # Forks are thinner and fade out towards their tips.
                    value = max(value, (1.0 - along) * profile(d * 1.3 / s) * min(1.0, 2.0 * s))
            row.append(round(255 * max(0.0, min(1.0, value))))
        rows.append(row)
    return rows


def picture(seeds, amplitude, profile, fork_count):
    halves = [half_picture(seed, amplitude, profile, fork_count) for seed in seeds]
    alpha = halves[0] + halves[1]
    return png_file.png(WIDTH, HEIGHT, lambda x, y: (255, 255, 255, alpha[y][x]), alpha=True)


if __name__ == "__main__":
    thin, plasma = sys.argv[1], sys.argv[2]
    with open(thin, "wb") as f:
        f.write(picture((95, 195), 7.0, thin_profile, 3))
    with open(plasma, "wb") as f:
        f.write(picture((98, 198), 5.0, plasma_profile, 0))
