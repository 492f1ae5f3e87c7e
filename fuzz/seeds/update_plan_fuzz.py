# Seeds: bundle and script manifests, local then remote, NUL between the four parts.
import os, sys

from seed_files import write_seeds
crc_local = b'AssetBundles|1|0\nscenes/a|10|2.5|m1\nsprites/ui|20|1|m2\n'
crc_remote = b'scenes/a|11|2.5|m3\nsprites/ui|20|1|m2\nnew/b|5|0.5|m4\n'
md5_local = b'/lua/main.lua|aa\n/lua/ui/win.lua|bb\r\n'
md5_remote = b'/lua/main.lua|ab\n/lua/net/x.lua|cc\n'
seeds = {
    'plan': b'\0'.join([crc_local, crc_remote, md5_local, md5_remote]),
    'versions': b'\0'.join([b'1.2.3', b'1.10', b'2.0.0.1', b'2']),
    'refused': b'\0'.join([b'../x|1|1|m\n', crc_remote, b'/lua/../e|1\n', md5_remote]),
}
write_seeds(seeds)
