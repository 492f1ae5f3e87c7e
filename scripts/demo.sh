#!/usr/bin/env bash
# The main job, end to end: packs the sample game as 1.0.0 into a package and as 1.0.1 (one script
# changed) into an update tree, serves the tree on a loopback port, starts a development game
# server, and runs a release start from the package: consent and SDK wait, version checks, the
# hot update to 1.0.1, then the scripts, which log in to the game server and exchange messages.
# KELMORA_DEMO_DEV=1 runs the development start of the sample instead. Without a display (and
# without options of its own) the run draws headless and writes every 10th frame and the last one
# as pictures into build/demo/frames/.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what the demo runs, with the demo's own options: a compiler warning does not stop it (the
# test command configures the same folder with warnings as errors again).
KELMORA_TARGETS=kelmora scripts/bootstrap.sh build -DKELMORA_WERROR=OFF -DKELMORA_DEBUG_INFO=OFF
kelmora=build/src/app/kelmora
seconds="${KELMORA_DEMO_SECONDS:-9}"
demo=build/demo
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done' EXIT

# Waits for a line of a server's output and prints the port it names.
port_of() {
  for _ in $(seq 100); do
    grep -q "$2" "$1" && break
    sleep 0.1
  done
  sed -n "s/^.*$2 .*:\([0-9][0-9]*\)$/\1/p" "$1" | head -n 1
}

mkdir -p "$demo"
if [ "$#" -eq 0 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  rm -rf "$demo/frames"
  set -- --headless --snapshot-every 10 "$demo/frames" --snapshot "$demo/frames/last.png"
fi
"$kelmora" devserver --port 0 --seconds "$((seconds + 10))" >"$demo/devserver.out" &
pids+=($!)
game_port="$(port_of "$demo/devserver.out" "devserver listening on")"
[ -n "$game_port" ] || { echo "demo: the development game server did not start" >&2; exit 1; }
echo "demo: development game server on 127.0.0.1:$game_port"

if [ "${KELMORA_DEMO_DEV:-0}" = 1 ]; then
  # The sample's bundles, route table and manifest, built from its content folder.
  "$kelmora" pack bundles samples/game/content "$demo/dev-bundles"
  KELMORA_GAME_PORT="$game_port" "$kelmora" run --dev samples/game --bundles "$demo/dev-bundles" --data "$demo/dev-data" \
    --seconds "$seconds" "$@"
  exit
fi

# Content: 1.0.0 in the package, 1.0.1 on the update server.
rm -rf "$demo/content-1.0.1" "$demo/package" "$demo/update" "$demo/data"
cp -r samples/game "$demo/content-1.0.1"
printf '\nprint("SampleNet: this script came with the 1.0.1 hot update")\n' >>"$demo/content-1.0.1/lua/SampleNet.lua"
"$kelmora" pack release samples/game --version 1.0.0 --package "$demo/package" --update "$demo/update"
"$kelmora" pack release "$demo/content-1.0.1" --version 1.0.1 --update "$demo/update" --hard-version 1.0.0

"$kelmora" serve "$demo/update" --port 0 --seconds "$((seconds + 10))" >"$demo/serve.out" &
pids+=($!)
update_port="$(port_of "$demo/serve.out" "serve listening on")"
[ -n "$update_port" ] || { echo "demo: the update server did not start" >&2; exit 1; }
echo "demo: update server on 127.0.0.1:$update_port"
printf '{ "update_server_scheme": "http", "update_server_host": "127.0.0.1:%s" }\n' "$update_port" >"$demo/settings.json"

KELMORA_GAME_PORT="$game_port" "$kelmora" run --release --package "$demo/package" --data "$demo/data" \
  --settings "$demo/settings.json" --seconds "$seconds" "$@"
