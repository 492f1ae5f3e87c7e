#!/usr/bin/env bash
# Installs the Debian packages the project needs (idempotent), then configures and builds.
# Usage: scripts/bootstrap.sh [build-dir] [extra cmake args...]
# KELMORA_TARGETS="a b" builds only those targets (default: everything).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config python3 clang clang-format libclang-rt-14-dev
  libluajit-5.1-dev lua-cjson-dev lua-lpeg-dev lua-bitop-dev lua-socket-dev
  zlib1g-dev libzip-dev libssl-dev libcurl4-openssl-dev libsqlite3-dev
  nlohmann-json3-dev libfmt-dev libcli11-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # images, drawing and text
  libstb-dev libsdl2-dev libfreetype-dev libharfbuzz-dev fonts-wqy-microhei
  libegl-dev libgl-dev libgles-dev libegl1 libegl-mesa0 libgl1-mesa-dri xvfb xauth
  # codecs of the script modules (tests and benchmarks)
  protobuf-compiler libprotobuf-dev
  # asset bundles: payload and index hashes
  libxxhash-dev
  # the update server of the tests, and test certificates
  nginx-light openssl
  # HTTP downloads: the curl tool is the downloader benchmark's baseline and the serve test's client
  curl
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "bootstrap: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD_DIR="${1:-build}"
shift || true
# Configured on every call, so the options a command gives always apply to its build folder.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# shellcheck disable=SC2086
cmake --build "$BUILD_DIR" -j "$(nproc)" ${KELMORA_TARGETS:+--target $KELMORA_TARGETS}
