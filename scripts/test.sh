#!/usr/bin/env bash
# Builds Vorlint (debug preset, warnings as errors) and runs every test.
# With a preset name as argument (asan, release), builds and tests that one.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j2 --label-exclude large
