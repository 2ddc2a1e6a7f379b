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

#include "platform/display_keys.h"
#include "platform/letterbox.h"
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
  void EnterWindow();
  // Hides the game's window, full screen or not: the desktop is back.
  void LeaveDisplay();
  // Handles pending window-system events; true when a close was requested.
  bool PumpEvents();
  // Takes out of a keyboard snapshot the keys that went to the display.
  void HideDisplayKeys(KeyStateArray& state) { displayKeys_.Hide(state); }

 protected:
  void DoEndProgram(int exitCode) override;
  void DoFatalError(const std::string& message) override;

 private:
  enum class Shown { Nothing, Window, FullScreen };

  void MakeWindow(bool ownTaskbarEntry);
  void TakeDisplay(Shown how);
  // Alt+Enter: the other of window and full screen, from the next picture on.
  void SwitchDisplay();
  // False when the window system refuses.
  bool PlaceWindow(Shown how, int desktopW, int desktopH);
  void FitRendererTo(Shown how);
  void UpdateCursor();
  void CreateRenderer();
  void DestroyRenderer();
  void PaceFrame();
  void UseWindowSurface();
  // Copies the game's picture into `target` at `place`; `clearBars` blacks the rest first.
  void DrawPicture(const Surface& primary, SDL_Surface* target, const PicturePlace& place, bool clearBars);
  // Whether the bars around `place` in a target of the size given must be
  // blacked this time.
  bool BarsToClear(const PicturePlace& place, int targetW, int targetH);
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
  // The letterbox bars are black from the last clears until the window's
  // pixels are made afresh or the picture moves: then each of the (at most
  // two) pages the picture goes to is cleared once more. `lastPlace_` in a
  // target `lastW_` × `lastH_` is where it went last.
  bool barsStale_ = true;
  int barsToClear_ = 0;
  PicturePlace lastPlace_{};
  int lastW_ = 0;
  int lastH_ = 0;
  // The game's picture as SDL sees it, for a copy that scales or converts.
  SDL_Surface* picture_ = nullptr;
  bool monitorAt75_ = false;
  Shown shown_ = Shown::Nothing;
  bool x11_ = true;  // SDL's video driver; the other one the game knows is Wayland
  bool windowOwnsTaskbarEntry_ = false;
  // The window's place and size in the desktop's units, kept while the game
  // is full screen so that Alt+Enter gives the player's window back.
  int windowX_ = 0;
  int windowY_ = 0;
  int windowW_ = 0;  // 0 until the window is first placed
  int windowH_ = 0;
  // Only in a window is the picture enlarged by a whole factor, and a
  // sharp picture wants its pixels copied rather than blended.
  bool textureNearest_ = false;
  DisplayKeys displayKeys_;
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
