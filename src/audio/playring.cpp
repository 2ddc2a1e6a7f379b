/*
 * Steps through slots 1 to Size in turn, restarting a buffer that still sounds.
 */
#include "audio/playring.h"

namespace skirmora {

void PlayRing(SoundRing& ring) {
  ring.Position += 1;
  if (ring.Position > ring.Size) ring.Position = 1;
  DirectSoundBuffer& buffer = *ring.Buffers[ring.Position];
  buffer.SetCurrentPosition(0);
  buffer.Play(DSBPLAY_DEFAULT);
}

}  // namespace skirmora
