#include <array>
#include <cmath>

#include "audio/playring.h"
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

constexpr int32_t kExplosionCell = 120;

}  // namespace

void SpawnShip(Game& game, int32_t i) {
  Ship& ship = game.Ships[i];
  const Corner corner = kStartCorners[static_cast<size_t>(i - 1)];
  ship.X = corner.X;
  ship.Y = corner.Y;
  ship.VX = 0;
  ship.VY = 0;
  ship.Heading = ToInt32(game.Random->Next() * 359);
  ship.Health = 100;
  ship.Alive = true;
}

void KillShip(Game& game, int32_t i) {
  Ship& ship = game.Ships[i];
  ship.ExplosionX = ToInt32(ship.X);
  ship.ExplosionY = ToInt32(ship.Y);
  ship.Exploding = true;
  ship.Alive = false;
  PlayRing(game.ShipExpSounds);
}

void ExplosionStep(Game& game, int32_t i) {
  Ship& ship = game.Ships[i];
  if (std::floor(ship.ExplosionFrame) > 20) {
    ship.Exploding = false;
    ship.ExplosionFrame = 0;
    SpawnShip(game, i);
    return;
  }
  // Cells 20 and 21 lie past the end of the strip, so the last steps draw
  // nothing and the picture is gone just before the ship comes back.
  const int32_t c = ToInt32(ship.ExplosionFrame);
  game.ExpRect = Rect{kExplosionCell * c, 0, kExplosionCell * c + kExplosionCell, kExplosionCell};
  ship.ExplosionFrame += 0.25;
  game.BackBuffer->BltFast(ship.ExplosionX - 60, ship.ExplosionY - 60, *game.ExpSurf, game.ExpRect,
                           DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
}

}  // namespace skirmora
