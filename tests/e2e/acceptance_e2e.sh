#!/usr/bin/env bash
# The whole game as a player meets it, from the installed layout: install the
# build into a fresh prefix and run <prefix>/games/skirmora under a private X
# server with the sound captured to a file. In the Options dialog ship 1's
# Fire1 is rebound to K through the key-capture dialog and "3" ships are
# chosen; START shows three ships at their corners with full health bars; K
# fires ship 1's laser; ship 2 turns, aims and fires lasers at ship 1 until
# its bar shrinks, then a rocket whose hit throws sparks and takes 20 more
# points; Escape ends the program with exit code 0 and the mouse cursor
# showing again; the captured sound is not silent. Every check reads pixels
# of screenshots where the game draws, against the installed Data pictures.
#
# With E2E_SCREENSHOT_DIR set, the Options dialog and a picture of the fight
# are kept there as options.png and game.png.
export SDL_AUDIODRIVER=disk
source "$(dirname "$0")/lib.sh"
export SDL_DISKAUDIOFILE="$E2E_TMP/audio.raw"
for tool in cmake sox cc; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is needed by this test"
done

# Raw X key codes (Linux input code + 8).
KEY_K=45
SHIP2_RIGHT=40 SHIP2_HELP1=24 SHIP2_FIRE1=65 SHIP2_FIRE2=54

# --- The installed layout ----------------------------------------------------
build="${SKIRMORA_BUILD_DIR:-$(cd "$(dirname "$SKIRMORA_GAME")/.." && pwd)}"
[ -f "$build/cmake_install.cmake" ] || e2e_fail "no installable build at $build"
prefix="$E2E_TMP/prefix"
cmake --install "$build" --prefix "$prefix" >"$E2E_TMP/install.log" 2>&1 ||
  e2e_fail "cmake --install failed: $(tail -n5 "$E2E_TMP/install.log")"
[ -x "$prefix/games/skirmora" ] || e2e_fail "the install has no games/skirmora"
DATA="$(dirname "$(readlink -f "$prefix/games/skirmora")")/Data"
[ -f "$DATA/Background.bmp" ] || e2e_fail "the installed program has no Data beside it"
export SKIRMORA_GAME="$prefix/games/skirmora"

# --- Pixel helpers -----------------------------------------------------------

box_diff() { e2e_box_diff "$@"; }

# A small X client for what screenshots cannot show: the mouse cursor, and
# sparks, which live only 16 frames, watched many times a second.
cat >"$E2E_TMP/probe.c" <<'EOF'
// cursor: how many pixels of the shown mouse cursor are not transparent.
// sparks SECONDS X Y W H CENTRE EDGE OUT.ppm: watches the box until sparks
// have come and gone (none for 0.3 s after the first), at most SECONDS, and
// prints the most whole spark pictures (a CENTRE pixel between four EDGE
// pixels) seen at once; the whole screen at that moment goes to OUT.ppm.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static unsigned long rgb(XImage* im, int x, int y) { return XGetPixel(im, x, y) & 0xFFFFFF; }

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (d == NULL || argc < 2) return 2;
  Window root = DefaultRootWindow(d);
  if (argv[1][0] == 'c') {
    XFixesCursorImage* c = XFixesGetCursorImage(d);
    if (c == NULL) return 3;
    int shown = 0;
    for (int i = 0; i < c->width * c->height; ++i) shown += (c->pixels[i] >> 24) != 0;
    printf("%d\n", shown);
    return 0;
  }
  if (argc < 10) return 2;
  const double seconds = atof(argv[2]);
  const int bx = atoi(argv[3]), by = atoi(argv[4]), bw = atoi(argv[5]), bh = atoi(argv[6]);
  const unsigned long centre = strtoul(argv[7], NULL, 16), edge = strtoul(argv[8], NULL, 16);
  int best = 0, looks = 0;
  const double end = now() + seconds;
  double lastSeen = 0;
  while (now() < end && (best == 0 || now() < lastSeen + 0.3)) {
    XImage* im = XGetImage(d, root, bx, by, bw, bh, AllPlanes, ZPixmap);
    if (im == NULL) return 4;
    ++looks;
    int n = 0;
    for (int y = 1; y + 1 < bh; ++y) {
      for (int x = 1; x + 1 < bw; ++x) {
        if (rgb(im, x, y) == centre && rgb(im, x - 1, y) == edge && rgb(im, x + 1, y) == edge &&
            rgb(im, x, y - 1) == edge && rgb(im, x, y + 1) == edge) {
          ++n;
        }
      }
    }
    XDestroyImage(im);
    usleep(2000);
    if (n > 0) lastSeen = now();
    if (n > best) {
      best = n;
      XWindowAttributes a;
      XGetWindowAttributes(d, root, &a);
      XImage* all = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
      FILE* f = fopen(argv[9], "wb");
      if (all == NULL || f == NULL) return 5;
      fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
      for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
          const unsigned long p = rgb(all, x, y);
          fputc((int)(p >> 16), f);
          fputc((int)((p >> 8) & 0xFF), f);
          fputc((int)(p & 0xFF), f);
        }
      }
      fclose(f);
      XDestroyImage(all);
    }
  }
  printf("%d %d\n", best, looks);
  return 0;
}
EOF
cc -O2 -o "$E2E_TMP/probe" "$E2E_TMP/probe.c" -lX11 -lXfixes 2>"$E2E_TMP/cc.log" ||
  e2e_fail "cannot build the X probe: $(cat "$E2E_TMP/cc.log")"
cursor_pixels() { "$E2E_TMP/probe" cursor; }
# The spark picture's light centre and the yellow of its four sides.
hex() { e2e_row "$DATA/Spark.bmp" "$1" "$2" 1 | tr -d '#'; }
SPARK_CENTRE=$(hex 1 1) SPARK_EDGE=$(hex 1 0)


# --- The Options dialog ------------------------------------------------------
e2e_start_xvfb 1024x768x24
e2e_no_key_repeat
e2e_launch
e2e_options_origin
e2e_wait_painted "$E2E_OPTIONS"
cp "$E2E_TMP/still.png" "$E2E_TMP/options-full.png"
e2e_keep "$E2E_TMP/still_box.png" options.png

# Ship 1's Fire1 (NumPad Enter) becomes K: the Fire1 row, "Customize selected
# control", then K in the capture dialog, which closes on the key.
e2e_click_options 368 91   # "Controls"
e2e_click_options 300 121  # the Fire1 row
e2e_click_options 100 248  # "Customize selected control"
e2e_wait_focus "$(e2e_wait_named '^Customize control$')"
e2e_hold_until "$KEY_K" 5 "the capture dialog to take K and close" e2e_no_named '^Customize control$'
row_rebound() {
  e2e_screenshot "$E2E_TMP/rebound.png"
  e2e_fire1_rebound "$E2E_TMP/options-full.png" "$E2E_TMP/rebound.png"
}
e2e_wait_for 5 "the Fire1 row to show the new key" row_rebound

# "Hot seat mode", one step of the ship count from "2" to "3", START: the
# three ships below show the count took.
e2e_click_options 80 91
xdotool mousemove $((E2E_OX + 140)) $((E2E_OY + 151)) click 5
e2e_click_options 384 260
e2e_wait_game_window 20
e2e_wait_game_picture

# --- Three ships, full bars --------------------------------------------------
e2e_screenshot "$E2E_TMP/start.png"
background=$(e2e_background)
full=$(e2e_full_bar)
bars=("1 20 20" "2 604 20" "3 20 748")
for b in "${bars[@]}"; do
  read -r i x y <<<"$b"
  w=$(e2e_bar_width "$E2E_TMP/start.png" "$i" "$x" "$y")
  [ "$w" = "$full" ] || e2e_fail "ship $i's health bar at ($x, $y) is $w pixels, not full ($full)"
done
gone=$(box_diff "$E2E_TMP/start.png" "$background" 604 748 400 15)
[ "$gone" = 0 ] || e2e_fail "a fourth health bar is drawn ($gone pixels)"
corners=("150 150" "874 150" "150 618")
for c in "${corners[@]}"; do
  read -r cx cy <<<"$c"
  n=$(box_diff "$E2E_TMP/start.png" "$background" $((cx - 22)) $((cy - 22)) 45 45)
  [ "$n" -gt 100 ] || e2e_fail "no ship at ($cx, $cy): $n pixels differ from the background"
done
n=$(box_diff "$E2E_TMP/start.png" "$background" $((874 - 22)) $((618 - 22)) 45 45)
[ "$n" = 0 ] || e2e_fail "something is drawn at ship 4's corner"
[ "$(cursor_pixels)" = 0 ] || e2e_fail "the mouse cursor shows during the game"

# The playing field below the bars and above the bottom ones (and the frame
# counter): every shot in flight moves, so two screenshots that agree there
# have none.
field=(0 40 1024 700)

# --- K, the new binding, fires ship 1's laser --------------------------------
# The field but ship 1's own picture: the shots, wherever its heading sends
# them (upward they leave a box around the ship before the next one comes).
ship1_fired() {
  e2e_screenshot "$E2E_TMP/ship1-fires.png"
  local shots itself
  shots=$(box_diff "$E2E_TMP/start.png" "$E2E_TMP/ship1-fires.png" "${field[@]}")
  itself=$(box_diff "$E2E_TMP/start.png" "$E2E_TMP/ship1-fires.png" 128 128 45 45)
  [ $((shots - itself)) -gt 50 ]
}
e2e_hold_until "$KEY_K" 5 "ship 1's laser shots after K" ship1_fired
e2e_wait_still "${field[@]}" 10 "ship 1's shots to fly off or hit"

# --- Ship 2 turns, aims at ship 1 and fires lasers ---------------------------
cp "$E2E_TMP/still.png" "$E2E_TMP/before-turn.png"
ship2_turned() {
  e2e_screenshot "$E2E_TMP/turned.png"
  [ "$(box_diff "$E2E_TMP/before-turn.png" "$E2E_TMP/turned.png" $((874 - 22)) $((150 - 22)) 45 45)" -gt 20 ]
}
e2e_hold_until "$SHIP2_RIGHT" 5 "ship 2 to turn" ship2_turned
# HelpKey1 held points ship 2 at ship 1, its nearest enemy, frame after frame;
# Fire1 is held until two hits (2 points, 8 pixels each) show on ship 1's bar.
e2e_key_down "$SHIP2_HELP1"
bar_shrunk() {
  e2e_screenshot "$E2E_TMP/lasers.png"
  [ "$(e2e_bar_width "$E2E_TMP/lasers.png" 1 20 20)" -lt $((full - 8)) ]
}
e2e_hold_until "$SHIP2_FIRE1" 20 "ship 2's lasers to shrink ship 1's bar" bar_shrunk
e2e_wait_still "${field[@]}" 10 "ship 2's last shots to reach ship 1"
cp "$E2E_TMP/still.png" "$E2E_TMP/after-lasers.png"
w_lasers=$(e2e_bar_width "$E2E_TMP/after-lasers.png" 1 20 20)
[ "$w_lasers" -lt $((full - 8)) ] || e2e_fail "ship 1's bar did not stay down after the lasers ($w_lasers of $full)"

# --- A rocket: its hit throws sparks and takes 20 points ---------------------
# It flies 5 pixels a frame and reaches ship 1 about 1.8 s after the shot;
# the box around ship 1 is watched from before the shot until the sparks are
# gone, by when the bar, drawn a frame after the hit, shows it. Fire2 is held
# until the rocket shows between the ships, far less than the 200 frames
# before a second one could leave.
"$E2E_TMP/probe" sparks 20 40 20 270 260 "$SPARK_CENTRE" "$SPARK_EDGE" "$E2E_TMP/sparks.ppm" >"$E2E_TMP/sparks.txt" &
probe=$!
E2E_PIDS+=("$probe")
rocket_out() {
  e2e_screenshot "$E2E_TMP/rocket.png"
  [ "$(box_diff "$E2E_TMP/after-lasers.png" "$E2E_TMP/rocket.png" 300 110 550 80)" -gt 20 ]
}
e2e_hold_until "$SHIP2_FIRE2" 5 "ship 2's rocket to leave" rocket_out
wait "$probe" || e2e_fail "the X probe failed watching for sparks"
read -r best looks <"$E2E_TMP/sparks.txt"
e2e_key_up "$SHIP2_HELP1"
e2e_screenshot "$E2E_TMP/after-rocket.png"
[ "$best" -ge 3 ] || e2e_fail "no sparks seen where the rocket hit ship 1 (best $best in $looks looks)"
convert "$E2E_TMP/sparks.ppm" "$E2E_TMP/sparks.png"
e2e_keep "$E2E_TMP/sparks.png" game.png
w_rocket=$(e2e_bar_width "$E2E_TMP/after-rocket.png" 1 20 20)
drop=$((w_lasers - w_rocket))
[ "$drop" -ge 76 ] && [ "$drop" -le 84 ] || e2e_fail "the rocket took $drop pixels (not 80) off ship 1's bar"

# --- Escape ------------------------------------------------------------------
e2e_escape
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "exit code $rc: $(cat "$E2E_TMP/game.err")"
cursor=$(cursor_pixels)
[ "$cursor" -gt 0 ] || e2e_fail "no mouse cursor after the game"

read -r rms < <(sox -t raw -r 44100 -e signed -b 16 -c 2 "$SDL_DISKAUDIOFILE" -n stat 2>&1 |
  awk '/^RMS +amplitude/ {print $3 + 0}')
awk -v r="$rms" 'BEGIN { exit !(r > 0.002) }' || e2e_fail "the captured sound is silent (rms $rms)"

echo "acceptance e2e: installed to $prefix; Fire1 rebound to K; 3 ships at their corners with full bars;" \
  "ship 1's bar $full -> $w_lasers after lasers -> $w_rocket after the rocket; $best whole sparks seen in $looks looks;" \
  "exit code 0, cursor shown ($cursor pixels); sound rms $rms"
