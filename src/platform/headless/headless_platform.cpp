/*
 * Stands in for the whole platform in memory, turning the game's device calls into log lines,
 * counters and recorded pointers. Each create function hands out a small device object that holds
 * a reference back to the HeadlessPlatform and writes to its shared Calls list, which keeps the
 * order of calls across devices. The platform must therefore outlive the devices it made. Present
 * counts the flips, and that count alone drives the clock. Ending the program and fatal errors
 * come back to the caller as exceptions.
 */
#include "platform/headless/headless_platform.h"

#include "platform/bitmap.h"
#include "platform/data_file.h"
#include "platform/errors.h"
#include "platform/sound_files.h"

namespace skirmora {
namespace {

// Puts a space before each number; a bool widens to 0 or 1, so Join("ShowCursor", {true}) gives
// "ShowCursor 1".
std::string Join(const std::string& name, std::initializer_list<long long> args) {
  std::string s = name;
  for (long long a : args) s += " " + std::to_string(a);
  return s;
}

class HeadlessKeyboard final : public DirectInputDevice {
 public:
  explicit HeadlessKeyboard(HeadlessPlatform& p) : p_(p) {}
  void SetCommonDataFormat(int32_t format) override { p_.Record(Join("Keyboard.SetCommonDataFormat", {format})); }
  void SetCooperativeLevel(WindowHandle w, int32_t flags) override {
    p_.Record(Join("Keyboard.SetCooperativeLevel", {static_cast<long long>(w), flags}));
  }
  void Acquire() override { p_.Record("Keyboard.Acquire"); }
  void Unacquire() override { p_.Record("Keyboard.Unacquire"); }
  void GetDeviceStateKeyboard(KeyStateArray& state) override {
    if (p_.KeyboardScript) {
      // The script gets the caller's array as it stands, without Keys copied in first, so it must
      // write each key it cares about.
      p_.KeyboardScript(state);
    } else {
      state = p_.Keys;
    }
  }

 private:
  HeadlessPlatform& p_;
};

class HeadlessInput final : public DirectInput {
 public:
  explicit HeadlessInput(HeadlessPlatform& p) : p_(p) {}
  std::unique_ptr<DirectInputDevice> CreateDevice(const std::string& guid) override {
    p_.Record("DirectInput.CreateDevice " + guid);
    // The line is already in Calls by now, so a refused device still shows up in the log.
    if (guid != "GUID_SysKeyboard") throw PlatformError("CreateDevice: unknown device " + guid);
    return std::make_unique<HeadlessKeyboard>(p_);
  }

 private:
  HeadlessPlatform& p_;
};

class HeadlessDraw final : public DirectDraw {
 public:
  explicit HeadlessDraw(HeadlessPlatform& p) : p_(p) {}
  void SetCooperativeLevel(WindowHandle w, int32_t flags) override {
    p_.Record(Join("DirectDraw.SetCooperativeLevel", {static_cast<long long>(w), flags}));
  }
  void SetDisplayMode(int32_t w, int32_t h, int32_t bpp, int32_t hz, int32_t flags) override {
    p_.Record(Join("DirectDraw.SetDisplayMode", {w, h, bpp, hz, flags}));
  }
  void RestoreDisplayMode() override { p_.Record("DirectDraw.RestoreDisplayMode"); }
  std::unique_ptr<Surface> CreateSurface(const SurfaceDesc& desc) override {
    if ((desc.Caps & DDSCAPS_PRIMARYSURFACE) != 0) {
      p_.Record(Join("DirectDraw.CreateSurface primary", {desc.Flags, desc.Caps, desc.BackBufferCount}));
    }
    // The platform is passed twice, once as the presenter and once as the text renderer.
    // Off-screen surfaces get here without leaving a line in Calls.
    return MakeSurface(desc, p_, p_);
  }
  std::unique_ptr<Surface> CreateSurfaceFromFile(const std::string& path, const SurfaceDesc& desc) override {
    p_.Record("DirectDraw.CreateSurfaceFromFile " + path + " " + std::to_string(desc.Width) + " " +
              std::to_string(desc.Height));
    if (p_.Settings().LoadPictureFiles) return LoadBitmapFile(path, desc.Width, desc.Height);
    return std::make_unique<Surface>(desc.Width, desc.Height);
  }

 private:
  HeadlessPlatform& p_;
};

class HeadlessBuffer final : public DirectSoundBuffer {
 public:
  HeadlessBuffer(HeadlessPlatform& p, std::string path) : p_(p), path_(std::move(path)) {}
  void SetCurrentPosition(int32_t) override {}
  // Stores a plain pointer that owns nothing, so the buffer must still be alive when a test passes
  // it to SoundFileOf.
  void Play(int32_t) override { p_.Plays.push_back(this); }
  const std::string& Path() const { return path_; }

 private:
  HeadlessPlatform& p_;
  std::string path_;
};

class HeadlessSound final : public DirectSound {
 public:
  explicit HeadlessSound(HeadlessPlatform& p) : p_(p) {}
  void SetCooperativeLevel(WindowHandle w, int32_t level) override {
    p_.Record(Join("DirectSound.SetCooperativeLevel", {static_cast<long long>(w), level}));
  }
  void SetSpeakerConfig(int32_t config) override { p_.Record(Join("DirectSound.SetSpeakerConfig", {config})); }
  std::unique_ptr<DirectSoundBuffer> CreateSoundBufferFromFile(const std::string& path, const DSBufferDesc& desc,
                                                               WaveFormat& format) override {
    p_.Record("DirectSound.CreateSoundBufferFromFile " + path + " " + std::to_string(desc.Flags));
    // With the check off, format is left exactly as the caller passed it.
    if (p_.Settings().CheckSoundFiles) {
      format = CheckWaveFile(ReadDataFile(path, "sound file", kMaxSoundFileBytes), path).Format;
    }
    return std::make_unique<HeadlessBuffer>(p_, path);
  }

 private:
  HeadlessPlatform& p_;
};

class HeadlessSegment final : public DirectMusicSegment {
 public:
  explicit HeadlessSegment(HeadlessPlatform& p) : p_(p) {}
  void SetStandardMidiFile() override { p_.Record("Segment.SetStandardMidiFile"); }
  void SetRepeats(int32_t n) override { p_.Record(Join("Segment.SetRepeats", {n})); }

 private:
  HeadlessPlatform& p_;
};

class HeadlessLoader final : public DirectMusicLoader {
 public:
  explicit HeadlessLoader(HeadlessPlatform& p) : p_(p) {}
  void SetSearchDirectory(const std::string& folder) override {
    folder_ = folder;
    p_.Record("Loader.SetSearchDirectory " + folder);
  }
  std::unique_ptr<DirectMusicSegment> LoadSegment(const std::string& name) override {
    p_.Record("Loader.LoadSegment " + name);
    if (p_.Settings().CheckSoundFiles) {
      // The two are joined without a separator, so the folder must end in one: "Data/" and "a.mid"
      // give "Data/a.mid". SetSearchDirectory has to come first for the path to be right.
      const std::string path = folder_ + name;
      CheckMidiFile(ReadDataFile(path, "music file", kMaxMusicFileBytes), path);
    }
    return std::make_unique<HeadlessSegment>(p_);
  }

 private:
  HeadlessPlatform& p_;
  std::string folder_;
};

class HeadlessPerformance final : public DirectMusicPerformance {
 public:
  explicit HeadlessPerformance(HeadlessPlatform& p) : p_(p) {}
  void Init(DirectSound* sound, WindowHandle w) override {
    // Logs only whether a sound device was given, since a pointer value would differ from run to
    // run.
    p_.Record(Join("Performance.Init", {sound == nullptr ? 0 : 1, static_cast<long long>(w)}));
  }
  void SetPort(int32_t port, int32_t groups) override { p_.Record(Join("Performance.SetPort", {port, groups})); }
  void SetMasterAutoDownload(bool on) override { p_.Record(Join("Performance.SetMasterAutoDownload", {on})); }
  DirectMusicSegmentState PlaySegment(DirectMusicSegment&, int32_t flags, int32_t start) override {
    p_.Record(Join("Performance.PlaySegment", {flags, start}));
    return DirectMusicSegmentState{1};
  }

 private:
  HeadlessPlatform& p_;
};

}  // namespace

HeadlessPlatform::HeadlessPlatform() : HeadlessPlatform(Options{}) {}

HeadlessPlatform::HeadlessPlatform(Options options) : options_(std::move(options)) {
  CursorCounter = options_.InitialCursorCounter;
  // Room for 65,536 plays; the vector allocates again only past that.
  Plays.reserve(1 << 16);
  LastText.reserve(64);
}

// Clears the whole array first, so keys from an earlier call are released. Each code is used
// directly as an index and must lie within Keys. The value 128 is the high bit, which DirectInput
// sets for a key held down.
void HeadlessPlatform::PressOnly(std::initializer_list<int> codes) {
  Keys.fill(0);
  for (int c : codes) Keys[static_cast<size_t>(c)] = 128;
}

const std::string& HeadlessPlatform::SoundFileOf(const DirectSoundBuffer& buffer) {
  // The cast is unchecked, so the buffer must come from this platform's own sound device. The
  // returned reference lives only as long as the buffer.
  return static_cast<const HeadlessBuffer&>(buffer).Path();
}

std::unique_ptr<DirectDraw> HeadlessPlatform::DirectDrawCreate(const std::string& driver) {
  Record("DirectDrawCreate " + driver);
  return std::make_unique<HeadlessDraw>(*this);
}
std::unique_ptr<DirectInput> HeadlessPlatform::DirectInputCreate() {
  Record("DirectInputCreate");
  return std::make_unique<HeadlessInput>(*this);
}
std::unique_ptr<DirectSound> HeadlessPlatform::DirectSoundCreate(const std::string& device) {
  Record("DirectSoundCreate " + device);
  return std::make_unique<HeadlessSound>(*this);
}
std::unique_ptr<DirectMusicLoader> HeadlessPlatform::DirectMusicLoaderCreate() {
  Record("DirectMusicLoaderCreate");
  return std::make_unique<HeadlessLoader>(*this);
}
std::unique_ptr<DirectMusicPerformance> HeadlessPlatform::DirectMusicPerformanceCreate() {
  Record("DirectMusicPerformanceCreate");
  return std::make_unique<HeadlessPerformance>(*this);
}

WindowHandle HeadlessPlatform::GameWindow() { return 1; }

void HeadlessPlatform::ShowWindow(WindowHandle window, int32_t command) {
  Record(Join("ShowWindow", {static_cast<long long>(window), command}));
  WindowShown = command != SW_HIDE;
}

int32_t HeadlessPlatform::ShowCursor(bool show) {
  // Counts as the Windows call does: each call moves the counter by one and returns the new value,
  // so hiding from 0 gives -1.
  CursorCounter += show ? 1 : -1;
  Record(Join("ShowCursor", {show}));
  return CursorCounter;
}

// The simulated clock reads n/75 s after n flips, computed in 64 bits.
float HeadlessPlatform::TimeOfDay() { return static_cast<float>(static_cast<double>(Flips) / 75.0); }
// Shares the flip clock, so it stands still between flips: after 150 flips both read 2 s, and a
// loop that waits for time to pass without flipping would never end.
float HeadlessPlatform::SteadySeconds() { return TimeOfDay(); }

std::string HeadlessPlatform::ProgramFolder() { return options_.ProgramFolder; }

void HeadlessPlatform::DoEndProgram(int exitCode) {
  Record("EndProgram " + std::to_string(exitCode));
  // ProgramEnded does not derive from std::exception, so RunGuarded lets it through to the test.
  throw ProgramEnded{exitCode};
}

void HeadlessPlatform::DoFatalError(const std::string& message) {
  Record("FatalError " + message);
  // When RunGuarded reports an error from one of its handlers, this exception is not caught there
  // again and leaves RunGuarded with the message intact.
  throw PlatformError(message);
}

void HeadlessPlatform::Present(const Surface& primary, bool flipped) {
  // A present without a flip is counted in Presents but does not advance the clock.
  if (flipped) ++Flips;
  ++Presents;
  if (OnPresent) OnPresent(primary, flipped);
}

// Remembers just the latest text and its position; no pixels of the target change, and the color
// is dropped.
void HeadlessPlatform::DrawText(Surface&, int32_t x, int32_t y, std::string_view text, uint32_t) {
  LastText.assign(text);
  LastTextX = x;
  LastTextY = y;
}

}  // namespace skirmora
