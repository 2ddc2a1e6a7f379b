#include <array>
#include <cmath>

#include "sim/rules.h"
#include "state/rounding.h"

namespace skirmora {
namespace {

struct Corner {
  double X;
  double Y;
};
// Each ship starts 150 pixels in from two edges of its own corner.
constexpr std::array<Corner, kMaxShips> kStartCorners = {{{150, 150}, {874, 150}, {150, 618}, {874, 618}}};

}  // namespace

void SpawnShip(Step& step, int32_t i) {
  Ship& ship = step.World.Ships[i];
  const Corner corner = kStartCorners[static_cast<size_t>(i - 1)];
  ship.X = corner.X;
  ship.Y = corner.Y;
  ship.VX = 0;
  ship.VY = 0;
  ship.Heading = ToInt32(NextRandom(step) * 359);
  ship.Health = 100;
  ship.Alive = true;
}

void KillShip(Step& step, int32_t i) {
  Ship& ship = step.World.Ships[i];
  ship.ExplosionX = ToInt32(ship.X);
  ship.ExplosionY = ToInt32(ship.Y);
  ship.Exploding = true;
  ship.Alive = false;
  PlayRing(step, Ring::ShipExp);
}

void ExplosionStep(Step& step, int32_t i) {
  Ship& ship = step.World.Ships[i];
  if (std::floor(ship.ExplosionFrame) > 20) {
    ship.Exploding = false;
    ship.ExplosionFrame = 0;
    SpawnShip(step, i);
    return;
  }
  // Cells 20 and 21 lie past the end of the strip, so the last steps draw
  // nothing and the picture is gone just before the ship comes back.
  const int32_t cell = ToInt32(ship.ExplosionFrame);
  ship.ExplosionFrame += 0.25;
  Show(step, Effect::Explosion, ship.ExplosionX - 60, ship.ExplosionY - 60, i, cell);
}

}  // namespace skirmora
