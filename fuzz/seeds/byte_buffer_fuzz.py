# Seeds: byte 0 is the buffer's length, then the buffer, then operations (see the target).
import os, struct, sys
from seed_files import write_seeds
buf = struct.pack('<BhiQ', 7, -2, 123456, 2**63) + struct.pack('<H', 3) + b'abc'
ops = bytes([0, 2, 4, 6, 7, 8, 9, 12, 20, 13, 4, 14, 5, 15, 10, 16, 1, 3, ord('4'), ord('2'), ord('0'), 0,
             17, 21, 18, 4, ord('t'), ord('e'), ord('x'), ord('t'), 19, 0, 20, 200] + [1] * 8 + [21, 2, 9, 9])
seeds = {
    'reads': bytes([len(buf)]) + buf + ops,
    'empty': bytes([0]) + ops,
}
write_seeds(seeds)
