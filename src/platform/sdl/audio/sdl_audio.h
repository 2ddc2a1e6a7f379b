#pragma once
// DirectSound and DirectMusic on SDL2_mixer: each sound buffer its own mixer
// channel, the music one MIDI piece through FluidSynth.
#include <memory>

#include "platform/sound.h"

namespace skirmora {

std::unique_ptr<DirectSound> CreateSdlDirectSound(const std::string& device);
std::unique_ptr<DirectMusicLoader> CreateSdlMusicLoader();
std::unique_ptr<DirectMusicPerformance> CreateSdlMusicPerformance();

}  // namespace skirmora

namespace skirmora {

// Stops the mixer and closes the audio device, so that a recording audio
// driver has written everything before the program ends.
void ShutdownSdlAudio();

}  // namespace skirmora
