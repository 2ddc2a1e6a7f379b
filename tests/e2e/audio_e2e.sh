#!/usr/bin/env bash
# The real game's mixed sound, captured by SDL's disk audio driver: the music
# plays while the game runs, and a laser shot (ship 2's Fire1, Space) is
# louder than the music alone just before it.
export SDL_AUDIODRIVER=disk
source "$(dirname "$0")/lib.sh"
export SDL_DISKAUDIOFILE="$E2E_TMP/audio.raw"
command -v sox >/dev/null || e2e_fail "sox is needed to measure the sound (apt-get install sox)"

# The game writes 44.1 kHz stereo 16-bit frames in real time: 4 bytes a frame.
readonly FRAME_BYTES=4 RATE=44100
SPACE=65  # raw X key code

captured_frames() { echo $(( $(stat -c %s "$SDL_DISKAUDIOFILE" 2>/dev/null || echo 0) / FRAME_BYTES )); }

# "rms peak" (0..1) of `count` frames of the capture from frame `first`.
levels() {
  sox -t raw -r "$RATE" -e signed -b 16 -c 2 "$SDL_DISKAUDIOFILE" -n trim "${1}s" "${2}s" stat 2>&1 |
    awk '/^RMS +amplitude/ { r = $3 } /^Maximum amplitude/ { p = $3 } /^Minimum amplitude/ { m = -$3 }
         END { if (m > p) p = m; print r + 0, p + 0 }'
}

# The music starts at the end of the set-up: the last half second of the
# capture is no longer silent. MUSIC_SEEN is the capture's length then.
music_heard() {
  MUSIC_SEEN=$(captured_frames)
  [ "$MUSIC_SEEN" -gt $((RATE / 2)) ] || return 1
  local rms
  read -r rms _ < <(levels $((MUSIC_SEEN - RATE / 2)) $((RATE / 2)))
  awk -v r="$rms" 'BEGIN { exit !(r > 0.002) }'
}
# The game writes the sound as it plays, so the capture grows with the game.
captured_at_least() { [ "$(captured_frames)" -ge "$1" ]; }

e2e_start_xvfb
e2e_launch
e2e_enter_game
e2e_wait_for 20 "music in the captured sound" music_heard
# A second more, so the second before the shot is all music.
e2e_wait_for 10 "a second of music" captured_at_least $((MUSIC_SEEN + RATE))

# One second of music alone, then a short press of Fire1: one or two shots.
before_end=$(captured_frames)
read -r music_rms music_peak < <(levels $((before_end - RATE)) "$RATE")
e2e_key_down "$SPACE"
sleep 0.15
e2e_key_up "$SPACE"
e2e_wait_for 10 "the sound after the shot" captured_at_least $((before_end + RATE * 6 / 10))
read -r shot_rms shot_peak < <(levels "$before_end" $((RATE * 6 / 10)))

e2e_key_hold 9 0.3  # Escape
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "exit code $rc: $(cat "$E2E_TMP/game.err")"
total=$(captured_frames)

echo "music alone: rms $music_rms peak $music_peak; with the laser shot: rms $shot_rms peak $shot_peak;" \
  "captured $(awk -v f="$total" -v r="$RATE" 'BEGIN { printf "%.1f", f / r }') s"
awk -v r="$music_rms" 'BEGIN { exit !(r > 0.002) }' || e2e_fail "the music is silent (rms $music_rms)"
awk -v a="$shot_rms" -v b="$music_rms" -v p="$shot_peak" -v q="$music_peak" \
  'BEGIN { exit !(a > 1.3 * b && p > q) }' ||
  e2e_fail "the laser shot is not louder than the music before it"
echo "audio e2e: music heard, laser shot louder than the music"
