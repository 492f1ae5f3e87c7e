# Seeds for the three modes the first byte selects: raw bundle bytes in the writer's layout (hashes
# left 0, so they exercise the header and index checks), a route table, and entry lists that the
# target writes into a valid bundle (templates with references, sprites, a manifest).
import json, os, struct, sys
from seed_files import write_seeds

h64 = lambda b: 0

out = sys.argv[1]
KINDS = {'template': 1, 'scene': 2, 'texture': 3, 'sprite': 4, 'text': 5, 'manifest': 8}

def bundle(entries):
    entries = sorted(entries, key=lambda e: (h64(e[0].encode()), KINDS[e[1]], e[0]))
    names = b''.join(e[0].encode() for e in entries)
    index_size = 40 * len(entries) + len(names)
    at = (64 + index_size + 15) // 16 * 16
    offsets = []
    for e in entries:
        offsets.append(at)
        at = (at + len(e[2]) + 15) // 16 * 16
    size = offsets[-1] + len(entries[-1][2]) if entries else 64 + index_size
    index, name_at = b'', 0
    for e, off in zip(entries, offsets):
        n = e[0].encode()
        index += struct.pack('<QQQQIHH', h64(n), off, len(e[2]), h64(e[2]), name_at, len(n), KINDS[e[1]])
        name_at += len(n)
    index += names
    body = bytearray(size)
    body[64:64 + index_size] = index
    for e, off in zip(entries, offsets):
        body[off:off + len(e[2])] = e[2]
    head = b'KMBUNDLE' + struct.pack('<IIQQQ', 1, len(entries), index_size, size, h64(index))
    head += struct.pack('<Q', h64(head))
    body[0:48] = head
    return bytes(body)

tpl = json.dumps({"name": "W", "children": [{"name": "A"}]}).encode()
def entries(items):
    out = b''
    for kind, name, payload in items:
        out += bytes([KINDS[kind] - 1, len(name)]) + name.encode() + struct.pack('<H', len(payload)) + payload
    return b'\x02' + out

sprite = json.dumps({"texture": {"asset": "t", "kind": "texture"}, "rect": [0, 0, 1, 1]}).encode()
png = bytes.fromhex('89504e470d0a1a0a0000000d4948445200000001000000010806000000'
                    '1f15c4890000000d49444154789c6360f8cfc0f01f0005000201a6a2f3a10000000049454e44ae426082')
ref_tpl = json.dumps({"name": "W", "components": [{"type": "engine.Image", "fields": {
    "sprite": {"asset": "s", "kind": "sprite"}}}], "children": [{"name": "self", "x": {"asset": "W"}}]}).encode()
seeds = {
    'entries-sprite': entries([('texture', 't', png), ('sprite', 's', sprite), ('template', 'W', ref_tpl)]),
    'entries-scene': entries([('scene', 'S', json.dumps({"scene": "S", "objects": [{"name": "A"}]}).encode()),
                              ('text', 'x', b'abc')]),
    'entries-manifest': entries([('manifest', 'AssetBundleManifest', json.dumps(
        {"bundles": {"a": {"direct": ["b"], "all": ["b"]}, "b": {"direct": [], "all": []}}}).encode())]),
    'bundle-template': b'\x00' + bundle([('W', 'template', tpl), ('intro', 'text', b'hello')]),
    'bundle-manifest': b'\x00' + bundle([('AssetBundleManifest', 'manifest',
                                          json.dumps({"bundles": {"a": {"direct": ["b"], "all": ["b"]},
                                                                  "b": {"direct": [], "all": []}}}).encode())]),
    'bundle-empty': b'\x00' + bundle([]),
    'routes': b'\x01' + b'Prefab/UI/A|ui/a|1\r\nPrefab/B|b|0\nbad|line\n../x|y|1\n',
}
write_seeds(seeds)
