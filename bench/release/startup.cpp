// Start-up: the time from START to the first flipped frame with the real Data
// folder, broken down into InitDX's parts. The real InitDX runs on the
// headless platform with real picture files; a thin timing layer between the
// game and the platform stamps the calls that mark where one part ends and
// the next begins. Goal: at most 200 ms on 2 cores (run under taskset -c 0,1).
//
//   bench_startup [--runs N] [--sdl-audio] [program-folder]
//
// --sdl-audio loads the sounds and the music through the real SDL2_mixer
// layer (set SDL_AUDIODRIVER=dummy where there is no sound card) instead of
// only checking that the files are there. That layer loads the music on a
// thread of its own while the game starts; the last row says when it plays.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/audio/sdl_audio.h"
#include "setup/headless_game.h"
#include "setup/launch.h"
#include "sim/frame.h"
#include "state/game.h"

#ifndef SKIRMORA_RUNTIME_DIR
#define SKIRMORA_RUNTIME_DIR "."
#endif

namespace {

using namespace skirmora;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Page faults of the whole process so far, every thread's.
long Faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

// What one start-up run saw.
struct Marks {
  Clock::time_point Start, FirstPicture, FirstTurned, FirstPictureAfterTurns, BackgroundMade, LastTile, SoundStart,
      InitDXEnd, FirstFlip, MusicReady;
  // Page faults at the start and the end of the turns and of the colour keys.
  long FaultsTurnsStart = 0, FaultsTurnsEnd = 0, FaultsKeysStart = 0, FaultsKeysEnd = 0, FaultsStart = 0, FaultsEnd = 0;
  Clock::duration PictureLoads{}, SoundLoads{}, MusicLoad{};
  int SoundFiles = 0, PictureFiles = 0;
  bool SawSound = false;
};

// Sees the tiling of the background.
struct TileWatch final : BlitObserver {
  Marks* M = nullptr;
  void OnBltFast(int32_t, int32_t, const Surface&, const Rect&) override {}
  void OnBlt(const Rect&, const Surface&, const Rect&) override {
    M->LastTile = Clock::now();
    M->FaultsKeysStart = Faults();
  }
};

class TimedDraw final : public DirectDraw {
 public:
  TimedDraw(std::unique_ptr<DirectDraw> inner, Marks& m, TileWatch& tiles)
      : inner_(std::move(inner)), m_(m), tiles_(tiles) {}
  void SetCooperativeLevel(WindowHandle w, int32_t flags) override { inner_->SetCooperativeLevel(w, flags); }
  void SetDisplayMode(int32_t w, int32_t h, int32_t bpp, int32_t hz, int32_t flags) override {
    inner_->SetDisplayMode(w, h, bpp, hz, flags);
  }
  void RestoreDisplayMode() override { inner_->RestoreDisplayMode(); }
  std::unique_ptr<Surface> CreateSurface(const SurfaceDesc& desc) override {
    const auto now = Clock::now();
    auto s = inner_->CreateSurface(desc);
    if ((desc.Caps & DDSCAPS_PRIMARYSURFACE) == 0 && desc.Width == 1024 && desc.Height == 768) {
      m_.BackgroundMade = now;
      m_.LastTile = now;
      s->SetBlitObserver(&tiles_);
      background_ = s.get();
    }
    return s;
  }
  std::unique_ptr<Surface> CreateSurfaceFromFile(const std::string& path, const SurfaceDesc& desc) override {
    const auto t0 = Clock::now();
    if (m_.FirstPicture == Clock::time_point{}) m_.FirstPicture = t0;
    if (m_.FirstTurned != Clock::time_point{} && m_.FirstPictureAfterTurns == Clock::time_point{}) {
      m_.FirstPictureAfterTurns = t0;
      m_.FaultsTurnsEnd = Faults();
    }
    auto s = inner_->CreateSurfaceFromFile(path, desc);
    const auto t1 = Clock::now();
    m_.PictureLoads += t1 - t0;
    // The last picture before the turns.
    if (path.ends_with("/ShipLiveAll.bmp")) {
      m_.FirstTurned = t1;
      m_.FaultsTurnsStart = Faults();
    }
    ++m_.PictureFiles;
    return s;
  }
  void StopWatching() {
    if (background_ != nullptr) background_->SetBlitObserver(nullptr);
  }

 private:
  std::unique_ptr<DirectDraw> inner_;
  Marks& m_;
  TileWatch& tiles_;
  Surface* background_ = nullptr;
};

class TimedSound final : public DirectSound {
 public:
  TimedSound(std::unique_ptr<DirectSound> inner, Marks& m, TimedDraw*& draw)
      : inner_(std::move(inner)), m_(m), draw_(draw) {}
  void SetCooperativeLevel(WindowHandle w, int32_t level) override { inner_->SetCooperativeLevel(w, level); }
  void SetSpeakerConfig(int32_t config) override {
    // InitSound's first call: the colour keys are done.
    m_.SoundStart = Clock::now();
    m_.FaultsKeysEnd = Faults();
    m_.SawSound = true;
    if (draw_ != nullptr) draw_->StopWatching();
    inner_->SetSpeakerConfig(config);
  }
  std::unique_ptr<DirectSoundBuffer> CreateSoundBufferFromFile(const std::string& path, const DSBufferDesc& desc,
                                                               WaveFormat& format) override {
    const auto t0 = Clock::now();
    auto b = inner_->CreateSoundBufferFromFile(path, desc, format);
    m_.SoundLoads += Clock::now() - t0;
    ++m_.SoundFiles;
    return b;
  }
  DirectSound* Inner() { return inner_.get(); }

 private:
  std::unique_ptr<DirectSound> inner_;
  Marks& m_;
  TimedDraw*& draw_;
};

class TimedLoader final : public DirectMusicLoader {
 public:
  TimedLoader(std::unique_ptr<DirectMusicLoader> inner, Marks& m) : inner_(std::move(inner)), m_(m) {}
  void SetSearchDirectory(const std::string& folder) override { inner_->SetSearchDirectory(folder); }
  std::unique_ptr<DirectMusicSegment> LoadSegment(const std::string& name) override {
    const auto t0 = Clock::now();
    auto s = inner_->LoadSegment(name);
    m_.MusicLoad += Clock::now() - t0;
    return s;
  }

 private:
  std::unique_ptr<DirectMusicLoader> inner_;
  Marks& m_;
};

// The performance is handed the game's DirectSound, which here is the timing
// layer: pass the real one on.
class UnwrappingPerformance final : public DirectMusicPerformance {
 public:
  explicit UnwrappingPerformance(std::unique_ptr<DirectMusicPerformance> inner) : inner_(std::move(inner)) {}
  void Init(DirectSound* sound, WindowHandle w) override {
    auto* timed = dynamic_cast<TimedSound*>(sound);
    inner_->Init(timed != nullptr ? timed->Inner() : sound, w);
  }
  void SetPort(int32_t port, int32_t groups) override { inner_->SetPort(port, groups); }
  void SetMasterAutoDownload(bool on) override { inner_->SetMasterAutoDownload(on); }
  DirectMusicSegmentState PlaySegment(DirectMusicSegment& segment, int32_t flags, int32_t start) override {
    return inner_->PlaySegment(segment, flags, start);
  }

 private:
  std::unique_ptr<DirectMusicPerformance> inner_;
};

// The headless platform with a stopwatch on the display, picture, sound and
// music calls, and optionally the real sound and music layer.
class TimedPlatform final : public Platform {
 public:
  TimedPlatform(HeadlessPlatform& inner, Marks& m, bool sdlAudio) : inner_(inner), m_(m), sdlAudio_(sdlAudio) {}

  std::unique_ptr<DirectDraw> DirectDrawCreate(const std::string& driver) override {
    auto d = std::make_unique<TimedDraw>(inner_.DirectDrawCreate(driver), m_, tiles_);
    tiles_.M = &m_;
    draw_ = d.get();
    return d;
  }
  std::unique_ptr<DirectInput> DirectInputCreate() override { return inner_.DirectInputCreate(); }
  std::unique_ptr<DirectSound> DirectSoundCreate(const std::string& device) override {
    return std::make_unique<TimedSound>(sdlAudio_ ? audio_.DirectSoundCreate(device) : inner_.DirectSoundCreate(device),
                                        m_, draw_);
  }
  std::unique_ptr<DirectMusicLoader> DirectMusicLoaderCreate() override {
    return std::make_unique<TimedLoader>(
        sdlAudio_ ? audio_.DirectMusicLoaderCreate() : inner_.DirectMusicLoaderCreate(), m_);
  }
  std::unique_ptr<DirectMusicPerformance> DirectMusicPerformanceCreate() override {
    return std::make_unique<UnwrappingPerformance>(sdlAudio_ ? audio_.DirectMusicPerformanceCreate()
                                                             : inner_.DirectMusicPerformanceCreate());
  }
  WindowHandle GameWindow() override { return inner_.GameWindow(); }
  void ShowWindow(WindowHandle w, int32_t command) override { inner_.ShowWindow(w, command); }
  int32_t ShowCursor(bool show) override { return inner_.ShowCursor(show); }
  float TimeOfDay() override { return inner_.TimeOfDay(); }
  float SteadySeconds() override { return inner_.SteadySeconds(); }
  std::string ProgramFolder() override { return inner_.ProgramFolder(); }
  // The music loads on a thread of its own while the game starts.
  void WaitForMusic() {
    if (sdlAudio_) audio_.WaitForMusic();
  }

 protected:
  void DoEndProgram(int exitCode) override { inner_.EndProgram(exitCode); }
  void DoFatalError(const std::string& message) override { inner_.FatalError(message); }

 private:
  HeadlessPlatform& inner_;
  Marks& m_;
  bool sdlAudio_;
  SdlAudio audio_;
  TileWatch tiles_;
  TimedDraw* draw_ = nullptr;
};

struct Breakdown {
  double Display, Pictures, Rotations, Background, ColorKeys, InitSound, SoundLoads, MusicLoad, FirstFrame, Other,
      Total, MusicReady;
  double FaultsRotations, FaultsColorKeys, FaultsTotal;
};

Breakdown RunOnce(const std::string& folder, bool sdlAudio, Marks& m) {
  HeadlessPlatform inner(
      HeadlessPlatform::Options{.LoadPictureFiles = true, .CheckSoundFiles = true, .ProgramFolder = folder});
  TimedPlatform p(inner, m, sdlAudio);
  Breakdown b{};
  {
    Game g(p);
    Main(g, nullptr);
    m.Start = Clock::now();
    m.FaultsStart = Faults();
    LaunchHotSeat(g, {.ShipCount = 4, .ShowFPS = true, .HelpKeys = true});
    m.InitDXEnd = Clock::now();
    SpawnAllShips(g);
    RunFrame(g);
    m.FirstFlip = Clock::now();
    m.FaultsEnd = Faults();
    p.WaitForMusic();
    m.MusicReady = Clock::now();
    if (!m.SawSound) m.SoundStart = m.InitDXEnd;

    // Pictures are loaded before the turns and after them; the first stretch
    // up to the first picture is the display, keyboard and sound device.
    b.Display = Ms(m.FirstPicture - m.Start);
    b.Pictures = Ms(m.PictureLoads);
    b.Rotations = Ms(m.FirstPictureAfterTurns - m.FirstTurned);
    b.Background = Ms(m.LastTile - m.BackgroundMade);
    b.ColorKeys = Ms(m.SoundStart - m.LastTile);
    b.InitSound = Ms(m.InitDXEnd - m.SoundStart);
    b.SoundLoads = Ms(m.SoundLoads);
    b.MusicLoad = Ms(m.MusicLoad);
    b.FirstFrame = Ms(m.FirstFlip - m.InitDXEnd);
    b.Total = Ms(m.FirstFlip - m.Start);
    b.MusicReady = Ms(m.MusicReady - m.Start);
    b.FaultsRotations = static_cast<double>(m.FaultsTurnsEnd - m.FaultsTurnsStart);
    b.FaultsColorKeys = static_cast<double>(m.FaultsKeysEnd - m.FaultsKeysStart);
    b.FaultsTotal = static_cast<double>(m.FaultsEnd - m.FaultsStart);
    b.Other =
        b.Total - (b.Display + b.Pictures + b.Rotations + b.Background + b.ColorKeys + b.InitSound + b.FirstFrame);
  }
  return b;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  bool sdlAudio = false;
  std::string folder = SKIRMORA_RUNTIME_DIR;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--runs") == 0 && a + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++a]));
    } else if (std::strcmp(argv[a], "--sdl-audio") == 0) {
      sdlAudio = true;
    } else {
      folder = argv[a];
    }
  }

  std::vector<Breakdown> all;
  Marks first{};
  for (int r = 0; r < runs; ++r) {
    Marks m{};
    all.push_back(RunOnce(folder, sdlAudio, m));
    if (r == 0) first = m;
  }
  std::printf("start-up, START to the first flip, 4 ships, %s, %s sound; %d runs (first run, median)\n", folder.c_str(),
              sdlAudio ? "SDL2_mixer" : "checked-file", runs);
  std::printf("  %d picture files, %d sound files\n", first.PictureFiles, first.SoundFiles);
  const struct {
    const char* Name;
    double Breakdown::*Field;
  } rows[] = {{"display, keyboard, sound device", &Breakdown::Display},
              {"pictures load", &Breakdown::Pictures},
              {"rotations", &Breakdown::Rotations},
              {"background", &Breakdown::Background},
              {"colour keys", &Breakdown::ColorKeys},
              {"InitSound", &Breakdown::InitSound},
              {"  of it: sound loads", &Breakdown::SoundLoads},
              {"  of it: music read, load begun", &Breakdown::MusicLoad},
              {"first RunFrame", &Breakdown::FirstFrame},
              {"other", &Breakdown::Other},
              {"TOTAL", &Breakdown::Total},
              {"music playing (after START)", &Breakdown::MusicReady}};
  for (const auto& row : rows) {
    std::vector<double> v;
    for (const auto& b : all) v.push_back(b.*row.Field);
    std::printf("  %-32s %8.2f ms %8.2f ms\n", row.Name, all.front().*row.Field, Median(v));
  }
  const struct {
    const char* Name;
    double Breakdown::*Field;
  } faultRows[] = {{"rotations, page faults", &Breakdown::FaultsRotations},
                   {"colour keys, page faults", &Breakdown::FaultsColorKeys},
                   {"TOTAL, page faults", &Breakdown::FaultsTotal}};
  for (const auto& row : faultRows) {
    std::vector<double> v;
    for (const auto& b : all) v.push_back(b.*row.Field);
    std::printf("  %-32s %8.0f pf %8.0f pf\n", row.Name, all.front().*row.Field, Median(v));
  }
  std::vector<double> totals;
  for (const auto& b : all) totals.push_back(b.Total);
  const double median = Median(totals);
  std::printf("goal 200 ms: %s (median %.1f ms)\n", median <= 200 ? "ok" : "MISSED", median);
  return 0;
}
