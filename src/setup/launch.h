#pragma once
#include <functional>

#include "net/session.h"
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

// A network game, once the session has its start: the host's ship count,
// help keys, bindings and random numbers, this machine's own frame-rate
// counter, then as StartGame. A game the network ends (a machine gone or
// out of step) restores the desktop and ends the program with the reason.
void StartNetworkGame(Game& game, net::Session& session);

}  // namespace skirmora
