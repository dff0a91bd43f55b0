#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR). Extra arguments go to
# the CMake configure step.
#   JOBS           build jobs at once (the number of processors)
#   BUILD_TARGETS  the targets to build, e.g. "tessaview nodesmith" (all)
#   TV_WERROR      ON makes every compiler warning an error (CI); OFF by default
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
jobs="${JOBS:-$(nproc)}"
targets=()
if [[ -n "${BUILD_TARGETS:-}" ]]; then
  read -r -a names <<<"$BUILD_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DTV_WERROR="${TV_WERROR:-OFF}" "$@"
cmake --build "$build" -j "$jobs" "${targets[@]}"
