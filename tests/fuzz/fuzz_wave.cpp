// Any bytes given to the wave check are either accepted with the samples
// lying inside the file, or refused with a PlatformError.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/errors.h"
#include "platform/sound_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const auto info = skirmora::CheckWaveFile(std::span<const uint8_t>(data, size), "fuzz.wav");
    if (info.DataOffset > size || info.DataBytes > size - info.DataOffset) __builtin_trap();
  } catch (const skirmora::PlatformError&) {
  }
  return 0;
}
