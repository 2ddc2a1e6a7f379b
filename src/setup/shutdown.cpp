#include "setup/shutdown.h"

namespace skirmora {

void CloseDX(Game& game) {
  game.DDraw->RestoreDisplayMode();
  game.DDraw->SetCooperativeLevel(game.GameHWnd, DDSCL_NORMAL);
  game.KeyboardDevice->Unacquire();
  RestoreCursor(game);
  game.Sys.EndProgram(0);
}

void RestoreCursor(Game& game) {
  while (game.Sys.ShowCursor(true) < 0) {
  }
}

}  // namespace skirmora
