# Seeds: complemented request frames as a client sends them, and the header/body layout the
# target builds legal frames from (byte 0 picks the cuts).
import os, struct, sys
from seed_files import write_seeds
def frame(flag, serial, code, module, message, body):
    plain = struct.pack('<iBBhhhh', 14 + len(body), flag, 0, serial, code, module, message) + body
    return bytes(~b & 0xff for b in plain)
legal = bytes([4, 1, 0, 0, 0, 3, 0, 7, 0]) + b'{"a":1}' + bytes([4, 2, 0, 0, 0, 1, 0, 0, 0])
seeds = {
    'frames': b'\x05' + frame(4, 1, 0, 3, 7, b'{"a":1}') + frame(4, 2, 0, 1, 0, b''),
    'legal': b'\x09' + legal,
    'long': b'\x00' + bytes(~b & 0xff for b in struct.pack('<i', 1 << 21)),
}
write_seeds(seeds)
