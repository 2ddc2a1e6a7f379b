/*
 * Drives Main and PrepareGame with no dialog or frame loop.
 */
#include "setup/headless_game.h"

#include "setup/launch.h"

namespace skirmora {

void LaunchHotSeat(Game& game, const HotSeatSettings& settings) {
  game.ShipCount = settings.ShipCount;
  game.ShowFPS = settings.ShowFPS;
  game.HelpKeys = settings.HelpKeys;
  game.GameMode = "Hot seat";
  // PrepareGame reads ShipCount and GameMode, so both are stored first.
  PrepareGame(game);
}

HeadlessGame::HeadlessGame(HeadlessPlatform::Options options) : Sys(std::move(options)) { Main(State, nullptr); }

}  // namespace skirmora
