#pragma once
// DirectSound and DirectMusic on SDL2_mixer: each sound buffer its own mixer
// channel, the music one MIDI piece through FluidSynth.
#include <memory>
#include <string>

#include "platform/sound.h"

namespace skirmora {

std::unique_ptr<DirectSound> CreateSdlDirectSound(const std::string& device);
std::unique_ptr<DirectMusicLoader> CreateSdlMusicLoader();
std::unique_ptr<DirectMusicPerformance> CreateSdlMusicPerformance();

// Debian's timgm6mb-soundfont: a small General MIDI set that suits the music.
inline constexpr const char* kStandardSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The soundfont the music plays through: `chosen` (SKIRMORA_SOUNDFONT) when
// set, else `standard`. Throws PlatformError naming the file, and the package
// to install, when it is missing.
std::string FindSoundFont(const char* chosen, const std::string& standard);

}  // namespace skirmora

namespace skirmora {

// Stops the mixer and closes the audio device, so that a recording audio
// driver has written everything before the program ends.
void ShutdownSdlAudio();

}  // namespace skirmora
