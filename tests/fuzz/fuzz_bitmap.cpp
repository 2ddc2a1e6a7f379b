// Any bytes handed to the bitmap decoder end in a surface of the requested
// size or a PlatformError, never in a crash, a read out of bounds or a huge
// allocation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/bitmap.h"
#include "platform/errors.h"

namespace {

// The sizes the game asks for, so scaling up and down is exercised too.
constexpr int32_t kSizes[][2] = {{32, 32}, {7, 40}, {11, 40}, {400, 15}, {3, 3}, {128, 128}, {1, 1}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file's length picks the size asked for, so every input is a plain
  // bitmap file and the seeds are real ones.
  const auto& wh = kSizes[size % std::size(kSizes)];
  try {
    auto surface = skirmora::DecodeBitmap(std::span<const uint8_t>(data, size), "fuzz.bmp", wh[0], wh[1]);
    if (surface->Width() != wh[0] || surface->Height() != wh[1]) __builtin_trap();
  } catch (const skirmora::PlatformError&) {
  }
  return 0;
}
