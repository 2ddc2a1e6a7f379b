#pragma once
// Something besides the keyboard that presses ships' controls: a game
// controller, a computer pilot, a peer over the network. Each frame, after
// the keyboard is read and before the rules look at the snapshot, every
// source sets the snapshot bytes of the key codes its ships are bound to, so
// that to the rules it is exactly a player at the keys.
#include <cstddef>

#include "platform/keyboard.h"

namespace skirmora {

struct Game;

// Frames a rewinding game can go back to: each keeps its state in the slot
// of its number modulo this.
inline constexpr size_t kRewindSlots = 32;

class ControlSource {
 public:
  virtual ~ControlSource() = default;
  // `game` is the state the last frame left; `keys` is this frame's snapshot.
  // Called once per frame, so a source may count frames itself.
  virtual void PressControls(const Game& game, KeyStateArray& keys) = 0;
  // A source whose presses depend on the frames it has seen (a pilot) keeps
  // that memory in a slot beside the game's state, and takes it back with
  // the state, so that frames played again press just as they did.
  virtual void Keep(size_t /*slot*/) {}
  virtual void Recall(size_t /*slot*/) {}
};

}  // namespace skirmora
