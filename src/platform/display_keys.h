#pragma once
// Alt+Enter belongs to the display, not to the ships: it switches between a
// window and full screen, and the game never sees that Enter.
//
// Only the left Alt counts: the right one is ship 3's Fire1, and in a hot
// seat game one player holding it while another presses Enter (ship 4's
// Armour) is play, not a request. Either Enter does; NumPad Enter is ship
// 1's Fire1, so it too is kept from the game until it is let go, however
// long that takes and whatever Alt does meanwhile.
#include <array>
#include <cstdint>

#include "platform/keyboard.h"

namespace skirmora {

class DisplayKeys {
 public:
  // A key went down (the game's code): `leftAlt` whether Left Alt is held
  // with it, `repeat` whether it is the system repeating a held key. True
  // when the press asks for the other of window and full screen.
  bool KeyDown(uint8_t code, bool leftAlt, bool repeat);

  // Lifts from a snapshot of the keyboard the keys a switch took; a key is
  // the game's again once a snapshot shows it up.
  void Hide(KeyStateArray& state);

 private:
  std::array<uint8_t, 2> taken_{};  // an Enter each, 0 when free
};

}  // namespace skirmora
