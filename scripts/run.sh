#!/usr/bin/env bash
# Builds Vorlint (release preset) and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vorlint
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display (DISPLAY is not set); built build/release/src/app/vorlint but cannot show its window" >&2
  exit 1
fi
exec build/release/src/app/vorlint
