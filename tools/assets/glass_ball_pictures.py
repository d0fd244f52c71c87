#!/usr/bin/env python3
"""Writes the glass ball's pictures.

    tools/assets/glass_ball_pictures.py resources/common_res

Into that folder (common_res.dll pictures by id):
  58 ball_highlight.png  256 x 256 white light on transparency over the whole
                         ball quad (u, v 0..1, the ball a circle of radius
                         0.496 about the centre): a soft crescent along the
                         upper left of the glass.
  59 ball_glint.png      256 x 256 the same frame: a small bright glint at
                         the upper left with a faint halo, and a dim
                         reflection at the lower right.
 184 ball_stand.png      640 x 256 (2.5 : 1, like the stand quad) a brass
                         pedestal on transparency: a cup whose rim holds the
                         ball's lower part, a stem and a round foot.

Every picture is RGBA with soft (supersampled) edges. Deterministic: the
same files on every run.
"""
import math
import os
import sys

from png_file import png


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def smooth(edge0, edge1, x):
    t = clamp((x - edge0) / (edge1 - edge0))
    return t * t * (3 - 2 * t)


def byte(v):
    return int(round(clamp(v) * 255))


# --- highlights -------------------------------------------------------------

SIDE = 256


def crescent(x, y):
    u, v = (x + 0.5) / SIDE, (y + 0.5) / SIDE
    # Inside the glass, outside a circle shifted to the lower right: a thin
    # moon along the upper-left edge, fading toward its horns.
    outer = math.hypot(u - 0.5, v - 0.5)
    inner = math.hypot(u - 0.56, v - 0.565)
    inside = 1.0 - smooth(0.455, 0.485, outer)
    beyond = smooth(0.41, 0.47, inner)
    towards = clamp(((0.5 - u) + (0.5 - v)) / 0.55 + 0.35)
    a = inside * beyond * towards * 0.6
    return (255, 255, 255, byte(a))


def glint(x, y):
    u, v = (x + 0.5) / SIDE, (y + 0.5) / SIDE
    d = math.hypot((u - 0.31) / 1.3, v - 0.25)
    spot = math.exp(-(d / 0.028) ** 2)
    halo = 0.25 * math.exp(-(d / 0.085) ** 2)
    e = math.hypot(u - 0.7, (v - 0.76) / 0.6)
    reflection = 0.18 * math.exp(-(e / 0.05) ** 2)
    return (255, 255, 250, byte(spot + halo + reflection))


# --- stand ------------------------------------------------------------------

STAND_W, STAND_H = 640, 256
SAMPLES = 3  # per axis


def half_width(v):
    """The pedestal's half width at height v (0 at the top), or None."""
    if 0.14 <= v < 0.44:  # the cup, a bowl from the rim down to the stem
        t = (v - 0.14) / 0.30
        return 0.28 * math.sqrt(max(0.0, 1.0 - t * t * 0.86)) + 0.02
    if 0.44 <= v < 0.70:  # the stem, widening a little toward the foot
        t = (v - 0.44) / 0.26
        return 0.075 + 0.03 * t * t
    if 0.70 <= v < 0.92:  # the foot: a flat disk with rounded shoulders
        t = (v - 0.70) / 0.22
        return 0.105 + 0.31 * math.sin(min(1.0, t * 2.2) * math.pi / 2)
    return None


def stand_shape(u, v):
    """(inside, part) for a point of the picture; part 0 cup rim, 1 body."""
    # The rim's front edge: an ellipse arc over the bowl's top.
    rim_hw = 0.30
    du = (u - 0.5) / rim_hw
    if abs(du) <= 1.0:
        rim = 0.14 + 0.045 * math.sqrt(1.0 - du * du)
        if rim - 0.03 <= v < rim:
            return True, 0
        if v < rim - 0.03:
            return False, 0
    hw = half_width(v)
    if hw is None:
        return False, 1
    return abs(u - 0.5) <= hw, 1


def stand_pixel(x, y):
    covered = 0
    r = g = b = 0.0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            u = (x + (sx + 0.5) / SAMPLES) / STAND_W
            v = (y + (sy + 0.5) / SAMPLES) / STAND_H
            inside, part = stand_shape(u, v)
            if not inside:
                continue
            covered += 1
            hw = half_width(v) or 0.3
            # Lit from the upper left like the ball: a round body's shading
            # across, a highlight left of centre, darker toward the foot.
            across = clamp((u - 0.5) / max(hw, 1e-3), -1.0, 1.0)
            light = 0.35 + 0.55 * math.sqrt(max(0.0, 1.0 - across * across))
            light += 0.5 * math.exp(-((across + 0.45) / 0.18) ** 2)
            light *= 1.0 - 0.25 * v
            if part == 0:
                light = 0.55 + 0.45 * light
            r += 200 * light
            g += 150 * light
            b += 70 * light
    if covered == 0:
        return (0, 0, 0, 0)
    n = float(covered)
    return (min(255, int(r / n)), min(255, int(g / n)), min(255, int(b / n)),
            byte(covered / float(SAMPLES * SAMPLES)))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    for name, width, height, pixel in (("ball_highlight.png", SIDE, SIDE, crescent),
                                       ("ball_glint.png", SIDE, SIDE, glint),
                                       ("ball_stand.png", STAND_W, STAND_H, stand_pixel)):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(png(width, height, pixel, alpha=True))


if __name__ == "__main__":
    main()
