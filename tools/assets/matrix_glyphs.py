#!/usr/bin/env python3
"""Writes the matrix code layer's glyph strip (common_res.dll, picture 40).

A 32 x 256 RGBA PNG: the layer cuts it into height / width + 2 = 10
horizontal slices of 25.6 texels, one glyph each, top first. White glyphs
on transparency, drawn from 5 x 6 bitmaps at three texels a dot (15 x 18),
centred in their slices with a margin of at least 2 texels on every side
so that filtering never bleeds one glyph into the next. Deterministic: the
same file on every run.

    tools/assets/matrix_glyphs.py resources/common_res/matrix_glyphs.png
"""
import sys

import png_file

WIDTH, HEIGHT = 32, 256
SLICES = HEIGHT // WIDTH + 2
DOT = 3
MARGIN = 2

# Mirrored digits and katakana-like strokes.
GLYPHS = [
    ["#####", "....#", "...#.", "..#..", ".#...", "#...."],
    [".###.", "#...#", "#..##", "#.#.#", "##..#", ".###."],
    ["#####", "..#..", "..#..", "#####", "..#..", "..#.."],
    ["#...#", "#...#", ".#..#", "....#", "...#.", "###.."],
    ["..#..", "#####", "..#..", ".#.#.", "#...#", "....."],
    ["#####", "#....", "####.", "....#", "#...#", ".###."],
    ["#.#.#", "#.#.#", "....#", "...#.", "..#..", ".#..."],
    ["..#..", "..#..", "..##.", "..#.#", "..#..", "..#.."],
    ["####.", "....#", ".###.", "....#", "....#", "####."],
    ["#....", "#....", "#####", "#...#", "#....", ".####"],
]


def rgba():
    px = [[(0, 0, 0, 0)] * WIDTH for _ in range(HEIGHT)]
    gw, gh = 5 * DOT, 6 * DOT
    left = (WIDTH - gw) // 2
    for i, bitmap in enumerate(GLYPHS[:SLICES]):
        start = i * HEIGHT / SLICES
        end = start + HEIGHT / SLICES
        top = round(start + (end - start - gh) / 2)
        assert top >= start + MARGIN and top + gh <= end - MARGIN, i
        for r, line in enumerate(bitmap):
            for c, dot in enumerate(line):
                if dot != "#":
                    continue
                for y in range(top + r * DOT, top + (r + 1) * DOT):
                    for x in range(left + c * DOT, left + (c + 1) * DOT):
                        px[y][x] = (255, 255, 255, 255)
    return px


def png(rows):
    return png_file.png(WIDTH, HEIGHT, lambda x, y: rows[y][x], alpha=True)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(png(rgba()))
