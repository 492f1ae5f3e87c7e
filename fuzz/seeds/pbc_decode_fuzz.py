# Seeds: protocol-buffer messages of the test schemas written by hand (varint keys, packed and
# nested fields), one per path of the target, and a tiny serialized FileDescriptorSet.
import os, struct, sys
from seed_files import write_seeds

def varint(n):
    n &= (1 << 64) - 1
    b = b''
    while n >= 0x80:
        b += bytes([n & 0x7f | 0x80])
        n >>= 7
    return b + bytes([n])

def key(number, wire):
    return varint(number << 3 | wire)

def ld(number, data):
    return key(number, 2) + varint(len(data)) + data

skill = key(1, 0) + varint(1) + key(2, 0) + varint(9)
hero = (key(1, 0) + varint(7) + ld(2, b'Ayla') + key(3, 0) + varint(-5) + key(6, 0) + varint(3) +
        key(9, 1) + struct.pack('<Q', 1 << 40) + key(12, 5) + struct.pack('<f', 2.25) + key(16, 0) + varint(3) +
        ld(18, key(1, 5) + struct.pack('<f', 1)) + ld(19, skill) + ld(19, b'') +
        ld(20, varint(3) + varint(-1)) + key(21, 0) + varint(1) + ld(22, b'tag') + key(25, 0) + varint(1))
node = ld(2, ld(2, key(1, 0) + varint(3)))
field = ld(1, b'a') + key(3, 0) + varint(1) + key(4, 0) + varint(1) + key(5, 0) + varint(5)
descriptor_set = ld(1, ld(1, b'f.proto') + ld(2, b'p') + ld(4, ld(1, b'M') + ld(2, field)))

# The first byte: message type (mode % 3) and path (mode // 3 % 5).
seeds = {
    'hero-decode': b'\x00' + hero,
    'node-decode': b'\x01' + node,
    'hero-read': b'\x03' + hero,
    'hero-pattern': b'\x06' + hero,
    'register': b'\x09' + descriptor_set,
    'hero-reenter': b'\x0c' + hero,
    'node-reenter': b'\x0d' + node,
}
write_seeds(seeds)
