// Under a real X server, every key of the game's key table is pressed with
// xdotool (its X key code: the Linux input code + 8), once into an SDL window
// (the game's keyboard) and once into a Qt window (the key-capture dialog's
// keyboard). SDL must report the row's SDL scancode, and the capture's
// keyboard must read the row's game code: then a key bound in the dialog is
// the key the game reads. Prints each disagreement; exit code 1 if any.
#include <SDL.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/capture_keyboard.h"
#include "platform/scancodes.h"

namespace {

using skirmora::KeyStateArray;
using skirmora::kKeyCodeTable;

bool Xdotool(const char* action, int xKeyCode) {
  // xdotool reads a lone digit as that digit's key, so key code 9 goes by
  // its name; every other key code of the table has two digits or more.
  const std::string key = xKeyCode == 9 ? "Escape" : std::to_string(xKeyCode);
  const std::string command = std::string("xdotool ") + action + " " + key;
  return std::system(command.c_str()) == 0;
}

// Where SDL on X11 takes a key's scancode from its symbol in the keyboard
// layout rather than from the key, and the US layout (the X server's
// default) gives the key no symbol of its own. Neither key is on a US
// keyboard; on the layouts that have them they carry their own symbols.
struct LayoutException {
  int code;
  int sdlUnderUsLayout;  // -1: SDL reports no key at all
  const char* why;
};
constexpr LayoutException kUsLayoutExceptions[] = {
    {91, -1, "the Japanese keypad comma has no symbol in the US layout"},
    {179, 99, "the US layout gives the keypad comma the keypad decimal point's symbol"},
};

const LayoutException* ExceptionFor(int code) {
  for (const auto& e : kUsLayoutExceptions) {
    if (e.code == code) return &e;
  }
  return nullptr;
}

// The SDL scancode of the next key-down the window gets, -1 if none comes.
int SdlScancodeOf(int xKeyCode) {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
  }
  if (!Xdotool("keydown", xKeyCode)) return -1;
  int scancode = -1;
  const Uint32 deadline = SDL_GetTicks() + 2000;
  while (scancode < 0 && SDL_GetTicks() < deadline) {
    if (SDL_WaitEventTimeout(&e, 50) != 0 && e.type == SDL_KEYDOWN) scancode = e.key.keysym.scancode;
  }
  Xdotool("keyup", xKeyCode);
  SDL_Delay(5);
  while (SDL_PollEvent(&e) != 0) {
  }
  return scancode;
}

template <class Done>
bool RunQtUntil(Done done, int ms = 2000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

int FirstDown(const KeyStateArray& state) {
  for (int code = 1; code < 256; ++code) {
    if (state[static_cast<size_t>(code)] != 0) return code;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int failures = 0;

  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 2;
  }
  SDL_Window* window = SDL_CreateWindow("keymap-sdl", 0, 0, 200, 200, SDL_WINDOW_SHOWN);
  SDL_RaiseWindow(window);
  SDL_SetWindowInputFocus(window);
  const Uint32 focusDeadline = SDL_GetTicks() + 3000;
  while (SDL_GetKeyboardFocus() != window && SDL_GetTicks() < focusDeadline) {
    SDL_PumpEvents();
    SDL_Delay(10);
  }
  if (SDL_GetKeyboardFocus() != window) {
    std::fprintf(stderr, "the SDL window did not get the keyboard\n");
    return 2;
  }
  for (const auto& row : kKeyCodeTable) {
    const int got = SdlScancodeOf(row.LinuxInput + 8);
    if (got == row.Sdl) continue;
    if (const LayoutException* e = ExceptionFor(row.Code); e != nullptr && got == e->sdlUnderUsLayout) {
      std::printf("code %3d: X key code %3d gives SDL scancode %d: %s\n", row.Code, row.LinuxInput + 8, got, e->why);
      continue;
    }
    {
      std::printf("code %3d: X key code %3d gives SDL scancode %d (%s), the table says %d (%s)\n", row.Code,
                  row.LinuxInput + 8, got, SDL_GetScancodeName(static_cast<SDL_Scancode>(got < 0 ? 0 : got)), row.Sdl,
                  SDL_GetScancodeName(static_cast<SDL_Scancode>(row.Sdl)));
      ++failures;
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();

  // The capture's keyboard, reading the key events of this application.
  skirmora::KeyTracker tracker;
  auto input = skirmora::CreateQtDirectInput(tracker);
  auto device = input->CreateDevice("GUID_SysKeyboard");
  device->SetCommonDataFormat(skirmora::DIFORMAT_KEYBOARD);
  device->Acquire();
  QWidget target;
  target.setWindowTitle("keymap-qt");
  target.resize(200, 200);
  target.show();
  target.activateWindow();
  if (!RunQtUntil([&] { return QGuiApplication::focusWindow() == target.windowHandle(); })) {
    std::fprintf(stderr, "the Qt window did not get the keyboard\n");
    return 2;
  }
  KeyStateArray state{};
  for (const auto& row : kKeyCodeTable) {
    const int xKeyCode = row.LinuxInput + 8;
    Xdotool("keydown", xKeyCode);
    int got = 0;
    RunQtUntil([&] {
      device->GetDeviceStateKeyboard(state);
      got = FirstDown(state);
      return got != 0;
    });
    Xdotool("keyup", xKeyCode);
    const bool released = RunQtUntil([&] {
      device->GetDeviceStateKeyboard(state);
      return FirstDown(state) == 0;
    });
    if (got != row.Code || !released) {
      std::printf("code %3d: X key code %3d reads as code %d in the capture%s\n", row.Code, xKeyCode, got,
                  released ? "" : ", and stays down after its release");
      ++failures;
    }
  }

  std::printf("%d of %zu keys disagree\n", failures, kKeyCodeTable.size());
  return failures == 0 ? 0 : 1;
}
