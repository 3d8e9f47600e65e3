#!/usr/bin/env bash
# Starts the window program on a virtual X server, waits until its window
# titled "Ворлинт v0.98" is mapped, saves a screenshot of that window and
# ends the program. Fails when the window does not appear within 20 seconds.
#
# Usage: xvfb_check.sh PROGRAM SCREENSHOT.png
set -euo pipefail

program=$1
screenshot=$2
title="Ворлинт v0.98"

if [[ -z "${VORLINT_XVFB_INNER:-}" ]]; then
  for tool in xvfb-run xwininfo import; do
    command -v "$tool" >/dev/null || { echo "xvfb_check: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  done
  export VORLINT_XVFB_INNER=1
  exec xvfb-run -a -s "-screen 0 640x480x24" "$0" "$@"
fi

# The tests run on the offscreen platform; this check needs the real one.
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

window=""
for _ in $(seq 1 200); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "xvfb_check: $program ended before its window appeared" >&2
    exit 1
  fi
  if info=$(xwininfo -name "$title" 2>/dev/null) && grep -q "Map State: IsViewable" <<<"$info"; then
    window=$(sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$info")
    break
  fi
  sleep 0.1
done
if [[ -z "$window" ]]; then
  echo "xvfb_check: no window titled \"$title\" within 20 seconds" >&2
  exit 1
fi
echo "xvfb_check: window $window \"$title\""
grep -E "Absolute upper-left|Width|Height" <<<"$info"

# Give the window a moment to paint before it is photographed.
sleep 1
mkdir -p "$(dirname "$screenshot")"
import -window "$window" "$screenshot"
[[ -s "$screenshot" ]] || { echo "xvfb_check: no screenshot written" >&2; exit 1; }
echo "xvfb_check: screenshot $screenshot"
