#pragma once
#include <functional>

#include "state/game.h"

namespace skirmora {

// The program's start: seeds the random numbers, makes ships 1 to 4 with
// their default bindings, then hands over to the front end.
void Main(Game& game, const std::function<void(Game&)>& showOptions);

// Everything START does before the frame loop: sizes the ship table, fixes
// the source rectangles and sets up display, keyboard, pictures and sounds.
// Returns false (and does nothing more) unless GameMode is "Hot seat".
bool PrepareGame(Game& game);

// START's hand-over: PrepareGame, then the frame loop, and CloseDX when
// Escape ends it. Returns only if the game did not start.
void StartGame(Game& game);

}  // namespace skirmora
