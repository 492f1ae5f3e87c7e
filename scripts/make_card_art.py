#!/usr/bin/env python3
"""Draws the sample battle's card art: the card's shape, its frame, four artworks, the badges
that sit on a card, a corner ribbon, a shadow and a glow, and the hero's portrait sprite.

Usage: scripts/make_card_art.py [out-dir]   (default: samples/game/content/Battle/Images)
Every file is drawn from formulas; the same run always writes the same bytes.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_sample_skeleton import write_png  # noqa: E402

CARD_W, CARD_H = 100, 140


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def smooth(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def hash2(ix, iy, seed=0):
    n = (ix * 374761393 + iy * 668265263 + seed * 2147483647) & 0xffffffff
    n = ((n ^ (n >> 13)) * 1274126177) & 0xffffffff
    return ((n ^ (n >> 16)) & 0xffff) / 65535.0


def noise(x, y, seed=0):
    ix, iy = math.floor(x), math.floor(y)
    fx, fy = x - ix, y - iy
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a, b = hash2(ix, iy, seed), hash2(ix + 1, iy, seed)
    c, d = hash2(ix, iy + 1, seed), hash2(ix + 1, iy + 1, seed)
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy


def fbm(x, y, seed=0):
    return sum(noise(x * 2 ** i, y * 2 ** i, seed + i) / 2 ** (i + 1) for i in range(4)) / 0.9375


def rounded_box(x, y, w, h, r):
    """Signed distance (pixels) to a rounded rectangle centred in a w x h image; < 0 inside."""
    qx = abs(x - w / 2) - (w / 2 - r)
    qy = abs(y - h / 2) - (h / 2 - r)
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def image(w, h, shade):
    """shade(x, y) -> (r, g, b, a) in 0..1 at the pixel centre x + 0.5, y + 0.5 (y from the top)."""
    px = bytearray(w * h * 4)
    for y in range(h):
        for x in range(w):
            c = shade(x + 0.5, y + 0.5)
            i = (y * w + x) * 4
            px[i:i + 4] = bytes(int(clamp(v) * 255 + 0.5) for v in c)
    return w, h, px


def card_shape(x, y):
    return (1, 1, 1, clamp(0.5 - rounded_box(x, y, CARD_W, CARD_H, 9)))


# The frame: a gold rim, the art window (transparent), a name plate and a parchment text box.
GOLD_LIGHT, GOLD_DARK = (1.0, 0.88, 0.5), (0.62, 0.42, 0.12)
PLATE, PARCHMENT = (0.42, 0.08, 0.1), (0.86, 0.79, 0.62)


def card_frame(x, y):
    d = -rounded_box(x, y, CARD_W, CARD_H, 9)  # depth inside the card's edge
    if d < -0.5:
        return (0, 0, 0, 0)
    gold = mix(GOLD_LIGHT, GOLD_DARK, y / CARD_H)
    gold = mix(gold, (1, 1, 0.85), 0.35 * (1 - abs(d - 3) / 3)) if d < 6 else gold
    if d < 6:
        return gold + (1,)
    if d < 7:
        return (0.2, 0.12, 0.05, 1)
    if y < 88:  # the art window, with a soft inner shadow
        return (0.05, 0.03, 0.02, 0.55 * (1 - smooth(7, 11, d)))
    if y < 90 or 104 <= y < 106:
        return gold + (1,)
    if y < 104:  # name plate with a sheen
        return mix(PLATE, (0.7, 0.18, 0.16), 0.5 * (1 - abs(y - 95) / 8)) + (1,)
    grain = 0.06 * (fbm(x / 6, y / 6, 3) - 0.5)
    return tuple(c + grain for c in PARCHMENT) + (1,)


def art_ember(x, y):
    u, v = x / CARD_W, y / 88
    sky = mix((0.25, 0.02, 0.06), (1.0, 0.55, 0.12), smooth(0.0, 0.75, v))
    sun = math.hypot(u - 0.62, v - 0.55)
    sky = mix(sky, (1, 0.92, 0.55), smooth(0.2, 0.1, sun))
    ridge = 0.62 - 0.28 * max(0, 1 - abs(u - 0.38) * 2.6) + 0.05 * fbm(u * 6, 1, 1)
    if v > ridge:
        rock = mix((0.12, 0.05, 0.05), (0.03, 0.01, 0.02), clamp((v - ridge) * 3))
        lava = smooth(0.06, 0.0, abs(u - 0.38 - 0.08 * math.sin(v * 18)) - 0.01 * (v - ridge) * 10)
        if v > ridge + 0.03:
            rock = mix(rock, (1, 0.45, 0.08), lava)
        return rock + (1,)
    ember = hash2(int(x / 3), int(y / 3), 9)
    if ember > 0.97:
        sky = mix(sky, (1, 0.8, 0.3), 0.8)
    return sky + (1,)


def art_frost(x, y):
    u, v = x / CARD_W, y / 88
    sky = mix((0.02, 0.04, 0.16), (0.2, 0.38, 0.62), smooth(0.0, 0.85, v))
    if hash2(int(x), int(y), 4) > 0.985 and v < 0.6:
        sky = (0.9, 0.95, 1)
    moon = math.hypot(u - 0.28, v - 0.22)
    crescent = math.hypot(u - 0.32, v - 0.19)
    if moon < 0.11 and crescent > 0.1:
        sky = (0.95, 0.97, 0.88)
    sky = mix(sky, (0.5, 0.6, 0.8), 0.25 * smooth(0.25, 0.1, moon))
    peak = 0.5 + 0.35 * abs(((u * 2.2 + 0.15) % 1.0) - 0.5) * 2 + 0.04 * fbm(u * 9, 2, 5)
    if v > peak:
        snow = v < peak + 0.08 + 0.04 * noise(u * 20, 3)
        base = (0.88, 0.93, 1.0) if snow else mix((0.28, 0.36, 0.55), (0.12, 0.16, 0.3), clamp((v - peak) * 3))
        shade = 0.8 if ((u * 2.2 + 0.15) % 1.0) > 0.5 else 1.0
        return tuple(c * shade for c in base) + (1,)
    return sky + (1,)


def art_grove(x, y):
    u, v = x / CARD_W, y / 88
    sky = mix((0.45, 0.75, 0.85), (0.98, 0.9, 0.55), smooth(0.1, 0.7, v))
    ray = 0.5 + 0.5 * math.sin(math.atan2(v + 0.2, u - 0.8) * 14)
    sky = mix(sky, (1, 1, 0.85), 0.18 * ray * (1 - v))
    for i, (h, col) in enumerate([(0.6, (0.35, 0.6, 0.3)), (0.72, (0.2, 0.45, 0.2)), (0.85, (0.1, 0.3, 0.12))]):
        hill = h - 0.08 * math.sin(u * 5 + i * 2) - 0.05 * fbm(u * 4, i, 7)
        if v > hill:
            sky = tuple(c * (0.9 + 0.2 * fbm(x / 5, y / 5, i)) for c in col)
    for tx, ty, r in [(0.2, 0.5, 0.12), (0.78, 0.55, 0.1), (0.5, 0.62, 0.08)]:
        trunk = abs(u - tx) < 0.02 and ty < v < ty + r * 2.2
        crown = math.hypot((u - tx) / r, (v - ty) / r * 0.8) < 1 + 0.25 * (fbm(x / 4, y / 4, 11) - 0.5)
        if trunk:
            sky = (0.3, 0.18, 0.1)
        elif crown:
            sky = mix((0.15, 0.5, 0.15), (0.4, 0.75, 0.25), fbm(x / 4, y / 4, 12))
    return sky + (1,)


def art_tide(x, y):
    u, v = x / CARD_W, y / 88
    horizon = 0.55
    if v < horizon:
        sky = mix((0.35, 0.25, 0.55), (1.0, 0.6, 0.55), smooth(0.0, horizon, v))
        sun = math.hypot(u - 0.5, (v - horizon) * 1.3)
        sky = mix(sky, (1, 0.85, 0.5), smooth(0.18, 0.12, sun))
        cloud = smooth(0.55, 0.7, fbm(u * 3, v * 8, 13)) * (1 - v / horizon)
        sky = mix(sky, (1, 0.8, 0.8), 0.6 * cloud)
    else:
        t = (v - horizon) / (1 - horizon)
        sky = mix((0.2, 0.35, 0.6), (0.05, 0.12, 0.3), t)
        wave = math.sin(u * 30 + math.sin(v * 40) * 2 + v * 60)
        sky = mix(sky, (0.6, 0.75, 0.95), 0.3 * smooth(0.75, 1.0, wave))
        glint = smooth(0.12, 0.0, abs(u - 0.5) - 0.02 * t) * (1 - t)
        sky = mix(sky, (1, 0.8, 0.5), 0.6 * glint * smooth(0.3, 1.0, wave))
    # A sail: hull and a triangle.
    if 0.5 < v < 0.56 and abs(u - 0.3) < 0.09 - (v - 0.5) * 0.6:
        sky = (0.15, 0.08, 0.05)
    if 0.3 < v < 0.5 and 0.3 < u < 0.3 + (v - 0.3) * 0.7:
        sky = (0.95, 0.92, 0.85)
    return sky + (1,)


def art(shade):
    """An artwork fills the whole card; the frame covers all but the window."""
    return lambda x, y: shade(x, y) if y < 92 else (0.3, 0.25, 0.2, 1)


def badge(inner, icon):
    """A round badge of colour `inner` with a gold ring and a white icon(u, v) in -1..1."""
    def shade(x, y):
        u, v = (x - 12) / 11, (y - 12) / 11
        d = math.hypot(u, v)
        a = clamp((1 - d) * 11)
        ring = d > 0.78
        col = mix(GOLD_LIGHT, GOLD_DARK, (v + 1) / 2) if ring else mix(inner, tuple(c * 0.55 for c in inner), (v + 1) / 2)
        if not ring and icon(u, v):
            col = (1, 1, 0.95)
        if not ring:
            col = mix(col, (1, 1, 1), 0.35 * smooth(0.5, 0.0, math.hypot(u + 0.3, v + 0.35)))
        return col + (a,)
    return shade


def gem_icon(u, v):
    return abs(u) + abs(v) * 0.7 < 0.42


def sword_icon(u, v):
    s, t = (u + v) * 0.7071, (v - u) * 0.7071  # along and across the blade
    return (abs(t) < 0.09 and -0.6 < s < 0.35) or (abs(s - 0.28) < 0.07 and abs(t) < 0.3) or (abs(t) < 0.06 and 0.3 < s < 0.55)


def heart_icon(u, v):
    x, y = u / 0.55, -(v - 0.05) / 0.55
    return (x * x + y * y - 1) ** 3 - x * x * y ** 3 < 0


def ribbon(x, y):
    """A band across the top-right corner (of a 48 x 48 sprite), ends running past the corner."""
    u, v = x / 48, y / 48
    d = (1 - u) + v  # 0 at the top-right corner
    band = abs(d - 0.72)
    if band > 0.2:
        return (0, 0, 0, 0)
    if band > 0.16:
        return GOLD_LIGHT + (1,)
    return mix((0.85, 0.12, 0.15), (0.55, 0.05, 0.1), (band / 0.16)) + (1,)


def shadow(x, y):
    return (0, 0, 0, 0.55 * smooth(6, -6, rounded_box(x, y, 120, 160, 18)))


def glow(x, y):
    return (1, 0.85, 0.3, 0.8 * smooth(12, -4, rounded_box(x, y, 120, 160, 18)) * smooth(-20, -6, rounded_box(x, y, 120, 160, 18)))


def hero(x, y):
    """A knight facing right: legs, a blue tabard, a helmet with a plume, a shield and a sword."""
    u, v = x / 64, y / 80
    col, a = (0, 0, 0), 0.0
    def put(c):
        nonlocal col, a
        col, a = c, 1.0
    if 0.3 < u < 0.46 and 0.72 < v < 0.98 or 0.52 < u < 0.68 and 0.72 < v < 0.98:
        put((0.25, 0.25, 0.32))  # legs
    if 0.26 < u < 0.72 and 0.38 < v < 0.76 and abs(u - 0.49) < 0.2 + (v - 0.38) * 0.2:
        put(mix((0.2, 0.35, 0.8), (0.1, 0.18, 0.45), (v - 0.38) / 0.38))  # tabard
        if abs(u - 0.49) < 0.03 or abs(v - 0.55) < 0.015:
            put((0.95, 0.8, 0.3))  # its cross
    head = math.hypot((u - 0.5) / 0.15, (v - 0.27) / 0.12)
    if head < 1:
        put((0.75, 0.78, 0.82) if not (0.26 < v < 0.3 and u > 0.5) else (0.1, 0.1, 0.12))  # helmet, visor
    if math.hypot((u - 0.42) / 0.1, (v - 0.12) / 0.06) < 1:
        put((0.85, 0.15, 0.15))  # plume
    if math.hypot((u - 0.25) / 0.14, (v - 0.56) / 0.17) < 1:
        put(mix((0.8, 0.2, 0.2), (0.5, 0.08, 0.1), v))  # shield
        if math.hypot((u - 0.25) / 0.14, (v - 0.56) / 0.17) > 0.8:
            put((0.95, 0.8, 0.3))
    if 0.78 < u < 0.83 and 0.1 < v < 0.55:
        put((0.88, 0.9, 0.95))  # blade
    if 0.72 < u < 0.89 and 0.55 < v < 0.58:
        put((0.95, 0.8, 0.3))  # guard
    return col + (a,)


def write_images(default_dir, files):
    """Writes each named image as <name>.png into the folder given on the command line, else default_dir
    (a path below the repository's root)."""
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', *default_dir)
    os.makedirs(out, exist_ok=True)
    for name, (w, h, px) in files.items():
        write_png(os.path.join(out, name + '.png'), w, h, px)


def main():
    write_images(('samples', 'game', 'content', 'Battle', 'Images'), {
        'card_shape': image(CARD_W, CARD_H, card_shape),
        'card_frame': image(CARD_W, CARD_H, card_frame),
        'art_ember': image(CARD_W, CARD_H, art(art_ember)),
        'art_frost': image(CARD_W, CARD_H, art(art_frost)),
        'art_grove': image(CARD_W, CARD_H, art(art_grove)),
        'art_tide': image(CARD_W, CARD_H, art(art_tide)),
        'badge_cost': image(24, 24, badge((0.2, 0.45, 0.95), gem_icon)),
        'badge_attack': image(24, 24, badge((0.9, 0.5, 0.1), sword_icon)),
        'badge_health': image(24, 24, badge((0.8, 0.12, 0.15), heart_icon)),
        'card_ribbon': image(48, 48, ribbon),
        'card_shadow': image(120, 160, shadow),
        'card_glow': image(120, 160, glow),
        'hero': image(64, 80, hero),
    })


if __name__ == '__main__':
    main()
