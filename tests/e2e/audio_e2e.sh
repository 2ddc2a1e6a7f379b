#!/usr/bin/env bash
# The real game's mixed sound, captured by SDL's disk audio driver: the music
# plays while the game runs, and a laser shot (ship 2's Fire1, Space) is
# heard: the laser's own sound turns up in the capture, over the music.
export SDL_AUDIODRIVER=disk
source "$(dirname "$0")/lib.sh"
export SDL_DISKAUDIOFILE="$E2E_TMP/audio.raw"
for tool in sox cc; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is needed by this test"
done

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

# Where a sound plays in the capture: the mixer adds each effect at full
# volume, so there the capture is the music plus the sound's own samples,
# which match it far better than any music does. Louder alone proves
# little: the music itself grows louder and softer.
cat >"$E2E_TMP/heard.c" <<'EOF'
// heard SOUND.wav CAPTURE.raw FROM: matches the sound (16-bit mono PCM at
// 44.1 kHz) against the left channel of the capture (44.1 kHz 16-bit
// stereo) at every frame from FROM on that leaves room for all of it, and
// prints "best frame next": the best normalised correlation, where, and the
// first frame not tried yet.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char* readAll(const char* path, long* bytes) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  fseek(f, 0, SEEK_END);
  *bytes = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* b = malloc(*bytes > 0 ? (size_t)*bytes : 1);
  *bytes = (long)fread(b, 1, (size_t)*bytes, f);
  fclose(f);
  return b;
}
static int u16(const unsigned char* p) { return p[0] | p[1] << 8; }
static long u32(const unsigned char* p) { return (long)u16(p) | (long)u16(p + 2) << 16; }

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  long wb = 0, cb = 0;
  unsigned char* wav = readAll(argv[1], &wb);
  unsigned char* cap = readAll(argv[2], &cb);
  if (wav == NULL || cap == NULL) return 3;
  if (wb < 44 || memcmp(wav, "RIFF", 4) || memcmp(wav + 8, "WAVEfmt ", 8) || u16(wav + 20) != 1 ||
      u16(wav + 22) != 1 || u32(wav + 24) != 44100 || u16(wav + 34) != 16 || memcmp(wav + 36, "data", 4)) {
    fprintf(stderr, "%s: not 16-bit mono PCM at 44.1 kHz\n", argv[1]);
    return 4;
  }
  const long n = (wb - 44) / 2, frames = cb / 4;
  const short* sound = (const short*)(wav + 44);
  const short* left = (const short*)cap;
  double ss = 0;
  for (long i = 0; i < n; ++i) ss += (double)sound[i] * sound[i];
  double best = 0;
  long at = -1, o = atol(argv[3]);
  if (o < 0) o = 0;
  for (; o + n <= frames; ++o) {
    double xs = 0, xx = 0;
    for (long i = 0; i < n; ++i) {
      const double x = left[2 * (o + i)];
      xs += x * sound[i];
      xx += x * x;
    }
    const double c = xx > 0 && ss > 0 ? xs / sqrt(xx * ss) : 0;
    if (c > best) {
      best = c;
      at = o;
    }
  }
  printf("%.3f %ld %ld\n", best, at, o);
  return 0;
}
EOF
cc -O2 -o "$E2E_TMP/heard" "$E2E_TMP/heard.c" -lm 2>"$E2E_TMP/cc.log" ||
  e2e_fail "cannot build the sound matcher: $(cat "$E2E_TMP/cc.log")"
LASER="$(e2e_data)/Sounds/Laser.wav"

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
e2e_no_key_repeat
e2e_launch
e2e_enter_game
e2e_wait_for 20 "music in the captured sound" music_heard
# A second more, so the second before the shot is all music.
e2e_wait_for 10 "a second of music" captured_at_least $((MUSIC_SEEN + RATE))

# A second of music alone, and how well it matches the laser's sound; then
# Fire1 held until the capture matches it well from some frame on: a shot
# (one every 10 frames while the key is down).
before_end=$(captured_frames)
read -r music_rms music_peak < <(levels $((before_end - RATE)) "$RATE")
read -r music_match _ _ < <("$E2E_TMP/heard" "$LASER" "$SDL_DISKAUDIOFILE" $((before_end - RATE)))
tried=$before_end
shot_heard() {
  local best at
  read -r best at tried < <("$E2E_TMP/heard" "$LASER" "$SDL_DISKAUDIOFILE" "$tried")
  awk -v b="$best" 'BEGIN { exit !(b > 0.4) }' || return 1
  shot_match=$best shot_at=$at
}
e2e_hold_until "$SPACE" 10 "the laser's sound in the capture" shot_heard

e2e_escape
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "exit code $rc: $(cat "$E2E_TMP/game.err")"
total=$(captured_frames)

echo "music alone: rms $music_rms peak $music_peak, matching the laser's sound $music_match at best;" \
  "the shot matches it $shot_match, $(((shot_at - before_end) * 1000 / RATE)) ms after the key went down;" \
  "captured $(awk -v f="$total" -v r="$RATE" 'BEGIN { printf "%.1f", f / r }') s"
awk -v r="$music_rms" 'BEGIN { exit !(r > 0.002) }' || e2e_fail "the music is silent (rms $music_rms)"
awk -v m="$music_match" 'BEGIN { exit !(m < 0.25) }' ||
  e2e_fail "the music alone matches the laser's sound ($music_match): a match would prove no shot"
echo "audio e2e: music heard, the laser shot heard over it"
