# Seeds: messages of the target's schemas written by hand in the wire layout (a field count,
# one word per field, then the data entries), packed streams, and a compiled schema.
import os, struct, sys
from seed_files import write_seeds

def struct_bytes(fields):
    """fields: ascending (tag, int) for inline values or (tag, bytes) for data entries."""
    words, data, last = [], b'', -1
    for tag, value in fields:
        if tag - last - 1 > 0:
            words.append((tag - last - 1) * 2 - 1)
        if isinstance(value, int):
            words.append((value + 1) * 2)
        else:
            words.append(0)
            data += struct.pack('<I', len(value)) + value
        last = tag
    return struct.pack('<H', len(words)) + b''.join(struct.pack('<H', w) for w in words) + data

def entries(items):
    return b''.join(struct.pack('<I', len(i)) + i for i in items)

item = struct_bytes([(0, 7), (1, struct.pack('<i', 100000)), (2, b'sword')])
node = struct_bytes([(0, 1), (1, struct_bytes([(0, 2), (1, struct_bytes([(0, 3)]))]))])
everything = struct_bytes([
    (0, 5), (1, 1), (2, b'hello'), (3, b'\x00\xff'), (4, struct.pack('<d', 0.5)), (5, 314), (6, item),
    (7, b'\x04' + struct.pack('<3i', 1, -1, 70000)), (8, b'\x01\x00\x01'), (9, entries([b'a', b''])),
    (10, b'\x08' + struct.pack('<d', 1.5)), (11, entries([item, item])), (12, entries([item])),
    (13, entries([struct_bytes([(0, b'k'), (1, struct.pack('<d', 2.0))])])), (14, node),
])

def pack(data):
    data += b'\x00' * (-len(data) % 8)
    outb = b''
    for i in range(0, len(data), 8):
        group = data[i:i + 8]
        mask = sum(1 << k for k, b in enumerate(group) if b)
        outb += bytes([mask]) + bytes(b for b in group if b)
    return outb

seeds = {
    'all': b'\x00' + everything,          # decode as All
    'node': b'\x01' + pack(node),          # unpack, decode as Node
    'item': b'\x02' + item,                # decode as Item
    'packed-all': b'\x03' + pack(everything),
    'raw-run': b'\x05' + b'\xff\x01' + b'\x8a' * 16,
    'schema': b'\xf0' + struct_bytes([(0, entries([struct_bytes([(0, b'T'), (1, entries([
        struct_bytes([(0, b'x'), (1, 0), (3, 0)])]))])]))]) + item,
}
write_seeds(seeds)
