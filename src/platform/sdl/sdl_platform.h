#pragma once
// The real platform: the display and keyboard on SDL2, sound and music on
// SDL2_mixer (audio/), text and message boxes through Qt.
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/audio/sdl_audio.h"
#include "platform/sdl/glyph_text.h"
#include "platform/sdl/x11_shm_presenter.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace skirmora {

class SdlPlatform final : public Platform, public Presenter, public TextRenderer {
 public:
  SdlPlatform();
  ~SdlPlatform() override;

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

  // Used by the display and keyboard objects this platform makes.
  void EnterFullScreen();
  void LeaveFullScreen();
  // Handles pending window-system events; true when a close was requested.
  bool PumpEvents();

 protected:
  void DoEndProgram(int exitCode) override;
  void DoFatalError(const std::string& message) override;

 private:
  void UpdateCursor();
  void CreateRenderer();
  void DestroyRenderer();
  void PaceFrame();
  void UseWindowSurface();
  // Copies the game's picture into `target`, letterboxed; `clearBars` blacks the rest first.
  void DrawPicture(const Surface& primary, SDL_Surface* target, bool clearBars);
  void RestoreDesktop();
  void WriteFlipLog();

  SdlAudio audio_;
  std::optional<GlyphText> glyphs_;  // the frame-rate counter's font
  std::future<GlyphText> glyphsMade_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // Without a graphics device the picture goes straight into the window's
  // own pixels (the X server's shared memory): no renderer, no texture.
  bool intoWindow_ = false;
  std::unique_ptr<X11ShmPresenter> shm_;  // shared pages of our own, where the X server offers them
  // The letterbox bars are black from the last clear until the window's
  // pixels are made afresh; `shownW_` × `shownH_` is the size they were cleared at.
  bool barsStale_ = true;
  int shownW_ = 0;
  int shownH_ = 0;
  // The game's picture as SDL sees it, for a copy that scales or converts.
  SDL_Surface* picture_ = nullptr;
  bool monitorAt75_ = false;
  bool fullScreen_ = false;
  bool vsyncPaced_ = false;
  bool closeRequested_ = false;
  int32_t cursorCounter_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point nextFlip_{};
  bool scheduleFresh_ = true;  // the next paced flip starts the deadlines
  // SKIRMORA_FLIP_LOG=<file>: the steady-clock time of every flip, kept in a
  // buffer made up front and written out when the program ends, for the
  // pacing and start-up measurements.
  std::string flipLogPath_;
  std::vector<int64_t> flipLog_;
  size_t flipCount_ = 0;
  int64_t windowMadeNs_ = 0;
};

}  // namespace skirmora
