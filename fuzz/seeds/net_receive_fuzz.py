# Seeds: whole, compressed, heartbeat and split frames, in the plain layout the target reads.
import os, struct, sys, zlib
from seed_files import write_seeds
def frame(main, sub, serial, err, body, comp=0):
    return struct.pack('<iBBhhhh', 14 + len(body), 4, comp, serial, err, main, sub) + body
seeds = {
    'plain': b'\x00\x04' + frame(3, 7, 5, 0, b'{"a":1}') + frame(3, 8, 6, -1, 'é'.encode()),
    'zlib': b'\x07\x00' + frame(1, 1, 2, 0, zlib.compress(b'x' * 500), 1),
    'heartbeat': b'\x01\x00' + frame(0, 10, 0, 0, b'') * 3,
    'empty': b'\x00\x01' + frame(5, 10, 0, 0, b''),
}
write_seeds(seeds)
