#!/usr/bin/env python3
"""Draws the sample avatar's parts into an atlas page and writes its skeleton in the skeleton
JSON export format (version 4.1), its text atlas and its mix durations.

Usage: scripts/make_sample_skeleton.py [out-dir]   (default: samples/game/content/Skeletons)
Writes hero_parts.png, hero.atlas, hero.skel.json and hero.mix. The same run always writes the same bytes.
"""
import json
import math
import os
import struct
import sys
import zlib

PAGE_W, PAGE_H = 128, 128


def write_png(path, w, h, rgba):
    raw = b''.join(b'\0' + bytes(rgba[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


# Parts: name, rectangle on the page (x, y from the top, w, h), shape, colour; 2 pixels apart so
# filtering never reads a neighbour.
PARTS = [
    ('body', (1, 1, 40, 56), 'round', (70, 110, 190)),
    ('head', (43, 1, 36, 36), 'circle', (235, 200, 160)),
    ('arm', (81, 1, 16, 40), 'round', (60, 90, 160)),
    ('leg', (99, 1, 18, 44), 'round', (50, 60, 90)),
    ('sword', (1, 59, 12, 64), 'blade', (210, 215, 225)),
    ('slash', (15, 59, 64, 32), 'arc', (255, 230, 120)),
]


def coverage(shape, u, v):
    """How much of the part covers (u, v) in 0..1 across the part, 0..1."""
    if shape == 'circle':
        d = math.hypot(u - 0.5, v - 0.5)
        return max(0.0, min(1.0, (0.48 - d) * 40))
    if shape == 'round':
        dx = max(0.0, abs(u - 0.5) - 0.3) / 0.2
        dy = max(0.0, abs(v - 0.5) - 0.4) / 0.1
        return 1.0 if dx * dx + dy * dy <= 1 else 0.0
    if shape == 'blade':
        return 1.0 if abs(u - 0.5) < 0.35 * (1 - 0.5 * v) or v > 0.85 else 0.0
    if shape == 'arc':
        d = math.hypot(u - 0.5, (v - 1.0) * 2)
        return max(0.0, 1 - abs(d - 0.75) * 6) * 0.8
    return 0.0


def draw_page():
    px = [0] * (PAGE_W * PAGE_H * 4)
    for _, (x0, y0, w, h), shape, (r, g, b) in PARTS:
        for y in range(h):
            for x in range(w):
                a = coverage(shape, (x + 0.5) / w, (y + 0.5) / h)
                shade = 0.75 + 0.25 * (1 - y / h)  # lit from above
                i = ((y0 + y) * PAGE_W + x0 + x) * 4
                # Premultiplied by alpha, as the atlas says.
                px[i:i + 4] = [int(r * shade * a), int(g * shade * a), int(b * shade * a), int(255 * a)]
    return px


def atlas_text():
    lines = ['', 'hero_parts.png', f'size: {PAGE_W}, {PAGE_H}', 'format: RGBA8888', 'filter: Linear, Linear', 'pma: true']
    for name, (x, y, w, h), _, _ in PARTS:
        lines += [name, f'  bounds: {x}, {y}, {w}, {h}']
    return '\n'.join(lines) + '\n'


def keys(*frames, **extra):
    return [dict(f, **extra) for f in frames]


def skeleton():
    bones = [
        {'name': 'root'},
        {'name': 'hip', 'parent': 'root', 'y': 44},
        {'name': 'torso', 'parent': 'hip', 'length': 48, 'rotation': 90},
        {'name': 'head', 'parent': 'torso', 'x': 52, 'rotation': -90, 'transform': 'noScale'},
        {'name': 'arm_l', 'parent': 'torso', 'x': 44, 'y': 14, 'rotation': 170, 'length': 34},
        {'name': 'arm_r', 'parent': 'torso', 'x': 44, 'y': -14, 'rotation': 190, 'length': 34},
        {'name': 'sword', 'parent': 'arm_r', 'x': 34, 'rotation': -80},
        {'name': 'leg_l', 'parent': 'hip', 'x': 9, 'rotation': -90, 'length': 40},
        {'name': 'leg_r', 'parent': 'hip', 'x': -9, 'rotation': -90, 'length': 40},
        {'name': 'hit_point', 'parent': 'root', 'x': 40, 'y': 60},
    ]
    slots = [
        {'name': 'arm_l', 'bone': 'arm_l', 'attachment': 'arm', 'color': 'd0d0d0ff'},
        {'name': 'leg_l', 'bone': 'leg_l', 'attachment': 'leg'},
        {'name': 'leg_r', 'bone': 'leg_r', 'attachment': 'leg'},
        {'name': 'body', 'bone': 'hip', 'attachment': 'body'},
        {'name': 'head', 'bone': 'head', 'attachment': 'head'},
        {'name': 'sword', 'bone': 'sword', 'attachment': 'sword'},
        {'name': 'arm_r', 'bone': 'arm_r', 'attachment': 'arm'},
        {'name': 'slash', 'bone': 'root', 'blend': 'additive'},
        {'name': 'hit_point', 'bone': 'hit_point', 'attachment': 'hit_point'},
    ]
    limb = lambda length, w, h: {'x': length / 2, 'rotation': 90, 'width': w, 'height': h}
    # The body is a mesh weighted between the hip (lower corners) and the torso (upper corners).
    body = {
        'type': 'mesh', 'uvs': [0, 1, 1, 1, 1, 0, 0, 0], 'triangles': [0, 1, 2, 2, 3, 0], 'hull': 4,
        'width': 40, 'height': 56,
        'vertices': [1, 1, -20, -6, 1,  1, 1, 20, -6, 1,
                     2, 1, 20, 50, 0.2, 2, 42, -20, 0.8,  2, 1, -20, 50, 0.2, 2, 42, 20, 0.8],
    }
    skins = [{'name': 'default', 'attachments': {
        'arm_l': {'arm': limb(34, 16, 40)}, 'arm_r': {'arm': limb(34, 16, 40)},
        'leg_l': {'leg': limb(40, 18, 44)}, 'leg_r': {'leg': limb(40, 18, 44)},
        'body': {'body': body},
        'head': {'head': {'y': 16, 'width': 36, 'height': 36}},
        'sword': {'sword': {'x': 28, 'rotation': -90, 'width': 12, 'height': 64}},
        'slash': {'slash': {'x': 60, 'y': 70, 'width': 64, 'height': 32}},
        'hit_point': {'hit_point': {'type': 'point'}},
    }}]
    ease = [0.25, 0, 0.75, 1]
    animations = {
        'idle': {'bones': {
            'torso': {'rotate': keys({'time': 0, 'value': 0, 'curve': [0.25, 0, 0.75, 3]}, {'time': 0.5, 'value': 3, 'curve': [0.75, 3, 1.25, 0]}, {'time': 1, 'value': 0})},
            'head': {'rotate': keys({'time': 0, 'value': 0}, {'time': 0.5, 'value': -4}, {'time': 1, 'value': 0})},
            'hip': {'translate': keys({'time': 0, 'x': 0, 'y': 0}, {'time': 0.5, 'x': 0, 'y': -2}, {'time': 1, 'x': 0, 'y': 0})}}},
        'wait': {'bones': {
            'torso': {'scale': keys({'time': 0, 'x': 1, 'y': 1}, {'time': 1, 'x': 1.04, 'y': 1}, {'time': 2, 'x': 1, 'y': 1})},
            'arm_l': {'rotate': keys({'time': 0, 'value': 0}, {'time': 1, 'value': 6}, {'time': 2, 'value': 0})}}},
        'attack': {
            'bones': {
                'arm_r': {'rotate': keys({'time': 0, 'value': 0, 'curve': [0.1, 0, 0.2, 80]}, {'time': 0.3, 'value': 80},
                                         {'time': 0.45, 'value': -60, 'curve': 'stepped'}, {'time': 0.6, 'value': -60}, {'time': 0.8, 'value': 0})},
                'torso': {'rotate': keys({'time': 0, 'value': 0}, {'time': 0.3, 'value': 10}, {'time': 0.45, 'value': -12}, {'time': 0.8, 'value': 0})},
                'root': {'translatex': keys({'time': 0, 'value': 0}, {'time': 0.4, 'value': 30}, {'time': 0.8, 'value': 0})}},
            'slots': {'slash': {'attachment': keys({'time': 0.3, 'name': 'slash'}, {'time': 0.55, 'name': None}),
                                'rgba': keys({'time': 0.3, 'color': 'ffffffff'}, {'time': 0.55, 'color': 'ffffff00'})}},
            'drawOrder': [{'time': 0.3, 'offsets': [{'slot': 'sword', 'offset': 2}]}, {'time': 0.7}],
            'events': [{'time': 0.4, 'name': 'hit'}],
        },
        'hit': {
            'bones': {
                'torso': {'rotate': keys({'time': 0, 'value': 0}, {'time': 0.1, 'value': -15}, {'time': 0.5, 'value': 0})},
                'root': {'translatex': keys({'time': 0, 'value': 0}, {'time': 0.1, 'value': -12}, {'time': 0.5, 'value': 0})}},
            'slots': {'body': {'rgba': keys({'time': 0, 'color': 'ff6060ff'}, {'time': 0.3, 'color': 'ffffffff'})},
                      'head': {'rgba': keys({'time': 0, 'color': 'ff6060ff'}, {'time': 0.3, 'color': 'ffffffff'})}},
            'deform': {'default': {'body': {'body': [{'time': 0}, {'time': 0.1, 'offset': 4, 'vertices': [-6, 0, 0, 0, -6, 0]}, {'time': 0.5}]}}},
            'events': [{'time': 0, 'name': 'hurt', 'int': 1}],
        },
    }
    return {
        'skeleton': {'hash': 'sample-hero', 'format': '4.1.00', 'x': -60, 'y': 0, 'width': 140, 'height': 150,
                     'images': './parts/'},
        'bones': bones, 'slots': slots, 'skins': skins,
        'events': {'hit': {}, 'hurt': {'int': 0}},
        'animations': animations,
    }


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'samples', 'game',
                                                              'content', 'Skeletons')
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, 'hero_parts.png'), PAGE_W, PAGE_H, draw_page())
    with open(os.path.join(out, 'hero.atlas'), 'w') as f:
        f.write(atlas_text())
    with open(os.path.join(out, 'hero.skel.json'), 'w') as f:
        json.dump(skeleton(), f, indent=1)
        f.write('\n')
    with open(os.path.join(out, 'hero.mix'), 'w') as f:
        json.dump({'default': 0.15, 'pairs': [['idle', 'attack', 0.1], ['attack', 'idle', 0.25], ['hit', 'idle', 0.2],
                                              ['idle', 'hit', 0.05]]}, f, indent=1)
        f.write('\n')


if __name__ == '__main__':
    main()
