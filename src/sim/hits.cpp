/*
 * Settles contact between ships and between projectile and ship: colliding ships are both killed
 * whatever their health, while a hit ends the projectile and only lowers health.
 */
#include "audio/playring.h"
#include "sim/rules.h"

namespace skirmora {
namespace {

constexpr double kShipContact = 32;  // ships this near collide

}  // namespace

void CollisionTest(Game& game, int32_t i, int32_t j) {
  Ship& a = game.Ships[i];
  const Ship& b = game.Ships[j];
  if (!b.Alive || !a.Alive || j == i) return;
  if (Distance(b.X, b.Y, a.X, a.Y) <= kShipContact) {
    KillShip(game, i);
    KillShip(game, j);
  }
}

void ProjectileHit(Game& game, Bullet& b, Ship& ship) {
  b.Alive = false;
  // May fall below 0; the ship stays alive until its next DeathTest.
  ship.Health = ship.Health - b.Damage;
  if (b.Kind == kLaserKind) PlayRing(game.LaserExpSounds);
  if (b.Kind == kRocketKind) PlayRing(game.RocketExpSounds);
  SparkBurst(game, b.X, b.Y);
}

}  // namespace skirmora
