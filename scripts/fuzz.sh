#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address + undefined sanitizers) in build-fuzz and runs
# the network receive-path target for a bounded time over a corpus kept in build-fuzz.
#   scripts/fuzz.sh [seconds]      default 60
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMORA_FUZZ=ON >/dev/null
ninja -C build-fuzz net_receive_fuzz
corpus=build-fuzz/corpus/net_receive
mkdir -p "$corpus"
# Seeds: whole, compressed, heartbeat and split frames, in the plain layout the target reads.
python3 - "$corpus" <<'PY'
import os, struct, sys, zlib
out = sys.argv[1]
def frame(main, sub, serial, err, body, comp=0):
    return struct.pack('<iBBhhhh', 14 + len(body), 4, comp, serial, err, main, sub) + body
seeds = {
    'plain': b'\x00\x04' + frame(3, 7, 5, 0, b'{"a":1}') + frame(3, 8, 6, -1, 'é'.encode()),
    'zlib': b'\x07\x00' + frame(1, 1, 2, 0, zlib.compress(b'x' * 500), 1),
    'heartbeat': b'\x01\x00' + frame(0, 10, 0, 0, b'') * 3,
    'empty': b'\x00\x01' + frame(5, 10, 0, 0, b''),
}
for name, data in seeds.items():
    with open(os.path.join(out, 'seed-' + name), 'wb') as f:
        f.write(data)
PY
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build-fuzz/fuzz/net_receive_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix=build-fuzz/ "$corpus"
