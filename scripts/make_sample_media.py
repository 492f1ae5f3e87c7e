#!/usr/bin/env python3
"""Writes the sample game's sounds and its short film (standard library only, nothing downloaded).

  samples/game/content/Audio/Sound/click.wav       a short click (buttons, through AudioHandler)
  samples/game/content/Audio/Sound/battle_hit.wav  a battle hit (a unique sound)
  samples/game/content/Audio/Music/theme.wav       12 s of music (long enough to stream)
  samples/game/content/Movie/intro.avi             4 s at 8 fps, 64x36: uncompressed pictures whose
                                                   colour and bar position give the frame number,
                                                   with a tone as its sound

Usage: scripts/make_sample_media.py [content-dir]   (default: samples/game/content)
The output is the same on every run; the files are kept in the repository.
"""
import math
import os
import struct
import sys

RATE = 8000


def wav(samples, rate=RATE):
    data = b''.join(struct.pack('<h', max(-32767, min(32767, int(s * 32767)))) for s in samples)
    fmt = struct.pack('<HHIIHH', 1, 1, rate, rate * 2, 2, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


def click():
    n = int(0.08 * RATE)
    return [0.6 * math.sin(2 * math.pi * 1800 * i / RATE) * math.exp(-i / (0.012 * RATE)) for i in range(n)]


def battle_hit():
    n = int(0.4 * RATE)
    out, seed = [], 12345
    for i in range(n):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise = seed / 0x3FFFFFFF - 1
        env = math.exp(-i / (0.07 * RATE))
        out.append(env * (0.5 * math.sin(2 * math.pi * 90 * i / RATE) + 0.3 * noise))
    return out


def theme():
    notes = [261.63, 329.63, 392.0, 523.25, 392.0, 329.63]  # C major, up and down
    beat = RATE // 4
    out = []
    for k in range(48):  # 12 s
        f = notes[k % len(notes)]
        for i in range(beat):
            env = min(1.0, i / 80) * math.exp(-i / (0.2 * RATE))
            out.append(0.35 * env * math.sin(2 * math.pi * f * i / RATE))
    return out


def chunk(tag, data):
    pad = b'\0' if len(data) % 2 else b''
    return tag + struct.pack('<I', len(data)) + data + pad


def lst(kind, data):
    return chunk(b'LIST', kind + data)


def film(width=64, height=36, fps=8, frames=32):
    per_frame = RATE // fps
    row = width * 3
    frame_bytes = row * height
    tone = [0.4 * math.sin(2 * math.pi * 440 * i / RATE) for i in range(per_frame * frames)]
    audio = b''.join(struct.pack('<h', int(s * 32767)) for s in tone)
    pics = []
    for n in range(frames):
        r, g, b = 40 + 20 * (n % 10), 40 + 20 * ((n // 10) % 10), 200
        bar = n * width // frames
        rows = []
        for y in range(height):  # bottom-up rows of BGR
            line = bytearray()
            for x in range(width):
                line += bytes((255, 255, 255)) if bar <= x < bar + 4 and y < height // 4 else bytes((b, g, r))
            rows.append(bytes(line))
        pics.append(b''.join(rows))
    movi, index = b'', b''
    for n in range(frames):
        for tag, data in ((b'00db', pics[n]), (b'01wb', audio[n * per_frame * 2:(n + 1) * per_frame * 2])):
            index += tag + struct.pack('<III', 0x10, 4 + len(movi), len(data))
            movi += chunk(tag, data)
    avih = struct.pack('<IIIIIIIIII', 1000000 // fps, frame_bytes * fps + RATE * 2, 0, 0x10, frames, 0, 2,
                       frame_bytes, width, height) + bytes(16)
    vstrh = b'vids' + b'DIB ' + struct.pack('<IHHIIIIIIIIhhhh', 0, 0, 0, 0, 1, fps, 0, frames, frame_bytes,
                                             0xFFFFFFFF, 0, 0, 0, width, height)
    vstrf = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, frame_bytes, 0, 0, 0, 0)
    astrh = b'auds' + bytes(4) + struct.pack('<IHHIIIIIIIIhhhh', 0, 0, 0, 0, 2, RATE * 2, 0, len(tone),
                                              per_frame * 2, 0xFFFFFFFF, 2, 0, 0, 0, 0)
    astrf = struct.pack('<HHIIHHH', 1, 1, RATE, RATE * 2, 2, 16, 0)
    hdrl = chunk(b'avih', avih) + lst(b'strl', chunk(b'strh', vstrh) + chunk(b'strf', vstrf)) + \
        lst(b'strl', chunk(b'strh', astrh) + chunk(b'strf', astrf))
    body = b'AVI ' + lst(b'hdrl', hdrl) + lst(b'movi', movi) + chunk(b'idx1', index)
    return b'RIFF' + struct.pack('<I', len(body)) + body


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'samples',
                                                                   'game', 'content')
    files = {
        'Audio/Sound/click.wav': wav(click()),
        'Audio/Sound/battle_hit.wav': wav(battle_hit()),
        'Audio/Music/theme.wav': wav(theme()),
        'Movie/intro.avi': film(),
    }
    for rel, data in files.items():
        path = os.path.join(content, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
        print(f'{rel}: {len(data)} bytes')


main()
