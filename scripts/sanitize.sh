#!/usr/bin/env bash
# Builds the Qt-free layers with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ and runs their tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="$root/build-asan" BUILD_TYPE=Debug "$root/scripts/build.sh" \
  -DTV_CORE_ONLY=ON -DTV_SANITIZE=ON -DTV_BUILD_BENCH=OFF
cd "$root/build-asan"
# The kill tests start two instrumented processes for every step of a save.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
