// DirectSound and DirectMusic on SDL2_mixer. Every sound buffer owns a mixer
// channel of its own, so all of them can sound at once and a restart cuts
// only that buffer's earlier play; the music is one Mix_Music played by
// FluidSynth through a General MIDI soundfont, loaded on a thread of its own.
#include "platform/sdl/audio/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/data_file.h"
#include "platform/errors.h"
#include "platform/sound_files.h"

namespace skirmora {
namespace {

constexpr int kOutputChannels = 2;
// 1024 frames is 23 ms: short enough that a shot is heard with its frame,
// long enough that the synthesizer keeps up on a busy machine.
constexpr int kChunkFrames = 1024;
// Mixer channels are added in blocks; the game's 90 buffers take three.
constexpr int kChannelBlock = 32;

}  // namespace

// A generation tells buffers made before a shutdown that their channel is
// no longer theirs. Music loads run on threads of their own; the lock guards
// what they share with the game's thread, and a shutdown waits for them.
struct SdlAudio::Mixer {
  bool Open = false;
  uint64_t Generation = 0;
  std::vector<bool> ChannelTaken;
  std::string SoundFont;

  std::mutex MusicLock;
  std::condition_variable MusicSettled;
  int MusicLoading = 0;
  // A load or play that failed after the game asked for the music, on the
  // loading thread where nobody could be told: the next flip tells it.
  std::string MusicFailure;
  std::atomic<bool> MusicFailed{false};
};

namespace {

using Mixer = SdlAudio::Mixer;

std::string SdlError() {
  const char* e = SDL_GetError();
  return e != nullptr && *e != '\0' ? e : "no reason given";
}

// The driver SDL picked, or the one asked for when none could start.
std::string AudioDriverName() {
  const char* current = SDL_GetCurrentAudioDriver();
  if (current != nullptr) return current;
  const char* asked = std::getenv("SDL_AUDIODRIVER");
  return asked != nullptr && *asked != '\0' ? asked : "default";
}

[[noreturn]] void NoDevice(const std::string& device, const std::string& driver, const std::string& reason) {
  throw PlatformError("cannot open the sound device " + (device.empty() ? std::string("(default)") : device) +
                      " with SDL audio driver \"" + driver + "\": " + reason +
                      ". Check the sound setup, or run with SDL_AUDIODRIVER=dummy to play silently");
}

void OpenMixer(Mixer& m, const std::string& device) {
  if (m.Open) return;
  if (Mix_QuerySpec(nullptr, nullptr, nullptr) != 0) {
    throw PlatformError("cannot open the sound device: another part of the program has it open");
  }
  // Before the device opens, so a missing soundfont stops the game before any sound starts.
  const std::string soundFont = FindSoundFont(std::getenv("SKIRMORA_SOUNDFONT"), kStandardSoundFont);
  if (Mix_SetSoundFonts(soundFont.c_str()) == 0) {
    throw PlatformError("the soundfont " + soundFont + " cannot be used: " + SdlError());
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) NoDevice(device, AudioDriverName(), SdlError());
  if (Mix_OpenAudioDevice(static_cast<int>(kSoundPlayRate), AUDIO_S16SYS, kOutputChannels, kChunkFrames,
                          device.empty() ? nullptr : device.c_str(), 0) != 0) {
    const std::string reason = SdlError();
    const std::string driver = AudioDriverName();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    NoDevice(device, driver, reason);
  }
  Mix_AllocateChannels(3 * kChannelBlock);
  m.Open = true;
  m.ChannelTaken.assign(static_cast<size_t>(Mix_AllocateChannels(-1)), false);
  m.SoundFont = soundFont;
}

int TakeChannel(Mixer& m) {
  for (size_t c = 0; c < m.ChannelTaken.size(); ++c) {
    if (!m.ChannelTaken[c]) {
      m.ChannelTaken[c] = true;
      return static_cast<int>(c);
    }
  }
  const int wanted = static_cast<int>(m.ChannelTaken.size()) + kChannelBlock;
  if (Mix_AllocateChannels(wanted) < wanted) throw PlatformError("cannot add sound channels to the mixer");
  const int channel = static_cast<int>(m.ChannelTaken.size());
  m.ChannelTaken.resize(static_cast<size_t>(wanted), false);
  m.ChannelTaken[static_cast<size_t>(channel)] = true;
  return channel;
}

class SdlBuffer final : public DirectSoundBuffer {
 public:
  SdlBuffer(std::shared_ptr<Mixer> mixer, std::shared_ptr<Mix_Chunk> chunk, int channel, std::string path)
      : mixer_(std::move(mixer)),
        chunk_(std::move(chunk)),
        channel_(channel),
        generation_(mixer_->Generation),
        path_(std::move(path)) {}
  SdlBuffer(const SdlBuffer&) = delete;
  SdlBuffer& operator=(const SdlBuffer&) = delete;
  ~SdlBuffer() override {
    if (Current()) {
      Mix_HaltChannel(channel_);
      mixer_->ChannelTaken[static_cast<size_t>(channel_)] = false;
    }
  }

  // DirectSound moves the play cursor at once, also while the buffer sounds.
  void SetCurrentPosition(int32_t position) override {
    if (position != 0) throw PlatformError(path_ + ": SetCurrentPosition: only the start (0) is offered");
    CheckDevice();
    if (Mix_Playing(channel_) != 0) Start();
  }

  // A buffer that is already sounding carries on where it is.
  void Play(int32_t flags) override {
    CheckDevice();
    looping_ = (flags & kLooping) != 0;
    if (Mix_Playing(channel_) == 0) Start();
  }

 private:
  static constexpr int32_t kLooping = 1;

  bool Current() const { return mixer_->Open && mixer_->Generation == generation_; }
  void CheckDevice() const {
    if (!Current()) throw PlatformError(path_ + ": the sound device has been closed");
  }
  void Start() {
    if (Mix_PlayChannel(channel_, chunk_.get(), looping_ ? -1 : 0) < 0) {
      throw PlatformError(path_ + ": cannot play the sound: " + SdlError());
    }
  }

  std::shared_ptr<Mixer> mixer_;
  std::shared_ptr<Mix_Chunk> chunk_;  // shared by every buffer of the same file
  int channel_;
  uint64_t generation_;
  std::string path_;
  bool looping_ = false;
};

class SdlSound final : public DirectSound {
 public:
  explicit SdlSound(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}
  void SetCooperativeLevel(WindowHandle, int32_t) override {}
  // The mixer's output is stereo whatever the speakers are said to be.
  void SetSpeakerConfig(int32_t) override {}

  std::unique_ptr<DirectSoundBuffer> CreateSoundBufferFromFile(const std::string& path, const DSBufferDesc&,
                                                               WaveFormat& format) override {
    if (!mixer_->Open) throw PlatformError(path + ": the sound device has been closed");
    // Each buffer plays on a channel of its own, so the copies of one sound
    // can share one decoded picture of the file: the set-up reads and
    // decodes each of its wave files once instead of up to twenty times.
    Decoded& decoded = decoded_[path];
    if (!decoded.Chunk) {
      std::vector<uint8_t> bytes = ReadDataFile(path, "sound file", kMaxSoundFileBytes);
      const WaveFormat checked = CheckWaveFile(bytes, path).Format;
      Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
      if (chunk == nullptr) throw PlatformError(path + ": cannot load the sound: " + SdlError());
      decoded.Chunk = std::shared_ptr<Mix_Chunk>(chunk, Mix_FreeChunk);
      decoded.Format = checked;
    }
    format = decoded.Format;
    return std::make_unique<SdlBuffer>(mixer_, decoded.Chunk, TakeChannel(*mixer_), path);
  }

 private:
  struct Decoded {
    std::shared_ptr<Mix_Chunk> Chunk;
    WaveFormat Format;
  };
  std::shared_ptr<Mixer> mixer_;
  std::map<std::string, Decoded> decoded_;
};

// FluidSynth takes 25 to 40 ms to read the soundfont for a piece, the
// longest step of the set-up, so the piece loads on a thread of its own
// while the game starts. Asked to play before it is ready, it starts
// playing on that thread the moment it is. The file itself was read and
// checked before, so a file's faults are still named by LoadSegment.
class SdlSegment final : public DirectMusicSegment {
 public:
  SdlSegment(std::shared_ptr<Mixer> mixer, std::vector<uint8_t> bytes, std::string path)
      : mixer_(std::move(mixer)), bytes_(std::move(bytes)), path_(std::move(path)) {
    {
      std::lock_guard lock(mixer_->MusicLock);
      ++mixer_->MusicLoading;
    }
    try {
      loader_ = std::thread([this] {
        Load();
        // SDL frees what it keeps for a thread (its error text) only for threads it made itself.
        SDL_TLSCleanup();
      });
    } catch (const std::system_error&) {
      Load();
    }
  }
  SdlSegment(const SdlSegment&) = delete;
  SdlSegment& operator=(const SdlSegment&) = delete;
  ~SdlSegment() override {
    if (loader_.joinable()) loader_.join();
    Mix_FreeMusic(music_);
  }

  // The file was checked as a standard MIDI file when it was loaded.
  void SetStandardMidiFile() override {}

  void SetRepeats(int32_t repeats) override {
    if (repeats < -1) throw PlatformError(path_ + ": SetRepeats: " + std::to_string(repeats) + " repeats");
    repeats_ = repeats;
  }

  void Play() {
    if (!mixer_->Open) throw PlatformError(path_ + ": the sound device has been closed");
    // Mix_PlayMusic counts plays, not repeats; -1 repeats forever.
    const int plays = repeats_ == -1 ? -1 : (repeats_ == INT_MAX ? INT_MAX : repeats_ + 1);
    std::lock_guard lock(mixer_->MusicLock);
    if (loading_) {
      playsWhenLoaded_ = plays;
      return;
    }
    if (music_ == nullptr) throw PlatformError(loadFailure_.empty() ? path_ + ": cannot load the music" : loadFailure_);
    if (Mix_PlayMusic(music_, plays) != 0) throw PlatformError(CannotPlay());
  }

 private:
  // On the loading thread; the bytes stay in memory with the music,
  // whichever way the player reads them.
  void Load() {
    // SDL_mixer's music decoders keep state of the whole process as they
    // open a piece: two loads at once crash it.
    static std::mutex oneLoadAtATime;
    std::unique_lock loading(oneLoadAtATime);
    Mix_Music* music =
        Mix_LoadMUSType_RW(SDL_RWFromConstMem(bytes_.data(), static_cast<int>(bytes_.size())), MUS_MID, 1);
    loading.unlock();
    std::lock_guard lock(mixer_->MusicLock);
    music_ = music;
    loading_ = false;
    // Nothing may escape this thread, nor leave the count of loads behind,
    // or a shutdown would wait for ever.
    try {
      if (music_ == nullptr) {
        loadFailure_ = path_ + ": cannot load the music with the soundfont " + mixer_->SoundFont + ": " + SdlError();
      }
      if (playsWhenLoaded_) {
        std::string late = loadFailure_;
        // A shutdown waits for this load, so the device is still the one
        // the game asked to play on.
        if (music_ != nullptr && Mix_PlayMusic(music_, *playsWhenLoaded_) != 0) late = CannotPlay();
        if (!late.empty()) {
          mixer_->MusicFailure = std::move(late);
          mixer_->MusicFailed = true;
        }
      }
    } catch (const std::exception&) {
      // Out of memory for a message: the piece stays silent.
    }
    --mixer_->MusicLoading;
    mixer_->MusicSettled.notify_all();
  }

  std::string CannotPlay() const { return path_ + ": cannot play the music: " + SdlError(); }

  std::shared_ptr<Mixer> mixer_;
  std::vector<uint8_t> bytes_;
  std::string path_;
  int32_t repeats_ = 0;
  // Guarded by the mixer's music lock while the loader runs.
  bool loading_ = true;
  Mix_Music* music_ = nullptr;
  std::string loadFailure_;
  std::optional<int> playsWhenLoaded_;
  std::thread loader_;
};

class SdlLoader final : public DirectMusicLoader {
 public:
  explicit SdlLoader(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}
  void SetSearchDirectory(const std::string& folder) override {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) throw PlatformError(folder + ": the music folder does not exist");
    folder_ = folder;
  }

  std::unique_ptr<DirectMusicSegment> LoadSegment(const std::string& fileName) override {
    const std::string path = std::filesystem::path(fileName).is_absolute() ? fileName : folder_ + fileName;
    std::vector<uint8_t> bytes = ReadDataFile(path, "music file", kMaxMusicFileBytes);
    CheckMidiFile(bytes, path);
    OpenMixer(*mixer_, "");
    return std::make_unique<SdlSegment>(mixer_, std::move(bytes), path);
  }

 private:
  std::shared_ptr<Mixer> mixer_;
  std::string folder_;
};

class SdlPerformance final : public DirectMusicPerformance {
 public:
  explicit SdlPerformance(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}
  // The music shares the one mixer device with the effects.
  void Init(DirectSound*, WindowHandle) override {
    OpenMixer(*mixer_, "");
    initialised_ = true;
  }
  void SetPort(int32_t port, int32_t channelGroups) override {
    if (port != -1) throw PlatformError("SetPort: only the default port (-1) is offered");
    if (channelGroups < 1) throw PlatformError("SetPort: at least one channel group is needed");
  }
  // FluidSynth takes every instrument from the soundfont by itself.
  void SetMasterAutoDownload(bool) override {}
  DirectMusicSegmentState PlaySegment(DirectMusicSegment& segment, int32_t, int32_t) override {
    if (!initialised_) throw PlatformError("PlaySegment: the performance has not been initialised");
    auto* own = dynamic_cast<SdlSegment*>(&segment);
    if (own == nullptr) throw PlatformError("PlaySegment: the segment was not loaded by this platform");
    own->Play();
    return DirectMusicSegmentState{++plays_};
  }

 private:
  std::shared_ptr<Mixer> mixer_;
  bool initialised_ = false;
  int32_t plays_ = 0;
};

// The largest presets a font can hold: every number in them is 16 bits, so
// even a font of 65536 presets, instruments and samples needs under 16 MB.
constexpr uint32_t kMaxSoundFontPresetBytes = 64u << 20;

// `n` bytes at `at`, all of them, or false.
bool ReadAt(int fd, uint64_t at, void* into, std::size_t n) {
  auto* to = static_cast<uint8_t*>(into);
  while (n > 0) {
    const ssize_t got = ::pread(fd, to, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got, at += static_cast<uint64_t>(got), n -= static_cast<std::size_t>(got);
  }
  return true;
}

// FluidSynth reads the font only when the music starts, and drops one it
// cannot follow with a dozen lines of its own on stderr and no music at all;
// so it is checked here as FluidSynth reads it: a RIFF "sfbk" form exactly as
// long as the file (FluidSynth insists), holding the lists INFO, sdta and
// pdta in that order, and in pdta presets it can follow. The samples, which
// run to tens of megabytes, are not read: only the chunk headers and the
// presets. `damaged` tells presets that cannot be followed from a file that
// is no soundfont at all.
std::string SoundFontProblem(int fd, uint64_t size, bool& damaged) {
  uint8_t h[12];
  const auto headerAt = [&](uint64_t at) { return ReadAt(fd, at, h, sizeof h); };
  const auto le32 = [&](int at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | h[at + i];
    return v;
  };
  damaged = false;
  if (size < 12 || !headerAt(0) || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "sfbk", 4) != 0) {
    return "no RIFF \"sfbk\" form";
  }
  if (le32(4) != size - 8) {
    return "its RIFF size of " + std::to_string(le32(4)) + " bytes does not match the file's " +
           std::to_string(size - 8);
  }
  uint64_t at = 12;
  uint32_t length = 0;
  for (const char* list : {"INFO", "sdta", "pdta"}) {
    if (size - at < 12 || !headerAt(at) || std::memcmp(h, "LIST", 4) != 0 || std::memcmp(h + 8, list, 4) != 0) {
      return "no \"" + std::string(list) + "\" list at byte " + std::to_string(at);
    }
    length = le32(4);
    if (length < 4 || length > size - at - 8) {
      return "its \"" + std::string(list) + "\" list needs " + std::to_string(length) + " bytes, the file holds " +
             std::to_string(size - at - 8);
    }
    at += 8 + length;
  }
  damaged = true;
  if (length > kMaxSoundFontPresetBytes) {
    return "they take " + std::to_string(length) + " bytes, more than any soundfont's";
  }
  std::vector<uint8_t> presets(length - 4);
  if (!ReadAt(fd, at - length + 4, presets.data(), presets.size())) return "they cannot be read";
  return SoundFontPresetsProblem(presets);
}

}  // namespace

std::string FindSoundFont(const char* chosen, const std::string& standard) {
  const bool overridden = chosen != nullptr && *chosen != '\0';
  const std::string path = overridden ? chosen : standard;
  const std::string remedy = overridden ? "name a General MIDI soundfont (.sf2) in SKIRMORA_SOUNDFONT"
                                        : "reinstall Debian's timgm6mb-soundfont package, or name another .sf2 file "
                                          "in SKIRMORA_SOUNDFONT";
  const std::string named =
      overridden ? "the soundfont " + path + " named by SKIRMORA_SOUNDFONT" : "the General MIDI soundfont " + path;
  // O_NONBLOCK so that a named pipe is refused at once, not waited on.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.Get() < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    if (overridden) throw PlatformError(named + " is missing: the music needs a General MIDI soundfont (.sf2)");
    throw PlatformError(named +
                        " for the music is missing: install Debian's timgm6mb-soundfont package "
                        "(apt-get install timgm6mb-soundfont), or name another .sf2 file in SKIRMORA_SOUNDFONT");
  }
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
    throw PlatformError(named + " cannot be read (" + std::strerror(errno) + "): " + remedy);
  }
  if (!S_ISREG(st.st_mode)) {
    throw PlatformError(named + " is not a regular file (" + KindOfFile(st.st_mode) + "): " + remedy);
  }
  bool damaged = false;
  const std::string problem = SoundFontProblem(fd.Get(), static_cast<uint64_t>(st.st_size), damaged);
  if (!problem.empty()) {
    throw PlatformError("the soundfont " + path +
                        (damaged ? " has damaged presets (" : " is not a SoundFont 2 file (") + problem +
                        "): " + remedy);
  }
  return path;
}

SdlAudio::SdlAudio() : mixer_(std::make_shared<Mixer>()) {}

SdlAudio::~SdlAudio() { Shutdown(); }

std::unique_ptr<DirectSound> SdlAudio::DirectSoundCreate(const std::string& device) {
  OpenMixer(*mixer_, device);
  return std::make_unique<SdlSound>(mixer_);
}
std::unique_ptr<DirectMusicLoader> SdlAudio::DirectMusicLoaderCreate() { return std::make_unique<SdlLoader>(mixer_); }
std::unique_ptr<DirectMusicPerformance> SdlAudio::DirectMusicPerformanceCreate() {
  return std::make_unique<SdlPerformance>(mixer_);
}

void SdlAudio::WaitForMusic() {
  std::unique_lock lock(mixer_->MusicLock);
  mixer_->MusicSettled.wait(lock, [this] { return mixer_->MusicLoading == 0; });
}

void SdlAudio::ReportMusicFailure() {
  if (!mixer_->MusicFailed.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(mixer_->MusicLock);
  mixer_->MusicFailed = false;
  throw PlatformError(std::exchange(mixer_->MusicFailure, ""));
}

void SdlAudio::Shutdown() {
  // No load may still be using the device, or start the music on it after.
  WaitForMusic();
  Mixer& m = *mixer_;
  if (!m.Open) return;
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  // Closing joins the mixing thread, so a recording driver has written its last block.
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  m.Open = false;
  m.ChannelTaken.clear();
  ++m.Generation;
}

}  // namespace skirmora
