#!/usr/bin/env bash
# Builds the fuzz programs of the readers of outside input with clang
# (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) into build-fuzz/
# and runs each for a bounded time, several at once, from its seed corpus in
# fuzz/corpus/<name>/. Fails when any of them finds a crash, a leak, a hang
# or an allocation beyond the limit; the input is left in
# build-fuzz/fuzz-artifacts/ to become a fixture test.
#   FUZZ_SECONDS  time per program (60)      FUZZ_JOBS  programs at once
#   FUZZ_ONLY     names to run, e.g. "ini rtf"
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_JOBS:-$(( $(nproc) > 2 ? $(nproc) - 2 : 1 ))}"

"$root/scripts/install-deps.sh"
BUILD_DIR="$build" BUILD_TYPE=RelWithDebInfo "$root/scripts/build.sh" \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DTV_CORE_ONLY=ON -DTV_FUZZ=ON -DTV_BUILD_TESTS=OFF -DTV_BUILD_BENCH=OFF

names=()
if [[ -n "${FUZZ_ONLY:-}" ]]; then
  read -r -a names <<<"$FUZZ_ONLY"
else
  for f in "$root"/fuzz/*_fuzz.cpp; do
    n="$(basename "$f" .cpp)"
    names+=("${n%_fuzz}")
  done
fi

logs="$build/fuzz-logs" artifacts="$build/fuzz-artifacts"
# The readers' work files go to a memory file system where there is one:
# the program flushes every whole-file write, which on a disk costs more
# than the reader under test.
tmp="$build/fuzz-tmp"
[[ -d /dev/shm && -w /dev/shm ]] && tmp="$(mktemp -d /dev/shm/tv-fuzz.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
rm -rf "$logs"
mkdir -p "$logs" "$artifacts" "$tmp"

run_one() {
  local name="$1" work="$build/fuzz-work/$1" seeds="$root/fuzz/corpus/$1"
  mkdir -p "$work"
  [[ -d "$seeds" ]] || seeds=""
  # The first folder collects what the run finds; the seeds stay as committed.
  if TMPDIR="$tmp" ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
       -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
       "$work" ${seeds:+"$seeds"} >"$logs/$name.log" 2>&1; then
    echo "fuzz $name: ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$name.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz $name: FAILED"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|artifact_prefix|Test unit written)' "$logs/$name.log" | head -20
    return 1
  fi
}
export -f run_one
export build root seconds artifacts logs tmp

set +e
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} | tee "$logs/summary"
set -e
passed=$(grep -c ': ok (' "$logs/summary" || true)
failed=$(( ${#names[@]} - passed ))
echo "fuzz: $passed passed, $failed failed"
(( failed == 0 ))
