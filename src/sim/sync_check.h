#pragma once
// A check of the game against itself, as rollback will lean on it: after
// every frame, go back up to N frames to a saved state, play those frames
// again silently with the controls they had, and see that they land where
// the game did, bit for bit. Anything the step reads that is not in the
// state, or anything it writes outside it, shows up as a difference.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/keyboard.h"
#include "sim/step.h"
#include "state/world.h"

namespace skirmora {

class SyncCheck {
 public:
  static constexpr int32_t kMostFrames = 16;

  struct Difference {
    int64_t From;      // the first frame played again
    int64_t To;        // the frame after which the states differed
    const char* Part;  // as DifferingPart names it
  };

  // Plays back `frames` (1..kMostFrames) frames each time.
  explicit SyncCheck(int32_t frames);

  // The state a frame starts from, before its step.
  void Starting(const WorldState& world);

  // After the frame's step with `controls`: goes back to the state of the
  // oldest frame kept, plays every kept frame again silently into `world`
  // and compares. `world` is left as the replay leaves it, which is the
  // game's own state when they agree.
  std::optional<Difference> Check(WorldState& world, const RulesSettings& settings, const KeyStateArray& controls);

 private:
  struct Kept {
    WorldState Start;
    KeyStateArray Controls;
  };

  int32_t frames_;
  // The last frames_ frames in a ring, allocated once.
  std::unique_ptr<std::array<Kept, kMostFrames>> kept_;
  std::unique_ptr<WorldState> played_;
  int64_t stepped_ = 0;  // frames checked so far
};

}  // namespace skirmora
