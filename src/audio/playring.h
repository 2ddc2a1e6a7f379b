#pragma once
#include <cstdint>

#include "state/sound_ring.h"

namespace skirmora {

// Plays buffer 1..Size of the ring from its first sample: never loads,
// allocates or waits. Which buffer is the rules' choice (sim/step.h).
void PlayRingBuffer(SoundRing& ring, int32_t buffer);

}  // namespace skirmora
