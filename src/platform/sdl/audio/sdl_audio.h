#pragma once
// DirectSound and DirectMusic on SDL2_mixer: each sound buffer its own mixer
// channel, the music one MIDI piece through FluidSynth.
#include <memory>
#include <string>

#include "platform/sound.h"

namespace skirmora {

// The game's side of SDL_mixer's one audio device: whether it is open, which
// channels the buffers hold, the soundfont. The platform owns one; the sound
// objects it makes keep the record alive, so a buffer that outlives its
// platform still knows that the device is gone. SDL_mixer drives one device
// per process, so only one of these can have it open at a time.
class SdlAudio {
 public:
  SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;
  ~SdlAudio();

  std::unique_ptr<DirectSound> DirectSoundCreate(const std::string& device);
  std::unique_ptr<DirectMusicLoader> DirectMusicLoaderCreate();
  std::unique_ptr<DirectMusicPerformance> DirectMusicPerformanceCreate();

  // Returns once every piece of music being loaded is loaded (and playing,
  // if it was asked to play).
  void WaitForMusic();
  // Throws PlatformError, once, naming the piece and the reason, where music
  // the game asked to play failed to load or start after it asked.
  void ReportMusicFailure();

  // Stops the mixer and closes the audio device, so that a recording audio
  // driver has written everything before the program ends. Waits for music
  // being loaded first. Objects made before refuse to play; new ones open
  // the device again.
  void Shutdown();

  struct Mixer;

 private:
  std::shared_ptr<Mixer> mixer_;
};

// Debian's timgm6mb-soundfont: a small General MIDI set that suits the music.
inline constexpr const char* kStandardSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The soundfont the music plays through: `chosen` (SKIRMORA_SOUNDFONT) when
// set, else `standard`. Throws PlatformError naming the file, and the package
// to install, when it is missing, not a regular file, cannot be read, is not
// a SoundFont 2 file or has presets FluidSynth cannot follow.
std::string FindSoundFont(const char* chosen, const std::string& standard);

}  // namespace skirmora
