# Writes a target's seeds, {name: bytes}, as seed-<name> into the corpus folder given to the script.
import os
import sys


def write_seeds(seeds):
    out = sys.argv[1]
    for name, data in seeds.items():
        with open(os.path.join(out, 'seed-' + name), 'wb') as f:
            f.write(data)
