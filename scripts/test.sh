#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test.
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

"$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300
