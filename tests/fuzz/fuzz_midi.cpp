// Any bytes given to the MIDI check are either accepted with a sane playing
// time, or refused with a PlatformError; no read past the end, no endless
// loop over a lying length.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/errors.h"
#include "platform/sound_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const auto info = skirmora::CheckMidiFile(std::span<const uint8_t>(data, size), "fuzz.mid");
    if (!std::isfinite(info.Seconds) || info.Seconds < 0) __builtin_trap();
  } catch (const skirmora::PlatformError&) {
  }
  return 0;
}
