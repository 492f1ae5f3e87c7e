#!/usr/bin/env bash
# scripts/bootstrap.sh applies the options each command gives to an existing build folder (the
# demo's warnings-as-errors off, then the test command's on), and keeps its steps quiet: one line
# each, their output in <build-dir>/logs/.
#   bootstrap_options_test.sh <source-dir> <build-dir>
set -euo pipefail
src="$1"
dir="$2"
rm -rf "$dir"
werror() { grep -q -e '-Werror\b' "$dir/build.ninja"; }

out="$(KELMORA_TARGETS=check_layers "$src/scripts/bootstrap.sh" "$dir" -DKELMORA_WERROR=OFF -DKELMORA_BENCH=OFF 2>&1)"
! werror || { echo "the first configure did not apply KELMORA_WERROR=OFF" >&2; exit 1; }
printf '%s\n' "$out"
if printf '%s\n' "$out" | grep -v '^bootstrap: '; then
  echo "bootstrap printed more than its step lines" >&2
  exit 1
fi
[ "$(printf '%s\n' "$out" | wc -l)" -le 3 ] || { echo "more than one line per step" >&2; exit 1; }
[ -s "$dir/logs/configure.log" ] && [ -s "$dir/logs/build.log" ]

KELMORA_TARGETS=check_layers "$src/scripts/bootstrap.sh" "$dir" -DKELMORA_WERROR=ON -DKELMORA_BENCH=OFF >/dev/null
werror || { echo "the second configure kept the old KELMORA_WERROR=OFF" >&2; exit 1; }
grep -q '^KELMORA_WERROR:BOOL=ON' "$dir/CMakeCache.txt"
echo "bootstrap: each command's options apply"
