#!/usr/bin/env bash
# The real game starts under X, shows frames, and Escape ends it with exit code 0.
source "$(dirname "$0")/lib.sh"
e2e_start_xvfb
e2e_no_key_repeat
e2e_launch
e2e_enter_game
e2e_screenshot "$E2E_TMP/running.png"
mean=$(e2e_mean "$E2E_TMP/running.png")
awk -v m="$mean" 'BEGIN { exit !(m > 0.01) }' || e2e_fail "the screen is black (mean $mean)"
[ -n "${E2E_KEEP:-}" ] && cp "$E2E_TMP/running.png" "$E2E_KEEP"
e2e_escape
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "exit code $rc: $(cat "$E2E_TMP/game.err")"
echo "spine e2e: frames shown (mean brightness $mean), Escape ended the game with 0"
