// Any bytes given to the MIDI check are either accepted with a sane playing
// time, or refused with a PlatformError; no read past the end, no endless
// loop over a lying length. And whatever it accepts, FluidSynth reads without
// an error: the game's music goes through it, and it drops a song it cannot
// read with no more than a line on stderr. (A few of its failures log
// nothing, such as the one over a chunk of another kind before a track; the
// check's tests cover those.)
#include <fluidsynth.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/errors.h"
#include "platform/sound_files.h"

namespace {

std::string fluidError;

void KeepError(int, const char* message, void*) {
  if (fluidError.empty()) fluidError = message;
}

// One synthesizer without a soundfont: reading a song needs none. The player
// runs on the synthesizer's samples, so rendering a block makes it read the
// song at once.
fluid_synth_t* Synth() {
  static fluid_synth_t* synth = [] {
    for (int level : {FLUID_PANIC, FLUID_ERR}) fluid_set_log_function(level, KeepError, nullptr);
    for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_synth_t* made = new_fluid_synth(settings);
    if (made == nullptr) std::abort();
    return made;
  }();
  return synth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const auto info = skirmora::CheckMidiFile(std::span<const uint8_t>(data, size), "fuzz.mid");
    if (!std::isfinite(info.Seconds) || info.Seconds < 0) __builtin_trap();
  } catch (const skirmora::PlatformError&) {
    return 0;
  }
  fluid_synth_t* synth = Synth();
  fluid_player_t* player = new_fluid_player(synth);
  fluidError.clear();
  if (player == nullptr || fluid_player_add_mem(player, data, size) != FLUID_OK ||
      fluid_player_play(player) != FLUID_OK) {
    std::abort();
  }
  int16_t block[2 * 64];
  fluid_synth_write_s16(synth, 64, block, 0, 2, block, 1, 2);
  fluid_player_stop(player);
  delete_fluid_player(player);
  fluid_synth_system_reset(synth);
  if (!fluidError.empty()) {
    std::fprintf(stderr, "the MIDI check accepted a file FluidSynth cannot read: %s\n", fluidError.c_str());
    std::abort();
  }
  return 0;
}
