#!/usr/bin/env python3
"""Writes the butterfly's body and the leaf as text .x meshes.

    tools/assets/butterfly_leaf_meshes.py resources/common_res

Into that folder (common_res.dll meshes by id):
  68 butterfly_body.x  a closed body along z, 80 long (the tail's point at
                       z = -40, the round head at z = +40) and 16 thick at
                       the thorax: nine rings of twelve around two poles,
                       216 faces. u goes round the body from +x towards +y,
                       v = (40 - z) / 80 (0 at the nose). Front faces are
                       clockwise on the screen: the scene's y grows down, so
                       (b - a) x (c - a) points into the body.
  3102 leaf.x          a leaf 100 long (x) and 60 wide (y), curled a little
                       (|z| < 8), 6 x 5 vertices and 40 faces; u = (x + 50) /
                       100, v = (30 - y) / 60. The mean of its vertices is the
                       origin.

The wing (69, butterfly_wing.x) is written by hand. Deterministic: the same
files on every run.
"""
import math
import os
import sys


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def number(v):
    # Rounded first, so that no "-0.0000" is written.
    return "%.4f" % (round(v, 4) + 0.0)


def x_file(name, vertices, faces, uvs):
    lines = ["xof 0303txt 0032", "Mesh %s {" % name, " %d;" % len(vertices)]
    for i, (x, y, z) in enumerate(vertices):
        end = ";" if i == len(vertices) - 1 else ","
        lines.append(" %s;%s;%s;%s" % (number(x), number(y), number(z), end))
    lines.append(" %d;" % len(faces))
    for i, (a, b, c) in enumerate(faces):
        end = ";" if i == len(faces) - 1 else ","
        lines.append(" 3;%d,%d,%d;%s" % (a, b, c, end))
    lines.append(" MeshTextureCoords {")
    lines.append("  %d;" % len(uvs))
    for i, (u, v) in enumerate(uvs):
        end = ";" if i == len(uvs) - 1 else ","
        lines.append("  %s;%s;%s" % (number(u), number(v), end))
    lines.append(" }")
    lines.append("}")
    return "\n".join(lines) + "\n"


# --- the body ---------------------------------------------------------------

AROUND = 12
HALF_LENGTH = 40.0
# Ring radii from the tail to the head, at z = -32, -24, ..., 32: a thin
# abdomen, the thorax (8, the widest), a round head.
RADII = (2.5, 4.0, 5.0, 5.5, 6.0, 7.5, 8.0, 7.0, 5.0)


def body():
    vertices, uvs = [], []
    rings = []
    for i, r in enumerate(RADII):
        z = -HALF_LENGTH + 2 * HALF_LENGTH * (i + 1) / (len(RADII) + 1)
        ring = []
        # One more vertex than segments: the seam has u 0 and u 1.
        for k in range(AROUND + 1):
            a = 2 * math.pi * k / AROUND
            ring.append(len(vertices))
            vertices.append((r * math.cos(a), r * math.sin(a), z))
            uvs.append((k / AROUND, (HALF_LENGTH - z) / (2 * HALF_LENGTH)))
        rings.append(ring)
    tail = len(vertices)
    vertices.append((0.0, 0.0, -HALF_LENGTH))
    uvs.append((0.5, 1.0))
    nose = len(vertices)
    vertices.append((0.0, 0.0, HALF_LENGTH))
    uvs.append((0.5, 0.0))

    def inward(a, b, c):
        # Order a face so that its cross product points into the body (the
        # body is star-shaped about the origin).
        n = cross(sub(vertices[b], vertices[a]), sub(vertices[c], vertices[a]))
        centroid = tuple((vertices[a][j] + vertices[b][j] + vertices[c][j]) / 3 for j in range(3))
        return (a, b, c) if dot(n, centroid) < 0 else (a, c, b)

    faces = []
    for k in range(AROUND):
        faces.append(inward(tail, rings[0][k], rings[0][k + 1]))
    for lo, hi in zip(rings, rings[1:]):
        for k in range(AROUND):
            faces.append(inward(lo[k], lo[k + 1], hi[k + 1]))
            faces.append(inward(lo[k], hi[k + 1], hi[k]))
    for k in range(AROUND):
        faces.append(inward(nose, rings[-1][k + 1], rings[-1][k]))
    return x_file("ButterflyBody", vertices, faces, uvs)


# --- the leaf ---------------------------------------------------------------

LEAF_COLUMNS, LEAF_ROWS = 6, 5


def leaf():
    xs = [-50.0 + 100.0 * i / (LEAF_COLUMNS - 1) for i in range(LEAF_COLUMNS)]
    ys = [-30.0 + 60.0 * j / (LEAF_ROWS - 1) for j in range(LEAF_ROWS)]

    def curl(x, y):
        return 6.0 * (y / 30.0) ** 2 + 2.0 * (x / 50.0) ** 2

    # Centred: the curl's mean taken off.
    mean = sum(curl(x, y) for x in xs for y in ys) / (len(xs) * len(ys))
    vertices, uvs = [], []
    for y in ys:
        for x in xs:
            vertices.append((x, y, curl(x, y) - mean))
            uvs.append(((x + 50.0) / 100.0, (30.0 - y) / 60.0))
    faces = []
    for j in range(LEAF_ROWS - 1):
        for i in range(LEAF_COLUMNS - 1):
            a = j * LEAF_COLUMNS + i
            b, c, d = a + 1, a + LEAF_COLUMNS + 1, a + LEAF_COLUMNS
            faces.append((a, b, c))
            faces.append((a, c, d))
    return x_file("Leaf", vertices, faces, uvs)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    for name, text in (("butterfly_body.x", body()), ("leaf.x", leaf())):
        with open(os.path.join(folder, name), "w", newline="\n") as out:
            out.write(text)


if __name__ == "__main__":
    main()
