#!/usr/bin/env python3
"""Writes the clock's pictures.

    tools/assets/clock_pictures.py resources/common_res

Into that folder (common_res.dll pictures by id):
  71 clock_face.png  256 x 256 the dial over the whole face square (u, v
                     0..1, v = 0 at 12 o'clock): a light disc with a darker
                     rim and twelve marks, the quarters longer and wider,
                     transparent outside radius 124.
  72 clock_hand.png  16 x 128 a dark hand on transparency, widest near the
                     bottom row (the end behind the face's centre) and
                     tapering to its tip at the top row.

RGBA with soft (supersampled) edges. Deterministic: the same files on every
run.
"""
import math
import os
import sys

from png_file import png, supersampled

def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


# --- the dial ---------------------------------------------------------------

FACE = 256
RADIUS = 124.0
RIM = 8.0
PAPER = (242, 238, 226)
RIM_COLOUR = (120, 112, 100)
MARK_COLOUR = (40, 38, 44)


def on_mark(dx, dy, r):
    """True on one of the twelve marks: short bars pointing at the centre."""
    angle = math.atan2(dx, -dy)  # 0 at 12 o'clock, clockwise
    step = 2 * math.pi / 12
    k = round(angle / step)
    quarter = k % 3 == 0
    length, width = (22.0, 7.0) if quarter else (13.0, 3.5)
    outer = RADIUS - RIM - 5.0
    if not outer - length <= r <= outer:
        return False
    # Distance from the mark's centre line.
    off = angle - k * step
    return abs(r * math.sin(off)) <= width / 2


def dial(px, py):
    dx, dy = px - FACE / 2, py - FACE / 2
    r = math.hypot(dx, dy)
    if r > RADIUS:
        return None
    if r > RADIUS - RIM:
        return RIM_COLOUR
    if on_mark(dx, dy, r) or r <= 6.0:
        return MARK_COLOUR
    # A faint shade towards the rim.
    shade = 1.0 - 0.06 * (r / RADIUS) ** 2
    return tuple(c * shade for c in PAPER)


# --- the hand ---------------------------------------------------------------

HAND_W, HAND_H = 16, 128
HAND_COLOUR = (28, 28, 34)


def hand(px, py):
    # Widest (12 pixels) at 0.85 of the height, rounded off below it, a
    # point at the top row.
    t = py / HAND_H
    if t < 0.85:
        half = 6.0 * (t / 0.85) ** 0.8
    else:
        half = 6.0 * math.sqrt(max(0.0, 1.0 - ((t - 0.85) / 0.15) ** 2))
    return HAND_COLOUR if abs(px - HAND_W / 2) <= half else None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    for name, width, height, shape in (("clock_face.png", FACE, FACE, dial),
                                       ("clock_hand.png", HAND_W, HAND_H, hand)):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(png(width, height, supersampled(width, height, shape), alpha=True))


if __name__ == "__main__":
    main()
