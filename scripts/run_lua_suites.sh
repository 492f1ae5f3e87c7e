#!/usr/bin/env bash
# Runs the script libraries' own Lua test suites inside the host's Lua state (kelmora_lua).
# Usage: scripts/run_lua_suites.sh <folder> [build dir]
# <folder> holds the libraries' Lua files (for pb: test.lua, protoc.lua and a luaunit); they are
# public but not part of the tree, so this script fetches nothing and runs what it finds.
set -euo pipefail
dir=${1:?usage: run_lua_suites.sh <folder> [build dir]}
build=${2:-build}
runner=$(realpath "$build/tests/kelmora_lua")
status=0
cd "$dir"
for suite in test.lua testall.lua test2.lua; do
  [ -f "$suite" ] || continue
  echo "== $suite"
  "$runner" "$suite" || status=1
done
exit $status
