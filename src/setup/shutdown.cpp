/*
 * Hands display, keyboard and cursor back before the program ends.
 */
#include "setup/shutdown.h"

namespace skirmora {

void CloseDX(Game& game) {
  GiveBackDisplay(game);
  game.Sys.EndProgram(0);
}

void GiveBackDisplay(Game& game) {
  game.DDraw->RestoreDisplayMode();
  game.DDraw->SetCooperativeLevel(game.GameHWnd, DDSCL_NORMAL);
  game.KeyboardDevice->Unacquire();
  RestoreCursor(game);
}

void RestoreCursor(Game& game) {
  // From a counter of -2 the calls return -1, then 0, which stops the loop.
  while (game.Sys.ShowCursor(true) < 0) {
  }
}

}  // namespace skirmora
