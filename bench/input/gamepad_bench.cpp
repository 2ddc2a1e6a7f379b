// One frame's merge of four pads into the keyboard snapshot: reading the
// pads, keeping the assignment and setting each ship's bound keys, with every
// mapped control of every pad held. On the headless pads (the merge itself)
// and on four SDL virtual pads (SDL's update and reads included).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "input/gamepad_controls.h"
#include "platform/headless/headless_gamepads.h"
#include "platform/sdl/sdl_gamepads.h"
#include "platform/sdl/virtual_pad.h"
#include "setup/headless_game.h"
#include "sim/frame.h"

namespace skirmora {
namespace {

PadReading Everything() {
  PadReading r;
  for (PadButton b : {PadButton::A, PadButton::B, PadButton::X, PadButton::Y, PadButton::LeftShoulder,
                      PadButton::RightShoulder, PadButton::DpadLeft}) {
    r.Buttons |= 1u << static_cast<unsigned>(b);
  }
  r.Axes[static_cast<size_t>(PadAxis::LeftX)] = 30000;
  r.Axes[static_cast<size_t>(PadAxis::RightTrigger)] = 32767;
  return r;
}

void Merge(benchmark::State& state, Gamepads& pads) {
  HeadlessGame run;
  run.Launch({.ShipCount = 4, .ShowFPS = false, .HelpKeys = true});
  SpawnAllShips(run.State);
  GamepadControls controls(pads);
  KeyStateArray keys{};
  controls.PressControls(run.State, keys);
  for (auto _ : state) {
    keys.fill(0);
    controls.PressControls(run.State, keys);
    benchmark::DoNotOptimize(keys);
  }
  int down = 0;
  for (uint8_t k : keys) down += k != 0 ? 1 : 0;
  state.counters["keys_down"] = down;
}

void BM_MergeFourHeadlessPads(benchmark::State& state) {
  HeadlessGamepads pads;
  for (const char* name : {"One", "Two", "Three", "Four"}) pads.Set(pads.Plug(name), Everything());
  Merge(state, pads);
}
BENCHMARK(BM_MergeFourHeadlessPads);

void BM_MergeFourSdlVirtualPads(benchmark::State& state) {
  SdlGamepads pads;
  std::vector<SDL_Joystick*> sticks;
  const PadReading all = Everything();
  for (const char* name : {"One", "Two", "Three", "Four"}) {
    const SDL_VirtualJoystickDesc desc = StandardVirtualPad(name);
    SDL_Joystick* j = SDL_JoystickOpen(SDL_JoystickAttachVirtualEx(&desc));
    for (int b = 0; b < kPadButtonCount; ++b) SDL_JoystickSetVirtualButton(j, b, (all.Buttons >> b) & 1u);
    for (int a = 0; a < kPadAxisCount; ++a) {
      SDL_JoystickSetVirtualAxis(j, a, VirtualAxisValue(a, all.Axes[static_cast<size_t>(a)]));
    }
    sticks.push_back(j);
  }
  Merge(state, pads);
  for (SDL_Joystick* j : sticks) SDL_JoystickClose(j);
}
BENCHMARK(BM_MergeFourSdlVirtualPads);

}  // namespace
}  // namespace skirmora

BENCHMARK_MAIN();
