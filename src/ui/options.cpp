// Until the Options dialog lands, the program starts a game at once with
// START's default settings.
#include "ui/options.h"

#include "platform/guard.h"
#include "setup/launch.h"

namespace skirmora {

void ShowOptions(Game& game) {
  game.ShowFPS = true;
  game.ShipCount = 2;
  game.HelpKeys = true;
  game.GameMode = "Hot seat";
  RunGuarded(game.Sys, [&] { StartGame(game); });
}

}  // namespace skirmora
