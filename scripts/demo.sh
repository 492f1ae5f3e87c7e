#!/usr/bin/env bash
# Installs what is missing, builds, starts a development game server on a free loopback port and
# runs a development start of the sample game against it, with the sample's asset bundles.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh build
seconds="${KELMORA_DEMO_SECONDS:-6}"
mkdir -p build/demo-data
# The sample's bundles, route table and manifest, built from its content folder.
build/src/app/kelmora pack bundles samples/game/content build/demo-bundles
server_out=build/demo-devserver.out
build/src/app/kelmora devserver --port 0 --seconds "$((seconds + 5))" >"$server_out" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q "listening on" "$server_out" && break
  sleep 0.1
done
port="$(sed -n 's/^devserver listening on .*:\([0-9][0-9]*\)$/\1/p' "$server_out")"
[ -n "$port" ] || { echo "demo: the development server did not start" >&2; cat "$server_out" >&2; exit 1; }
echo "demo: development game server on 127.0.0.1:$port"
KELMORA_GAME_PORT="$port" build/src/app/kelmora run --dev samples/game --bundles build/demo-bundles --data build/demo-data \
  --seconds "$seconds" "$@"
