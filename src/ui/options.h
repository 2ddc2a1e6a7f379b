#pragma once
#include "setup/game.h"

namespace skirmora {

// Shows the start-up Options dialog; from then on the dialogs' events drive the program.
void ShowOptions(Game& game);

}  // namespace skirmora
