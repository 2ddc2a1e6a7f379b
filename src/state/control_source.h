#pragma once
// Something besides the keyboard that presses ships' controls: a game
// controller, a computer pilot, a peer over the network. Each frame, after
// the keyboard is read and before the rules look at the snapshot, every
// source sets the snapshot bytes of the key codes its ships are bound to, so
// that to the rules it is exactly a player at the keys.
#include "platform/keyboard.h"

namespace skirmora {

struct Game;

class ControlSource {
 public:
  virtual ~ControlSource() = default;
  // `game` is the state the last frame left; `keys` is this frame's snapshot.
  // Called once per frame, so a source may count frames itself.
  virtual void PressControls(const Game& game, KeyStateArray& keys) = 0;
};

}  // namespace skirmora
