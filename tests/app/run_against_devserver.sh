#!/bin/sh
# Starts a development game server on a free loopback port, runs the client with its port in
# KELMORA_GAME_PORT, and prints the client's exit code after its output.
#   run_against_devserver.sh <kelmora> <client arguments...>
kelmora="$1"
shift
out="$(mktemp)"
"$kelmora" devserver --port 0 --seconds 30 >"$out" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 100); do
  grep -q "listening on" "$out" && break
  sleep 0.05
done
port="$(sed -n 's/^devserver listening on .*:\([0-9][0-9]*\)$/\1/p' "$out")"
[ -n "$port" ] || { echo "the development server did not start"; exit 1; }
KELMORA_GAME_PORT="$port" "$kelmora" "$@"
echo "exit code $?"
