#pragma once
// The in-memory platform: a scripted keyboard, a display whose flipped
// picture stays readable in the primary surface, a sound device that records
// what was made and played, and a clock that advances 1/75 s per flip. Tests
// and the replay tool run the real game code on it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace skirmora {

class HeadlessPlatform final : public Platform, public Presenter, public TextRenderer {
 public:
  struct Options {
    // Read the bitmap files for real; otherwise every picture is a blank
    // surface of the requested size and no file is touched.
    bool LoadPictureFiles = false;
    // Check that each wave and MIDI file exists and is well formed.
    bool CheckSoundFiles = false;
    std::string ProgramFolder = ".";
    int32_t InitialCursorCounter = 0;
  };

  HeadlessPlatform();
  explicit HeadlessPlatform(Options options);

  // --- Scripting ---------------------------------------------------------
  // What the keyboard reads on the next GetDeviceStateKeyboard, unless
  // KeyboardScript is set, which is then asked for every read instead.
  KeyStateArray Keys{};
  std::function<void(KeyStateArray&)> KeyboardScript;
  void PressOnly(std::initializer_list<int> codes);  // exactly these keys down

  // --- What happened -----------------------------------------------------
  // Every platform call that is not a copy, fill, pixel or play, in order,
  // e.g. "DirectDraw.SetDisplayMode 1024 768 32 75 0".
  std::vector<std::string> Calls;
  // Every sound buffer played, in order; reserved ahead so recording a play
  // does not allocate in the middle of a frame.
  std::vector<const DirectSoundBuffer*> Plays;
  int64_t Flips = 0;
  int64_t Presents = 0;
  int32_t CursorCounter = 0;
  std::string LastText;
  int32_t LastTextX = 0;
  int32_t LastTextY = 0;
  bool WindowShown = false;
  // Called on every Present, after it is counted: lets a test look at the
  // visible picture at that moment.
  std::function<void(const Surface& primary, bool flipped)> OnPresent;
  const Options& Settings() const { return options_; }

  // The file a recorded sound buffer was loaded from.
  static const std::string& SoundFileOf(const DirectSoundBuffer& buffer);

  // --- Platform ----------------------------------------------------------
  std::unique_ptr<DirectDraw> DirectDrawCreate(const std::string& driver) override;
  std::unique_ptr<DirectInput> DirectInputCreate() override;
  std::unique_ptr<DirectSound> DirectSoundCreate(const std::string& device) override;
  std::unique_ptr<DirectMusicLoader> DirectMusicLoaderCreate() override;
  std::unique_ptr<DirectMusicPerformance> DirectMusicPerformanceCreate() override;
  WindowHandle GameWindow() override;
  void ShowWindow(WindowHandle window, int32_t command) override;
  int32_t ShowCursor(bool show) override;
  float TimeOfDay() override;
  float SteadySeconds() override;
  std::string ProgramFolder() override;

  void Present(const Surface& primary, bool flipped) override;
  void DrawText(Surface& target, int32_t x, int32_t y, std::string_view text, uint32_t color) override;

  // Built in place from a view: a literal passed by value and moved in made
  // GCC's link-time optimiser see a 16-byte small-string copy of a longer
  // name on a path that cannot run, and warn about it at every such call.
  void Record(std::string_view call) { Calls.emplace_back(call); }

 protected:
  void DoEndProgram(int exitCode) override;
  void DoFatalError(const std::string& message) override;

 private:
  Options options_;
};

}  // namespace skirmora
