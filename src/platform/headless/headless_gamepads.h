#pragma once
// Pads for tests: plugged in, pulled out and pressed by the test, taking
// effect at the next Poll as a real pad's changes do; rumbles are recorded.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gamepad.h"

namespace skirmora {

class HeadlessGamepads final : public Gamepads {
 public:
  HeadlessGamepads();

  // --- Scripting ---------------------------------------------------------
  // A new pad, seen from the next Poll on; its identity defaults to its name.
  PadId Plug(std::string name, bool canRumble = true, std::string identity = {});
  void Unplug(PadId id);
  // What the pad reads from the next Poll on (unknown ids are ignored).
  void Set(PadId id, const PadReading& reading);
  void Press(PadId id, PadButton button, bool down = true);
  void Tilt(PadId id, PadAxis axis, int16_t value);

  // --- What happened -----------------------------------------------------
  struct RumbleCall {
    PadId Id;
    uint16_t Strength;
    uint32_t Milliseconds;
  };
  // Reserved ahead, so recording does not allocate in a frame.
  std::vector<RumbleCall> Rumbles;
  int64_t Polls = 0;

  // --- Gamepads ----------------------------------------------------------
  void Poll() override;
  int32_t Count() const override { return count_; }
  const PadInfo& Pad(int32_t index) const override { return pads_[static_cast<size_t>(index)]; }
  void Rumble(PadId id, uint16_t strength, uint32_t milliseconds) override;

 private:
  PadInfo* Pending(PadId id);

  // What the test set up, applied at Poll; and what the game sees.
  std::vector<PadInfo> pending_;
  std::array<PadInfo, kMaxPads> pads_{};
  int32_t count_ = 0;
  PadId nextId_ = 1;
};

}  // namespace skirmora
