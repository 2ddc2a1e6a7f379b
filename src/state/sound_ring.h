#pragma once
// A ring of sound buffers all loaded from one wave file: each play takes the
// next buffer, so up to N copies of the sound can be heard at once. Which
// buffer is next is the rules' business (WorldState::RingPositions).
#include <cstdint>
#include <memory>

#include "platform/sound.h"
#include "state/one_based.h"

namespace skirmora {

inline constexpr int32_t kMaxRingBuffers = 20;

struct SoundRing {
  explicit SoundRing(int32_t size) : Size(size) {}
  int32_t Size;
  OneBased<std::unique_ptr<DirectSoundBuffer>, kMaxRingBuffers> Buffers;
};

}  // namespace skirmora
