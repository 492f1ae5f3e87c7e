#!/usr/bin/env bash
# Installs what is missing, builds, and runs a development start of the sample game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh build
exec build/src/app/kelmora run --dev samples/game --data build/demo-data --seconds "${KELMORA_DEMO_SECONDS:-6}" "$@"
