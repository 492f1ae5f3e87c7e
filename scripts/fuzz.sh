#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang (address + undefined sanitizers) in
# build-fuzz and runs each for a bounded time over a corpus kept in that folder. A target's seeds
# come from fuzz/seeds/<target>.py, which writes them into the folder it is given.
# KELMORA_FUZZ_BUILD names another build folder configured with KELMORA_FUZZ=ON to use instead
# (CI uses the address-sanitizer build, which has the fuzz targets).
#   scripts/fuzz.sh [seconds-per-target] [target ...]
# Seconds per target: the argument, else KELMORA_FUZZ_SECONDS, else KELMORA_FUZZ_TOTAL_SECONDS
# (default 240) split evenly over the targets run (at least 10 each).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-${KELMORA_FUZZ_SECONDS:-}}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
if [ -z "$seconds" ]; then
  total="${KELMORA_FUZZ_TOTAL_SECONDS:-240}"
  seconds=$((total / ${#targets[@]}))
  [ "$seconds" -ge 10 ] || seconds=10
fi
build="${KELMORA_FUZZ_BUILD:-build-fuzz}"
if [ "$build" = build-fuzz ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMORA_FUZZ=ON -DKELMORA_WERROR=ON -DKELMORA_BENCH=OFF >/dev/null
elif ! grep -q '^KELMORA_FUZZ:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "fuzz: $build is not a build folder configured with KELMORA_FUZZ=ON" >&2
  exit 2
fi
ninja -C "$build" "${targets[@]}"
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  [ ! -f "fuzz/seeds/$t.py" ] || python3 "fuzz/seeds/$t.py" "$corpus"
  echo "fuzz: $t for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/$t-" "$corpus"
done
