#pragma once
#include "state/game.h"

namespace skirmora {

// Loads the five sound rings and starts the music; the last step of the set-up.
void InitSound(Game& game);

}  // namespace skirmora
