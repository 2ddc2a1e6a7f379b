/*
 * Replays recent frames from a ring of saved states and controls, then compares the outcome with
 * the live state. Starting must run before a frame's step and Check after it: both fill the slot
 * stepped_ selects, until Check advances it.
 */
#include "sim/sync_check.h"

#include <algorithm>
#include <cassert>

#include "sim/frame.h"

namespace skirmora {

SyncCheck::SyncCheck(int32_t frames)
    : frames_(std::clamp(frames, 1, kMostFrames)),
      kept_(std::make_unique<std::array<Kept, kMostFrames>>()),
      played_(std::make_unique<WorldState>()) {
  assert(frames >= 1 && frames <= kMostFrames);
}

void SyncCheck::Starting(const WorldState& world) { (*kept_)[static_cast<size_t>(stepped_ % frames_)].Start = world; }

std::optional<SyncCheck::Difference> SyncCheck::Check(WorldState& world, const RulesSettings& settings,
                                                      const KeyStateArray& controls) {
  (*kept_)[static_cast<size_t>(stepped_ % frames_)].Controls = controls;
  ++stepped_;
  // With frames_ 4 and stepped_ now 10, counts 6 to 9 replay from slot 2; with stepped_ 2, only 0
  // and 1.
  const int64_t back = std::min<int64_t>(stepped_, frames_);
  *played_ = world;
  const int64_t oldest = stepped_ - back;
  // Overwrites the live state, so played_ had to copy it first.
  world = (*kept_)[static_cast<size_t>(oldest % frames_)].Start;
  const int64_t firstFrame = world.Frame + 1;
  for (int64_t n = oldest; n < stepped_; ++n) {
    StepFrame(world, settings, (*kept_)[static_cast<size_t>(n % frames_)].Controls, nullptr);
  }
  if (const char* part = DifferingPart(*played_, world)) return Difference{firstFrame, played_->Frame, part};
  return std::nullopt;
}

}  // namespace skirmora
