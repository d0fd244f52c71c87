#!/usr/bin/env python3
"""Writes the butterfly's and the leaf's pictures.

    tools/assets/butterfly_leaf_pictures.py resources/common_res

Into that folder (common_res.dll pictures by id):
  6    butterfly_body.png  64 x 64, opaque: the body over its mesh's u
                           (round it) and v (0 at the nose): a dark head, a
                           dark brown thorax and an abdomen striped across
                           in dark brown and tan.
  3101 butterfly_wing.png  256 x 256 with alpha: the fore and hind wing of
                           one side over the wing mesh (u = 0 at the hinge,
                           v = 0 at the front), orange with a dark rim and
                           dark veins from the hinge, transparent around.
  3103 leaf.png            256 x 256 with alpha: an autumn leaf along u (the
                           stalk at u = 0, the tip at u = 1) with its midrib
                           on v = 0.5 and side veins, transparent around.

RGBA with soft (supersampled) edges. Deterministic: the same files on every
run.
"""
import math
import os
import sys

from png_file import png, supersampled

def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


# --- the body ----------------------------------------------------------------

HEAD = (22, 18, 16)
THORAX = (52, 36, 24)
BAND_DARK = (40, 28, 20)
BAND_LIGHT = (150, 118, 70)


def body(u, v):
    # A little lighter along the back (u near 0.25) than underneath.
    shade = 0.85 + 0.15 * math.cos(2 * math.pi * (u - 0.25))
    if v < 0.12:
        colour = HEAD
    elif v < 0.45:
        colour = THORAX
    else:
        # Stripes across the abdomen, narrowing towards the tail.
        stripe = math.sin(2 * math.pi * (v - 0.45) * 10)
        colour = BAND_LIGHT if stripe > 0.3 else BAND_DARK
    return tuple(c * shade for c in colour)


# --- the wings ---------------------------------------------------------------

ORANGE = (236, 128, 22)
DEEP_ORANGE = (196, 84, 12)
VEIN = (34, 22, 16)


class Lobe:
    """An egg from a hinge point to a far point, with veins fanning out
    from the hinge."""

    def __init__(self, hinge, far, half_width, veins):
        self.hinge = hinge
        dx, dy = far[0] - hinge[0], far[1] - hinge[1]
        self.length = math.hypot(dx, dy)
        self.axis = (dx / self.length, dy / self.length)
        self.a = self.length / 2
        self.b = half_width
        self.centre = (hinge[0] + dx / 2, hinge[1] + dy / 2)
        self.veins = veins  # angles from the axis, radians

    def local(self, u, v):
        px, py = u - self.centre[0], v - self.centre[1]
        along = px * self.axis[0] + py * self.axis[1]
        across = -px * self.axis[1] + py * self.axis[0]
        return along, across

    def reach(self, u, v):
        """0 at the centre, 1 on the rim, above 1 outside; egg-shaped,
        wider towards the far end."""
        along, across = self.local(u, v)
        b = self.b * (1.0 + 0.4 * along / self.a)
        return math.hypot(along / self.a, across / b)

    def on_vein(self, u, v):
        px, py = u - self.hinge[0], v - self.hinge[1]
        d = math.hypot(px, py)
        if d < 0.04:
            return False
        angle = math.atan2(py, px) - math.atan2(self.axis[1], self.axis[0])
        return any(abs(d * math.sin(angle - vein)) < 0.006 and math.cos(angle - vein) > 0 for vein in self.veins)


FOREWING = Lobe((0.0, 0.40), (0.93, 0.05), 0.17, (-0.28, -0.12, 0.04, 0.2))
HINDWING = Lobe((0.0, 0.56), (0.62, 0.90), 0.21, (-0.35, -0.1, 0.15, 0.4))


def wing(u, v):
    if u < 0.01:
        return None
    best = None
    for lobe in (FOREWING, HINDWING):
        q = lobe.reach(u, v)
        if q <= 1.0 and (best is None or q < best[0]):
            best = (q, lobe)
    if best is None:
        return None
    q, lobe = best
    if q > 0.86:
        # The dark rim, with a row of pale spots in it.
        along, _ = lobe.local(u, v)
        if 0.9 < q < 0.96 and math.sin(along / lobe.a * 9.0) > 0.8:
            return (236, 226, 200)
        return VEIN
    if lobe.on_vein(u, v):
        return VEIN
    return mix(DEEP_ORANGE, ORANGE, min(1.0, q / 0.6))


# --- the leaf ----------------------------------------------------------------

STALK = (96, 58, 24)
LEAF_BASE = (200, 64, 20)
LEAF_TIP = (236, 176, 40)
RIB = (120, 44, 16)
START, END = 0.06, 0.97


def leaf(u, v):
    across = v - 0.5
    if u < START:
        return STALK if u > 0.01 and abs(across) < 0.012 else None
    t = (u - START) / (END - START)
    if t > 1.0:
        return None
    half = 0.44 * math.sin(math.pi * t) ** 0.75 * (1.0 - 0.25 * t)
    if abs(across) > half:
        return None
    if abs(across) < 0.01:
        return RIB
    # Side veins leaving the midrib towards the tip.
    phase = (u - 1.1 * abs(across)) * 9.0
    if abs(phase - round(phase)) < 0.05 and abs(across) < half * 0.85:
        return RIB
    colour = mix(LEAF_BASE, LEAF_TIP, t)
    return tuple(c * (1.0 - 0.25 * abs(across) / max(half, 1e-6)) for c in colour)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    for name, size, shape, alpha in (("butterfly_body.png", 64, body, False),
                                     ("butterfly_wing.png", 256, wing, True),
                                     ("leaf.png", 256, leaf, True)):
        pixel = supersampled(size, size, lambda x, y, shape=shape, size=size: shape(x / size, y / size))
        if not alpha:
            opaque = pixel

            def pixel(x, y, opaque=opaque):
                return opaque(x, y)[:3]
        with open(os.path.join(folder, name), "wb") as out:
            out.write(png(size, size, pixel, alpha=alpha))


if __name__ == "__main__":
    main()
