/*
 * Settles contact between two ships and a projectile's strike on one; a strike only lowers Health
 * and leaves the killing to DeathTest.
 */
#include "sim/rules.h"

namespace skirmora {
namespace {

constexpr double kShipContact = 32;  // ships this near collide

}  // namespace

void CollisionTest(Step& step, int32_t i, int32_t j) {
  Ship& a = step.World.Ships[i];
  const Ship& b = step.World.Ships[j];
  if (!b.Alive || !a.Alive || j == i) return;
  // Exactly 32 apart still counts, and both ships are killed whatever their health.
  if (Distance(b.X, b.Y, a.X, a.Y) <= kShipContact) {
    KillShip(step, i);
    KillShip(step, j);
  }
}

void ProjectileHit(Step& step, Bullet& b, Ship& ship) {
  b.Alive = false;
  ship.Health = ship.Health - b.Damage;
  if (b.Kind == kLaserKind) PlayRing(step, Ring::LaserExp);
  if (b.Kind == kRocketKind) PlayRing(step, Ring::RocketExp);
  SparkBurst(step, b.X, b.Y);
}

}  // namespace skirmora
