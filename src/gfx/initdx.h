#pragma once
#include "state/game.h"

namespace skirmora {

// Takes the full-screen display, opens the keyboard and the sound device,
// shows the loading picture, loads and turns every picture, builds the
// background, sets the colour keys and ends with InitSound.
void InitDX(Game& game, WindowHandle window);

}  // namespace skirmora
