#!/usr/bin/env bash
# Installs the Debian packages the project needs (idempotent), then configures and builds.
# Usage: scripts/bootstrap.sh [build-dir] [extra cmake args...]
# KELMORA_TARGETS="a b" builds only those targets (default: everything).
# Each step prints one line (in a terminal the build's line counts its progress) and keeps its
# output in <build-dir>/logs/; a step that fails shows its log. KELMORA_VERBOSE=1 shows everything.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
shift || true
logs="$BUILD_DIR/logs"
mkdir -p "$logs"
verbose="${KELMORA_VERBOSE:-0}"
tty=0
[ -t 1 ] && tty=1

# step <label> <log> <command...>: runs the command with its output in the log, then one line.
step() {
  local label="$1" log="$2" start=$SECONDS
  shift 2
  if [ "$verbose" = 1 ]; then
    echo "bootstrap: $label"
    "$@"
    return
  fi
  [ "$tty" = 0 ] || printf 'bootstrap: %s ...' "$label"
  if "$@" >"$log" 2>&1; then
    [ "$tty" = 0 ] || printf '\r\033[K'
    echo "bootstrap: $label: done in $((SECONDS - start)) s"
  else
    [ "$tty" = 0 ] || printf '\n'
    echo "bootstrap: $label failed; its log ($log):" >&2
    tail -n 100 "$log" >&2
    exit 1
  fi
}

# The build, its output kept in the log; in a terminal one line shows "[done/total]".
build() {
  local label="$1" log="$2" start=$SECONDS status=0 line
  shift 2
  if [ "$verbose" = 1 ]; then
    echo "bootstrap: $label"
    "$@"
    return
  fi
  : >"$log"
  # shellcheck disable=SC2094
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [ "$tty" = 1 ] && [[ "$line" =~ ^\[([0-9]+/[0-9]+)\] ]]; then
      printf '\rbootstrap: %s [%s]' "$label" "${BASH_REMATCH[1]}"
    fi
  done < <(NINJA_STATUS="[%f/%t] " "$@" 2>&1 || echo "bootstrap-status $?")
  if grep -q '^bootstrap-status ' "$log"; then status=1; fi
  [ "$tty" = 0 ] || printf '\r\033[K'
  if [ "$status" != 0 ]; then
    echo "bootstrap: $label failed; what the compiler and linker said ($log):" >&2
    grep -v -e '^\[[0-9]*/[0-9]*\] ' -e '^bootstrap-status ' "$log" | tail -n 200 >&2
    exit 1
  fi
  local steps
  steps="$(sed -n 's/^\[[0-9]*\/\([0-9]*\)\] .*/\1/p' "$log" | tail -n 1)"
  if [ -z "$steps" ]; then
    echo "bootstrap: $label: up to date"
  else
    echo "bootstrap: $label: done in $((SECONDS - start)) s ($steps steps)"
  fi
}

PACKAGES=(
  build-essential cmake ninja-build pkg-config python3 clang clang-format libclang-rt-14-dev
  libluajit-5.1-dev lua-cjson-dev lua-lpeg-dev lua-bitop-dev lua-socket-dev
  zlib1g-dev libzip-dev libzstd-dev libssl-dev libcurl4-openssl-dev libsqlite3-dev
  nlohmann-json3-dev libfmt-dev libcli11-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # images, drawing and text
  libstb-dev libsdl2-dev libsdl2-mixer-dev libfreetype-dev libharfbuzz-dev fonts-wqy-microhei
  # films: demuxers, decoders, picture and sound conversion
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  libegl-dev libgl-dev libgles-dev libegl1 libegl-mesa0 libgl1-mesa-dri xvfb xauth
  # fallback fonts for characters the text font lacks: colour emoji, symbols
  fonts-noto-color-emoji fonts-symbola fonts-dejavu-core
  # codecs of the script modules (tests and benchmarks)
  protobuf-compiler libprotobuf-dev
  # navigation meshes
  librecast-dev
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
install() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
if [ ${#missing[@]} -gt 0 ]; then
  # sudo may ask for a password: that must not go to the log.
  if [ "$(id -u)" -ne 0 ] && [ "$verbose" != 1 ]; then sudo -v; fi
  step "installing ${#missing[@]} packages" "$logs/install.log" install
fi

# Configured on every call, so the options a command gives always apply to its build folder.
step "configuring $BUILD_DIR" "$logs/configure.log" \
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
# shellcheck disable=SC2086
build "building ${KELMORA_TARGETS:-every target}" "$logs/build.log" \
  cmake --build "$BUILD_DIR" -j "$(nproc)" ${KELMORA_TARGETS:+--target $KELMORA_TARGETS}
