#pragma once
// A run of the program without its dialog, on the in-memory platform: what
// the tests, the benchmarks and the replay tool play on.
#include <cstdint>

#include "platform/headless/headless_platform.h"
#include "state/game.h"

namespace skirmora {

// What the Options dialog's START stores for a hot-seat game.
struct HotSeatSettings {
  int32_t ShipCount = 2;
  bool ShowFPS = false;
  bool HelpKeys = false;
};

// START without the dialog: the settings stored, GameMode "Hot seat", then
// PrepareGame. The ships are not spawned yet: that is the frame loop's
// first step. Whatever PrepareGame throws passes through.
void LaunchHotSeat(Game& game, const HotSeatSettings& settings);

// The headless platform and the one game on it, with Main already run:
// ships 1 to 4 hold their default bindings, as when the dialog opens.
struct HeadlessGame {
  explicit HeadlessGame(HeadlessPlatform::Options options = {});
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  void Launch(const HotSeatSettings& settings) { LaunchHotSeat(State, settings); }

  HeadlessPlatform Sys;
  Game State{Sys};
};

}  // namespace skirmora
