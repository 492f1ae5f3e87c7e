#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh              the normal build (warnings as errors)
#   scripts/test.sh asan         address + undefined-behaviour sanitizer build
#   scripts/test.sh tsan         thread sanitizer build (network tests, film decoding)
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-default}"
jobs="$(nproc)"
case "$mode" in
  default)
    # Benchmarks are built (in Release) by scripts/bench.sh, not by the test run.
    scripts/bootstrap.sh build -DKELMORA_WERROR=ON -DKELMORA_DEBUG_INFO=OFF -DKELMORA_BENCH=OFF
    ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
    ;;
  asan)
    # Clang: it builds this configuration in about two thirds of GCC's time (the compiler is
    # fixed when build-asan is first configured). The fuzz targets are built here too, with the
    # fuzzer's coverage in every library, so `KELMORA_FUZZ_BUILD=build-asan scripts/fuzz.sh` (CI)
    # fuzzes without a second sanitizer build of the whole tree.
    CC=clang CXX=clang++ scripts/bootstrap.sh build-asan -DKELMORA_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DKELMORA_SANITIZE=address,undefined \
      -DKELMORA_BENCH=OFF -DKELMORA_FUZZ=ON
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
    ;;
  tsan)
    KELMORA_TARGETS="test_net test_launch test_media" scripts/bootstrap.sh build-tsan -DKELMORA_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKELMORA_SANITIZE=thread -DKELMORA_BENCH=OFF
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
      ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 600 -L net
    # The HTTP layer's network thread, download hashers and the downloader's shared slots.
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
      ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 600 \
        -R '^(LocalRequestTest|WWWRequestTest|HttpScriptTest|DownloadTest|DownloaderTest)\.'
    # The films' decoding thread and frame queue.
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
      ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 600 -R '^(VideoPlayerTest|MovieControlTest)\.'
    ;;
  *) echo "usage: scripts/test.sh [default|asan|tsan]" >&2; exit 2 ;;
esac
