#pragma once
// One frame of the rules at work: the state it changes, what it reads, and
// where what it shows and plays goes. No platform, picture or sound is in
// reach: a step is the same in the game, the tests, a replay and a rerun.
#include <cstdint>

#include "platform/keyboard.h"
#include "state/output.h"
#include "state/random.h"
#include "state/world.h"

namespace skirmora {

// What the rules read besides the state, fixed for a whole game.
struct RulesSettings {
  int32_t ShipCount = 0;
  bool HelpKeys = false;
  const RandomSource* Random = nullptr;
};

struct Step {
  WorldState& World;
  const RulesSettings& Settings;
  const KeyStateArray& KeyState;  // the frame's controls
  FrameOutput* Out;               // nullptr: a silent step, replaying frames
};

// The random source's next value, moving its position in the state on.
inline double NextRandom(Step& step) { return step.Settings.Random->Next(step.World.RandomPosition); }

// A picture drawn, or a ring's next buffer played: the ring moves on even
// in a silent step, as it is part of the state.
inline void Show(Step& step, Effect what, int32_t x, int32_t y, int32_t ship = 0, int32_t detail = 0) {
  if (step.Out != nullptr) step.Out->Draw(what, x, y, ship, detail);
}
inline void PlayRing(Step& step, Ring ring) {
  int32_t& position = step.World.RingPositions[static_cast<size_t>(ring)];
  position += 1;
  if (position > kRingSizes[static_cast<size_t>(ring)]) position = 1;
  if (step.Out != nullptr) step.Out->Play(ring, position);
}

}  // namespace skirmora
