/*
 * Rewinds and starts one ring buffer.
 */
#include "audio/playring.h"

namespace skirmora {

void PlayRingBuffer(SoundRing& ring, int32_t buffer) {
  DirectSoundBuffer& played = *ring.Buffers[buffer];
  // Play alone continues from the current position.
  played.SetCurrentPosition(0);
  played.Play(DSBPLAY_DEFAULT);
}

}  // namespace skirmora
