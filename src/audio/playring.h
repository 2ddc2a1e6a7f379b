#pragma once
#include "state/sound_ring.h"

namespace skirmora {

// Plays the ring's next buffer from its first sample: never loads, allocates or waits.
void PlayRing(SoundRing& ring);

}  // namespace skirmora
