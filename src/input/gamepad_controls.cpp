/*
 * Turns pad readings into key presses once a frame: PressControls refreshes the pads, maps the
 * reading of each ship's pad to control bits and sets the snapshot bytes of the keys bound to
 * them. PadAssignment holds which pad flies which ship, and Sync brings it into line with the pads
 * present, so polling comes first. Feedback compares each ship with the frame before to decide on
 * rumble.
 */
#include "input/gamepad_controls.h"

#include <algorithm>

#include "state/controls.h"
#include "state/game.h"

namespace skirmora {
namespace {

constexpr uint16_t Bit(int32_t control) { return static_cast<uint16_t>(1u << control); }
// List indices, as in kControls.
constexpr int32_t kFire1 = 0;
constexpr int32_t kFire2 = 1;
constexpr int32_t kUp = 3;
constexpr int32_t kDown = 4;
constexpr int32_t kLeft = 5;
constexpr int32_t kRight = 6;
constexpr int32_t kHelp1 = 7;
constexpr int32_t kHelp2 = 8;

struct ButtonControl {
  PadButton Button;
  int32_t Control;
};
constexpr std::array<ButtonControl, 8> kButtonLayout = {{
    {PadButton::A, kFire1},
    {PadButton::B, kFire2},
    {PadButton::X, kUp},
    {PadButton::Y, kDown},
    {PadButton::LeftShoulder, kHelp1},
    {PadButton::RightShoulder, kHelp2},
    {PadButton::DpadLeft, kLeft},
    {PadButton::DpadRight, kRight},
}};

}  // namespace

// Left on both stick and d-pad sets the same bit, while opposite inputs can set both turn bits.
// Comparisons are strict: a stick at 8000 is centred, at 8001 it turns right.
uint16_t ControlsPressed(const PadReading& reading) {
  uint16_t pressed = 0;
  for (const ButtonControl& b : kButtonLayout) {
    if (reading.Down(b.Button)) pressed |= Bit(b.Control);
  }
  const int32_t x = reading.Axis(PadAxis::LeftX);
  if (x < -kStickDeadZone) pressed |= Bit(kLeft);
  if (x > kStickDeadZone) pressed |= Bit(kRight);
  if (reading.Axis(PadAxis::RightTrigger) > kTriggerThreshold) pressed |= Bit(kUp);
  if (reading.Axis(PadAxis::LeftTrigger) > kTriggerThreshold) pressed |= Bit(kDown);
  return pressed;
}

int32_t PadAssignment::ShipOf(PadId id) const {
  // Free ships hold kNoPad, so searching for it would find the first free ship.
  if (id == kNoPad) return 0;
  for (int32_t s = 1; s <= kMaxShips; ++s) {
    if (ship_[static_cast<size_t>(s)] == id) return s;
  }
  return 0;
}

const PadAssignment::Known* PadAssignment::Find(PadId id) const {
  for (int32_t k = 0; k < knownCount_; ++k) {
    if (known_[static_cast<size_t>(k)].Id == id) return &known_[static_cast<size_t>(k)];
  }
  return nullptr;
}

void PadAssignment::Sync(const Gamepads& pads) {
  // Pads gone: their ships wait for them.
  for (int32_t s = 1; s <= kMaxShips; ++s) {
    const auto si = static_cast<size_t>(s);
    if (ship_[si] != kNoPad && pads.IndexOf(ship_[si]) < 0) {
      // awaited_ keeps the identity, by which the pad can claim the ship again.
      ship_[si] = kNoPad;
      ++changes_;
    }
  }
  // Moves the pads still present to the front in their order: of A, B, C with A gone, B goes to
  // slot 0, C to slot 1, and the count drops to 2.
  int32_t kept = 0;
  for (int32_t k = 0; k < knownCount_; ++k) {
    auto& known = known_[static_cast<size_t>(k)];
    if (pads.IndexOf(known.Id) >= 0) std::swap(known_[static_cast<size_t>(kept++)], known);
  }
  if (kept != knownCount_) ++changes_;
  knownCount_ = kept;

  // Pads new: a returning one takes back the ship that waits for it,
  // another the lowest free ship, one that waits for nobody first.
  for (int32_t i = 0; i < pads.Count(); ++i) {
    const PadInfo& pad = pads.Pad(i);
    if (Find(pad.Id) != nullptr || knownCount_ == kMaxPads) continue;
    Known& known = known_[static_cast<size_t>(knownCount_++)];
    known.Id = pad.Id;
    known.Identity = pad.Identity;
    ++changes_;
    // Each pass runs only if the one before found no ship. With ship 1 waiting for pad P, a new
    // pad Q takes ship 2 if that is free and waits for nobody; it gets ship 1 only when no such
    // ship is left.
    int32_t ship = 0;
    for (int32_t s = 1; s <= kMaxShips && ship == 0; ++s) {
      const auto si = static_cast<size_t>(s);
      if (ship_[si] == kNoPad && !awaited_[si].empty() && awaited_[si] == pad.Identity) ship = s;
    }
    for (int32_t s = 1; s <= kMaxShips && ship == 0; ++s) {
      const auto si = static_cast<size_t>(s);
      if (ship_[si] == kNoPad && awaited_[si].empty()) ship = s;
    }
    for (int32_t s = 1; s <= kMaxShips && ship == 0; ++s) {
      if (ship_[static_cast<size_t>(s)] == kNoPad) ship = s;
    }
    if (ship == 0) continue;
    ship_[static_cast<size_t>(ship)] = pad.Id;
    awaited_[static_cast<size_t>(ship)] = pad.Identity;
  }
}

void PadAssignment::Assign(PadId id, int32_t ship) {
  const Known* pad = Find(id);
  if (pad == nullptr || ship < 0 || ship > kMaxShips) return;
  const int32_t from = ShipOf(id);
  if (from == ship) return;
  if (ship != 0) {
    const auto ti = static_cast<size_t>(ship);
    const PadId other = ship_[ti];
    // The old ship takes the target's pad: with A on ship 1 and B on 3, Assign(A, 3) puts B on 1.
    // Had ship 3 been free, ship 1 would end up free and waiting for nobody.
    if (from != 0) {
      const auto fi = static_cast<size_t>(from);
      ship_[fi] = other;
      const Known* otherPad = Find(other);
      awaited_[fi] = otherPad != nullptr ? otherPad->Identity : std::string();
    }
    ship_[ti] = id;
    awaited_[ti] = pad->Identity;
  } else {
    // from is not 0 here, as equal values returned above. Clearing the identity lets any new pad
    // take the ship.
    ship_[static_cast<size_t>(from)] = kNoPad;
    awaited_[static_cast<size_t>(from)].clear();
  }
  ++changes_;
}

void PadAssignment::FlyOwnShip(int32_t ship) {
  // Past this check the target is free, so Assign moves the pad rather than swapping two.
  if (ship < 1 || ship > kMaxShips || PadOf(ship) != kNoPad) return;
  for (int32_t other = 1; other <= kMaxShips; ++other) {
    if (PadOf(other) != kNoPad) {
      Assign(PadOf(other), ship);
      return;
    }
  }
}

void GamepadControls::Refresh() {
  pads_.Poll();
  assignment_.Sync(pads_);
}

void GamepadControls::PressControls(const Game& game, KeyStateArray& keys) {
  Refresh();
  const int32_t ships = std::min(game.ShipCount, game.World.Ships.Count());
  for (int32_t i = 1; i <= ships; ++i) {
    const Ship& ship = game.World.Ships[i];
    const PadId id = assignment_.PadOf(i);
    const int32_t index = pads_.IndexOf(id);
    if (index >= 0) {
      const uint16_t pressed = ControlsPressed(pads_.Pad(index).Reading);
      for (int32_t c = 0; c < kControlCount; ++c) {
        if ((pressed & Bit(c)) == 0) continue;
        const int32_t code = ship.*kControls[static_cast<size_t>(c)].Field;
        // Only the keyboard ends a game.
        if (code > 0 && code < static_cast<int32_t>(keys.size()) && code != kEscapeCode) {
          keys[static_cast<size_t>(code)] = 128;
        }
      }
    }
    // Called for ships without a pad too, so the remembered health stays current and a pad that
    // takes the ship later does not rumble for old damage.
    Feedback(ship, i, index >= 0 ? id : kNoPad, index >= 0 && pads_.Pad(index).CanRumble);
  }
}

void GamepadControls::Feedback(const Ship& ship, int32_t i, PadId pad, bool canRumble) {
  const auto si = static_cast<size_t>(i);
  const bool exploded = ship.Exploding && !exploding_[si];
  const bool hit = ship.Health < health_[si];
  // Until seen_ is set there is no earlier frame to compare with, so the first one never rumbles.
  // After that a drop in health from 80 to 65 is a hit, and an explosion takes precedence over it.
  if (seen_[si] && canRumble) {
    if (exploded) {
      pads_.Rumble(pad, kExplosionStrength, kExplosionMilliseconds);
    } else if (hit && !ship.Exploding) {
      pads_.Rumble(pad, kHitStrength, kHitMilliseconds);
    }
  }
  seen_[si] = true;
  health_[si] = ship.Health;
  exploding_[si] = ship.Exploding;
}

}  // namespace skirmora
