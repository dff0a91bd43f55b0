#!/usr/bin/env bash
# Installs what is missing, builds the two programs and their delivered
# files (no test or benchmark: scripts/test.sh builds those), and starts
# Tessaview. JOBS sets the number of build jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
BUILD_TARGETS="tessaview nodesmith program_data" "$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/bin/tessaview"
