#pragma once
#include "state/game.h"

namespace skirmora {

// The only way a game ends: gives the display and keyboard back, shows the
// cursor and ends the program (a network game takes the two steps apart, to
// let its last messages go in between).
[[noreturn]] void CloseDX(Game& game);

// CloseDX short of ending the program: the display and keyboard given back,
// the cursor shown, for an end that has more to say.
void GiveBackDisplay(Game& game);

// Raises the system's cursor display counter until the cursor shows.
void RestoreCursor(Game& game);

}  // namespace skirmora
