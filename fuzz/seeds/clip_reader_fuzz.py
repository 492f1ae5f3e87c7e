# Seeds for the clip reader: small WAV files of the usual sample layouts, one with a fact chunk,
# a cut one, and the openings of Ogg and MP3 streams.
import math, struct
from seed_files import write_seeds


def wav(channels, bits, frames, rate=8000, extra=b''):
    width = bits // 8
    data = bytearray()
    for i in range(frames):
        v = math.sin(2 * math.pi * 440 * i / rate)
        for _ in range(channels):
            data += struct.pack('<h', int(v * 20000)) if bits == 16 else bytes([int(128 + v * 100)])
    fmt = struct.pack('<HHIIHH', 1, channels, rate, rate * channels * width, channels * width, bits)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + extra
    body += b'data' + struct.pack('<I', len(data)) + bytes(data)
    return b'RIFF' + struct.pack('<I', len(body)) + body


mono = wav(1, 16, 400)
write_seeds({
    'wav-mono16': mono,
    'wav-stereo8': wav(2, 8, 300),
    'wav-fact': wav(1, 16, 200, extra=b'fact' + struct.pack('<II', 4, 200)),
    'wav-cut': mono[:len(mono) // 2],
    'ogg-page': b'OggS\x00\x02' + bytes(20) + b'\x01\x1e\x01vorbis' + bytes(23),
    'mp3-frame': b'ID3\x03\x00\x00\x00\x00\x00\x00' + b'\xff\xfb\x90\x64' + bytes(413),
    # A failed load that once leaked its reader.
    'mp3-sync-tag': b'\xff\xff\x04TAG\xff\xff\x04I',
})
