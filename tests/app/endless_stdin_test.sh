#!/usr/bin/env bash
# A release start whose stdin never ends (`yes y | kelmora run --release ...`) still runs its
# frames: it quits at the end of --seconds, and soon after SIGTERM.
#   endless_stdin_test.sh <kelmora> <sample-game-dir>
set -euo pipefail
kelmora="$1"
work="$(mktemp -d)"
pid=""
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$kelmora" pack release "$2" --version 1.0.0 --package "$work/package" >/dev/null
start=(run --release --package "$work/package" --data "$work/data" --headless)

# No update server listens on the default address: the start ends on the error panel (code 2).
code=0
yes y | timeout -k 5 30 "$kelmora" "${start[@]}" --seconds 1 >"$work/timed.out" 2>&1 || code=$?
[ "$code" -ne 124 ] && [ "$code" -ne 137 ] || { echo "the run did not end after --seconds 1 with stdin never ending" >&2; exit 1; }
grep -q "Quit after" "$work/timed.out"

yes y | "$kelmora" "${start[@]}" >"$work/term.out" 2>&1 &
pid=$!  # the last command of the pipeline: the client
sleep 1
kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "SIGTERM did not stop the run with stdin never ending" >&2
  exit 1
fi
pid=""
grep -q "Interrupted: quitting" "$work/term.out"
echo "endless stdin: quits on time and on SIGTERM"
