#include "state/game.h"

namespace skirmora {

Game::Game(Platform& platform) : Sys(platform), Random(std::make_unique<SeededRandom>()) {
  // Room for any count the counter can show, so updating it never allocates.
  FPSText.reserve(32);
}

Game::~Game() = default;

SoundRing& Game::RingOf(Ring ring) {
  switch (ring) {
    case Ring::Laser: return LaserSounds;
    case Ring::Rocket: return RocketSounds;
    case Ring::LaserExp: return LaserExpSounds;
    case Ring::RocketExp: return RocketExpSounds;
    case Ring::ShipExp: break;
  }
  return ShipExpSounds;
}

}  // namespace skirmora
