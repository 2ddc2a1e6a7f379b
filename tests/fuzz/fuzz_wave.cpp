// Any bytes given to the wave check are either accepted with the samples
// lying inside the file, or refused with a PlatformError; and whatever it
// accepts, SDL_mixer loads and plays, as the game will.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/errors.h"
#include "platform/sound_files.h"

namespace {

// The game's mixer, on the silent driver: the same output format the sounds
// are converted to.
bool OpenMixer() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_AUDIO) != 0 ||
      Mix_OpenAudioDevice(static_cast<int>(skirmora::kSoundPlayRate), AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
    std::fprintf(stderr, "cannot open the mixer: %s\n", SDL_GetError());
    std::abort();
  }
  return true;
}

[[noreturn]] void Disagree(const char* what) {
  std::fprintf(stderr, "the wave check accepted a file SDL_mixer %s: %s\n", what, Mix_GetError());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool open = OpenMixer();
  (void)open;
  try {
    const auto info = skirmora::CheckWaveFile(std::span<const uint8_t>(data, size), "fuzz.wav");
    if (info.DataOffset > size || info.DataBytes > size - info.DataOffset) __builtin_trap();
  } catch (const skirmora::PlatformError&) {
    return 0;
  }
  Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1);
  if (chunk == nullptr) Disagree("cannot load");
  const int channel = Mix_PlayChannel(-1, chunk, 0);
  if (channel < 0) Disagree("cannot play");
  Mix_HaltChannel(channel);
  Mix_FreeChunk(chunk);
  return 0;
}
