// Silent stand-ins until the mixer lands.
#include "platform/sdl/audio/sdl_audio.h"

namespace skirmora {
namespace {
struct SilentBuffer final : DirectSoundBuffer {
  void SetCurrentPosition(int32_t) override {}
  void Play(int32_t) override {}
};
struct SilentSound final : DirectSound {
  void SetCooperativeLevel(WindowHandle, int32_t) override {}
  void SetSpeakerConfig(int32_t) override {}
  std::unique_ptr<DirectSoundBuffer> CreateSoundBufferFromFile(const std::string&, const DSBufferDesc&,
                                                               WaveFormat&) override {
    return std::make_unique<SilentBuffer>();
  }
};
struct SilentSegment final : DirectMusicSegment {
  void SetStandardMidiFile() override {}
  void SetRepeats(int32_t) override {}
};
struct SilentLoader final : DirectMusicLoader {
  void SetSearchDirectory(const std::string&) override {}
  std::unique_ptr<DirectMusicSegment> LoadSegment(const std::string&) override {
    return std::make_unique<SilentSegment>();
  }
};
struct SilentPerformance final : DirectMusicPerformance {
  void Init(DirectSound*, WindowHandle) override {}
  void SetPort(int32_t, int32_t) override {}
  void SetMasterAutoDownload(bool) override {}
  DirectMusicSegmentState PlaySegment(DirectMusicSegment&, int32_t, int32_t) override { return {}; }
};
}  // namespace

std::unique_ptr<DirectSound> CreateSdlDirectSound(const std::string&) { return std::make_unique<SilentSound>(); }
std::unique_ptr<DirectMusicLoader> CreateSdlMusicLoader() { return std::make_unique<SilentLoader>(); }
std::unique_ptr<DirectMusicPerformance> CreateSdlMusicPerformance() { return std::make_unique<SilentPerformance>(); }

}  // namespace skirmora

namespace skirmora {
void ShutdownSdlAudio() {}
}  // namespace skirmora
