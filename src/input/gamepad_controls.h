#pragma once
// Game controllers flying ships: which pad flies which ship, the buttons
// that press each of a ship's ten controls, and the rumble a ship's hits
// give its pad.
#include <array>
#include <cstdint>
#include <string>

#include "platform/gamepad.h"
#include "state/control_source.h"
#include "state/records.h"

namespace skirmora {

// How far a stick must lean, and a trigger be pulled, to count (of 32767).
inline constexpr int32_t kStickDeadZone = 8000;
inline constexpr int32_t kTriggerThreshold = 8000;

// The pad layout: the controls a reading presses, bit c for control list
// index c (kControls order). Left stick or d-pad turn; right trigger or X
// thrusts forward, left trigger or Y backward; A fires the laser, B the
// rocket; the shoulders are the help keys. Nothing presses Fire3 or Armour.
uint16_t ControlsPressed(const PadReading& reading);

// Which pad flies which ship, one pad a ship. By default each pad that comes
// takes the lowest ship no pad flies; a pad that goes leaves its ship free
// and takes it back if it returns before another pad has taken it.
class PadAssignment {
 public:
  // Brings the assignment up to date with the pads plugged in now.
  void Sync(const Gamepads& pads);

  // 1..4, or 0 when the pad flies no ship.
  int32_t ShipOf(PadId id) const;
  // The pad flying the ship, or kNoPad.
  PadId PadOf(int32_t ship) const { return ship_[static_cast<size_t>(ship)]; }
  // The pad flies `ship` (0: none); the pad that flew it takes the pad's old
  // ship, so two pads swap. Unknown pads are ignored.
  void Assign(PadId id, int32_t ship);

  // For a machine whose player flies only `ship` (a client of a network
  // game): if no pad flies it, the pad of the lowest ship moves to it, so the
  // first pad flies the player's own ship as it would ship 1 in hot seat.
  void FlyOwnShip(int32_t ship);

  // Grows at every change, for a view to know when to look again.
  uint32_t Changes() const { return changes_; }

 private:
  std::array<PadId, kMaxShips + 1> ship_{};  // by ship, [0] unused
  // The identity of the last pad that flew each ship, while it is away.
  std::array<std::string, kMaxShips + 1> awaited_{};
  struct Known {
    PadId Id = kNoPad;
    std::string Identity;
  };
  const Known* Find(PadId id) const;
  // The pads seen so far and still plugged in.
  std::array<Known, kMaxPads> known_{};
  int32_t knownCount_ = 0;
  uint32_t changes_ = 0;
};

// The ControlSource of the pads: each frame it reads them and, for every
// ship up to the ship count that a pad flies, sets the snapshot bytes of the
// ship's bound keys for the controls the pad presses. It never clears a
// key and never presses Escape. It also rumbles a pad when its ship loses
// health (short) or explodes (long).
class GamepadControls final : public ControlSource {
 public:
  explicit GamepadControls(Gamepads& pads) : pads_(pads) {}

  void PressControls(const Game& game, KeyStateArray& keys) override;

  Gamepads& Pads() { return pads_; }
  PadAssignment& Assignment() { return assignment_; }
  // Reads the pads and brings the assignment up to date, as each frame
  // does; for a view of the pads outside a game.
  void Refresh();

  static constexpr uint16_t kHitStrength = 0x6000;
  static constexpr uint32_t kHitMilliseconds = 120;
  static constexpr uint16_t kExplosionStrength = 0xFFFF;
  static constexpr uint32_t kExplosionMilliseconds = 600;

 private:
  void Feedback(const Ship& ship, int32_t i, PadId pad, bool canRumble);

  Gamepads& pads_;
  PadAssignment assignment_;
  // Each ship's state the frame before, for the rumble.
  std::array<double, kMaxShips + 1> health_{};
  std::array<bool, kMaxShips + 1> exploding_{};
  std::array<bool, kMaxShips + 1> seen_{};
};

}  // namespace skirmora
