#include "audio/playring.h"
#include "sim/rules.h"

namespace skirmora {

void CollisionTest(Game& game, int32_t i, int32_t j) {
  Ship& a = game.Ships[i];
  const Ship& b = game.Ships[j];
  if (!b.Alive || !a.Alive || j == i) return;
  if (Distance(b.X, b.Y, a.X, a.Y) <= 32) {
    KillShip(game, i);
    KillShip(game, j);
  }
}

// No exception for the firing ship: a ship can run into its own shots.
void HitTest(Game& game, int32_t i, int32_t k, int32_t j) {
  Bullet& b = game.Ships[i].Bullets[k];
  Ship& ship = game.Ships[j];
  // Runs 150 times per ship pair and frame: the distance only matters when
  // both are alive.
  if (!b.Alive || !ship.Alive) return;
  if (Distance(b.X, b.Y, ship.X, ship.Y) > 25) return;
  b.Alive = false;
  ship.Health = ship.Health - b.Damage;
  if (b.Kind == 0) PlayRing(game.LaserExpSounds);
  if (b.Kind == 1) PlayRing(game.RocketExpSounds);
  SparkBurst(game, b.X, b.Y);
}

}  // namespace skirmora
