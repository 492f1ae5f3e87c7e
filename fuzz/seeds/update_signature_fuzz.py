# Seeds: signed data, a signature file's text, a key's text (NUL between them).
import os, sys

from seed_files import write_seeds
seeds = {
    'version': b'1.0.1\0' + b'ab' * 64 + b'\n\0' + b'0f' * 32,
    'manifest': b'scenes/a|1|2|m\n\0' + b'ZZ' * 64 + b'\0' + b'0F' * 31,
    'empty': b'\0\0',
}
write_seeds(seeds)
