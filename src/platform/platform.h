#pragma once
// Everything the game asks of the system: the DirectX-style root object that
// makes the display, keyboard, sound and music objects, the two window calls,
// the clocks, the program's folder and the end of the program. The real one
// lives in sdl/, the in-memory one in headless/.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace skirmora {

class Platform {
 public:
  virtual ~Platform() = default;

  // The DirectX root object's factories.
  virtual std::unique_ptr<DirectDraw> DirectDrawCreate(const std::string& driver) = 0;
  virtual std::unique_ptr<DirectInput> DirectInputCreate() = 0;
  virtual std::unique_ptr<DirectSound> DirectSoundCreate(const std::string& device) = 0;
  virtual std::unique_ptr<DirectMusicLoader> DirectMusicLoaderCreate() = 0;
  virtual std::unique_ptr<DirectMusicPerformance> DirectMusicPerformanceCreate() = 0;

  // The game window frmSkirmora, made on first use: borderless, captioned
  // "Skirmora", hidden until shown, taking no mouse or keyboard input itself.
  virtual WindowHandle GameWindow() = 0;
  virtual void ShowWindow(WindowHandle window, int32_t command) = 0;
  // Windows' display counter: true adds 1, false takes 1, the cursor shows
  // while the counter is 0 or more; returns the new counter.
  virtual int32_t ShowCursor(bool show) = 0;

  // Seconds since local midnight, with the fraction.
  virtual float TimeOfDay() = 0;
  // Seconds since an arbitrary start; never jumps back.
  virtual float SteadySeconds() = 0;

  // The folder of the program file, without a trailing separator.
  virtual std::string ProgramFolder() = 0;

  // Ends the program at once with this exit code.
  [[noreturn]] void EndProgram(int exitCode) {
    DoEndProgram(exitCode);
    std::abort();  // unreachable: an implementation ends the program or throws
  }
  // Restores the desktop, reports the message on standard error and in a
  // message box, and ends the program with a non-zero exit code.
  [[noreturn]] void FatalError(const std::string& message) {
    DoFatalError(message);
    std::abort();
  }

 protected:
  virtual void DoEndProgram(int exitCode) = 0;
  virtual void DoFatalError(const std::string& message) = 0;
};

}  // namespace skirmora
