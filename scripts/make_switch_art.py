#!/usr/bin/env python3
"""Draws the sample's transition screen art: the progress ring, the emblem in its middle, the
small pieces around it that light up in turn, and a white square the black mask is tinted from.

Usage: scripts/make_switch_art.py [out-dir]   (default: samples/game/content/Prefab/Mask/Images)
Every file is drawn from formulas; the same run always writes the same bytes.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_card_art import image, mix, smooth, write_images  # noqa: E402


def ring(x, y):
    # A white band (tinted by its renderer) with soft edges and a brighter middle line.
    r = math.hypot(x - 64, y - 64)
    a = smooth(49, 51, r) * (1 - smooth(61, 63, r))
    light = 0.8 + 0.2 * (1 - abs(r - 56) / 6)
    return (light, light, light, a)


def emblem(x, y):
    # A four-pointed golden star over a dark disc with a thin golden rim.
    u, v = (x - 48) / 48, (y - 48) / 48
    r = math.hypot(u, v)
    disc = 1 - smooth(0.9, 0.94, r)
    rim = smooth(0.8, 0.84, r) * (1 - smooth(0.88, 0.92, r))
    star = 1 - smooth(0.0, 0.05, abs(u) ** 0.5 + abs(v) ** 0.5 - 0.78)
    col = mix((0.08, 0.06, 0.12), (1.0, 0.82, 0.38), max(rim, star * (1.1 - 0.5 * r)))
    return col + (max(disc, star),)


def piece(x, y):
    # A small diamond, white at its heart.
    d = abs(x - 12) + abs(y - 12)
    a = 1 - smooth(9, 11, d)
    return mix((1.0, 1.0, 1.0), (1.0, 0.78, 0.35), smooth(2, 9, d)) + (a,)


def main():
    write_images(('samples', 'game', 'content', 'Prefab', 'Mask', 'Images'), {
        'ring': image(128, 128, ring),
        'emblem': image(96, 96, emblem),
        'piece': image(24, 24, piece),
        'white': image(8, 8, lambda x, y: (1, 1, 1, 1)),
    })


if __name__ == '__main__':
    main()
