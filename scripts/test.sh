#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything (the
# programs, the tests and the benchmarks), and runs every test. JOBS sets the
# number of build jobs and of tests run at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"

# Every C++ file under version control follows the checked-in .clang-format;
# a difference fails the run (and CI) before anything is built. Fix with
#   clang-format -i $(git ls-files '*.cpp' '*.h')
cd "$root"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ((${#sources[@]} > 0)); then
  clang-format --dry-run --Werror "${sources[@]}"
fi

# Includes run downhill (app -> settings, tools -> link -> editor -> platform).
"$root/scripts/check_includes.sh"

BUILD_TARGETS="" "$root/scripts/build.sh"
cd "$build"
# The power-cut tests lay out and start on thousands of folder states.
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
