#!/usr/bin/env python3
"""Draws the sample scenery's art: a palace wall, its path and a hedge in front (each repeating
across its width, for texture-offset scrolling), a golden orb, a play button and a white quad for
the guide overlay.

Usage: scripts/make_scenery_art.py [out-dir]   (default: samples/game/content/Sprites/Scenery)
Every file is drawn from formulas; the same run always writes the same bytes.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_card_art import clamp, image, mix, rounded_box, smooth, write_images  # noqa: E402

W = 400  # every scrolling layer repeats after its width


def wall(x, y):
    sky = mix((0.55, 0.75, 0.95), (0.98, 0.8, 0.6), y / 60)
    # Battlements every 25 pixels along the top.
    top = 44 if (x % 25) < 14 else 56
    if y < top:
        return sky + (1,)
    stone = mix((0.86, 0.74, 0.55), (0.7, 0.56, 0.4), (y - top) / (200 - top))
    row = int((y - 56) // 18)
    bx = (x + (12 if row % 2 else 0)) % 24
    if (y - 56) % 18 < 1.5 or bx < 1.5:
        stone = mix(stone, (0.45, 0.35, 0.25), 0.6)
    # An arched window every 100 pixels.
    lx, cy, r = x % 100 - 50, 96, 22
    inside = abs(lx) < r and (y > cy or math.hypot(lx, y - cy) < r) and y < 170
    if inside:
        glow = smooth(170, 100, y)
        return mix((0.18, 0.12, 0.2), (0.95, 0.7, 0.3), glow * 0.5) + (1,)
    edge = abs(lx) < r + 4 and (y > cy or math.hypot(lx, y - cy) < r + 4) and y < 174
    if edge:
        stone = mix(stone, (1, 0.92, 0.75), 0.5)
    return stone + (1,)


def path(x, y):
    row = int(y // 25)
    bx = (x + (25 if row % 2 else 0)) % 50
    base = mix((0.62, 0.6, 0.58), (0.48, 0.45, 0.42), y / 100)
    shade = 0.06 * math.sin((x // 50 + row * 3) * 1.7)
    c = tuple(clamp(v + shade) for v in base)
    if y % 25 < 2 or bx < 2:
        c = mix(c, (0.25, 0.22, 0.2), 0.7)
    return c + (1,)


def hedge(x, y):
    # Round bushes every 80 pixels, their tops rising and falling along the row.
    lx = x % 80 - 40
    height = 40 + 18 * math.cos(lx / 40 * math.pi / 2) + 6 * math.sin(x / W * 2 * math.pi * 3)
    edge = 100 - height
    if y < edge:
        return (0, 0, 0, 0)
    leaf = 0.08 * math.sin(x * 0.9) * math.sin(y * 1.3)
    c = mix((0.2, 0.5, 0.22), (0.08, 0.28, 0.1), (y - edge) / max(height, 1))
    return tuple(clamp(v + leaf) for v in c) + (smooth(edge, edge + 1.5, y),)


def orb(x, y):
    u, v = (x - 32) / 30, (y - 32) / 30
    d = math.hypot(u, v)
    if d > 1:
        return (0, 0, 0, 0)
    light = clamp(1.1 - math.hypot(u + 0.35, v + 0.35))
    c = mix((0.7, 0.45, 0.08), (1, 0.9, 0.45), light)
    # Meridians show the turn.
    if abs(math.sin(math.asin(clamp(u / math.sqrt(max(1 - v * v, 1e-6)), -1, 1)) * 3)) < 0.15:
        c = mix(c, (0.5, 0.3, 0.05), 0.6)
    return c + (smooth(1, 0.93, d),)


def play_button(x, y):
    d = rounded_box(x, y, 96, 40, 12)
    if d > 0.5:
        return (0, 0, 0, 0)
    c = mix((0.35, 0.8, 0.35), (0.15, 0.55, 0.2), y / 40)
    # A white triangle pointing right.
    tx, ty = x - 40, y - 20
    if 0 <= tx <= 18 and abs(ty) <= 10 * (1 - tx / 18):
        c = (1, 1, 1)
    if d > -2:
        c = mix(c, (0.9, 1, 0.9), 0.6)
    return c + (clamp(0.5 - d),)


def main():
    write_images(('samples', 'game', 'content', 'Sprites', 'Scenery'), {
        'palace_wall': image(W, 200, wall),
        'palace_path': image(W, 100, path),
        'palace_hedge': image(W, 100, hedge),
        'orb': image(64, 64, orb),
        'play_button': image(96, 40, play_button),
        'white': image(8, 8, lambda x, y: (1, 1, 1, 1)),
    })


if __name__ == '__main__':
    main()
