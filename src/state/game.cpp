#include "state/game.h"

namespace skirmora {

Game::Game(Platform& platform) : Sys(platform), Random(std::make_unique<SeededRandom>()) {
  // Room for any count the counter can show, so updating it never allocates.
  FPSText.reserve(32);
}

Game::~Game() = default;

}  // namespace skirmora
