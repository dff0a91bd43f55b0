#!/usr/bin/env bash
# Fails when a file includes a header of a folder above its own. The folders,
# each with the folders it may include, top to bottom:
#   app -> settings, tools -> link -> editor -> platform; netsetter -> platform.
# tests/, bench/ and fuzz/ may include anything.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A may_include=(
  [app]="app settings tools link editor platform"
  [settings]="settings link editor platform"
  [tools]="tools link editor platform"
  [link]="link editor platform"
  [editor]="editor platform"
  [netsetter]="netsetter platform"
  [platform]="platform"
)
project_folders=" ${!may_include[*]} "
status=0
while IFS= read -r file; do
  folder="${file%%/*}"
  [[ -n "${may_include[$folder]:-}" ]] || continue
  while IFS= read -r line; do
    target="${line#*#include \"}"
    target="${target%%/*}"
    # Only the project's own folders are ranked; Qt and the standard library are not.
    [[ "$project_folders" == *" $target "* ]] || continue
    if [[ " ${may_include[$folder]} " != *" $target "* ]]; then
      echo "$file: includes $target/ from $folder/ (${line#*:})" >&2
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]*/' "$file" || true)
done < <(git ls-files '*.cpp' '*.h')
if ((status != 0)); then
  echo "Includes must run downhill: see the order at the top of scripts/check_includes.sh." >&2
fi
exit "$status"
