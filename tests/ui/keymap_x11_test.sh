#!/usr/bin/env bash
# Runs the key-table check ($1) on a private X server.
set -euo pipefail
check="$1"
source "$(dirname "$0")/../e2e/xvfb.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/skirmora-keymap.XXXXXX")
XVFB_PID=""
cleanup() {
  xvfb_stop
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
xvfb_start "$tmp" 1280x1024x24
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export SDL_VIDEODRIVER=x11
"$check"
