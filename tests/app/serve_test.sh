#!/usr/bin/env bash
# kelmora serve: serves a tree's files (whole and ranged) on loopback, refuses paths out of it,
# and refuses a folder that does not exist.
set -euo pipefail
kelmora="$1"
tree="$(mktemp -d)"
out="$(mktemp)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$tree" "$out"' EXIT
mkdir -p "$tree/1.0.1/lua"
printf '1.0.1' >"$tree/version.txt"
printf 'print(1)' >"$tree/1.0.1/lua/main.lua"
"$kelmora" serve "$tree" --port 0 --seconds 20 >"$out" &
pid=$!
for _ in $(seq 200); do grep -q "serve listening on" "$out" && break; sleep 0.05; done
addr="$(grep -o '127\.0\.0\.1:[0-9]*' "$out")"
[ "$(curl -sf "http://$addr/version.txt?t=1")" = "1.0.1" ]
[ "$(curl -sf -r 6- "http://$addr/1.0.1/lua/main.lua")" = "1)" ]
[ "$(curl -s -o /dev/null -w '%{http_code}' --path-as-is "http://$addr/../$(basename "$tree")/version.txt")" = "404" ]
[ "$(curl -s -o /dev/null -w '%{http_code}' "http://$addr/absent.txt")" = "404" ]
kill "$pid"
wait "$pid"
grep -q "serve stopped" "$out"
if "$kelmora" serve "$tree/absent" --seconds 1 >"$out" 2>&1; then
  echo "a missing folder was served" >&2
  exit 1
fi
grep -q "not a directory" "$out"
