# Seeds: messages of the test schemas (byte 0 picks the type and what the data is, byte 1 the
# options), a small schema of its own, and wire values for the format reader.
import os, struct, sys
from seed_files import write_seeds

def varint(n):
    n &= (1 << 64) - 1
    b = bytearray()
    while n >= 0x80:
        b.append((n & 0x7f) | 0x80)
        n >>= 7
    b.append(n)
    return bytes(b)

def field(num, wire, payload):
    return varint(num << 3 | wire) + payload

def lendelim(num, data):
    return field(num, 2, varint(len(data)) + data)

item = field(1, 0, varint(7)) + lendelim(2, b'sword') + field(3, 0, varint(2))
all3 = (field(1, 1, struct.pack('<d', 1.5)) + field(3, 0, varint(-5)) + field(5, 0, varint(-1)) +
        lendelim(9, 'héllo'.encode()) + lendelim(20, item) + lendelim(31, varint(1) + varint(300)) +
        lendelim(38, item) + lendelim(38, b'') + lendelim(50, lendelim(1, b'k') + field(2, 0, varint(3))) +
        lendelim(51, field(1, 0, varint(-2)) + lendelim(2, item)) + lendelim(60, b'text'))
scalars = (field(2, 5, struct.pack('<f', 0.25)) + field(4, 0, varint(2**64 - 1)) + field(6, 1, struct.pack('<Q', 2**63)) +
           field(17, 0, varint(3)) + field(19, 0, varint(-3)) + lendelim(20, field(1, 0, varint(1))))
tree = b''
for _ in range(30):
    tree = lendelim(3, tree) + lendelim(1, b'n')

# FileDescriptorSet { file { name package message_type { name field {...} } syntax } }
fld = lendelim(1, b'a') + field(3, 0, varint(1)) + field(4, 0, varint(3)) + field(5, 0, varint(5))
sub = lendelim(1, b'b') + field(3, 0, varint(2)) + field(4, 0, varint(1)) + field(5, 0, varint(11)) + lendelim(6, b'.p.M')
msg = lendelim(1, b'M') + lendelim(2, fld) + lendelim(2, sub)
enum = lendelim(1, b'E') + lendelim(2, lendelim(1, b'Z') + field(2, 0, varint(0)))
schema = lendelim(1, lendelim(1, b'f.proto') + lendelim(2, b'p') + lendelim(4, msg) + lendelim(5, enum) + lendelim(12, b'proto3'))

seeds = {
    'all3': bytes([0, 0]) + all3,
    'all3-strings': bytes([0, 3]) + all3,
    'scalars': bytes([1, 7]) + scalars,
    'tree': bytes([3, 48]) + tree,
    'schema': bytes([200, 0]) + schema,
    'format': bytes([240, 7]) + bytes(range(8)) + all3,
    # formats '*' '+' with -2^63 and the largest int64 as their positions
    'format-far': bytes([240, 1]) + bytes([19, 20, 7, 8]) + all3,
}
write_seeds(seeds)
