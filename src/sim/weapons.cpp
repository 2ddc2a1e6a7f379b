// The weapons: firing, and the projectile step of one slot (homing, flight,
// bounds, drawing). The projectile loop the frame runs is in
// projectile_engine.cpp; ProjectilesAndHitsInSlotOrder below says what it does.
#include "sim/constants.h"
#include "sim/projectile_flight.h"
#include "sim/rules.h"
#include "sim/targets.h"
#include "sim/trig.h"

namespace skirmora {
namespace {

struct Weapon {
  int32_t Cooldown;
  int32_t Speed;
  int32_t Damage;
  int32_t Kind;
};
constexpr Weapon kLaser{10, kLaserSpeed, 2, kLaserKind};
constexpr Weapon kRocket{200, kRocketSpeed, 20, kRocketKind};

void Fire(Step& step, Ship& ship, const Weapon& weapon, Ring sound) {
  ship.BulletIndex += 1;
  if (ship.BulletIndex > kBulletSlots) ship.BulletIndex = 1;
  // The ring takes the slot whatever it holds, also a projectile still flying.
  Bullet& b = ship.Bullets[ship.BulletIndex];
  b.Alive = true;
  b.X = ship.X + kMuzzle * CosDeg(ship.Heading);
  b.Y = ship.Y + kMuzzle * SinDeg(ship.Heading);
  b.Heading = ship.Heading;
  b.Speed = weapon.Speed;
  b.Kind = weapon.Kind;
  b.Damage = weapon.Damage;
  PlayRing(step, sound);
}

}  // namespace

void FireWeapons(Step& step, int32_t i) {
  Ship& ship = step.World.Ships[i];
  if (ship.LaserCooldown > 0) ship.LaserCooldown -= 1;
  if (Pressed(step, ship.KeyFire1) && ship.LaserCooldown == 0) {
    ship.LaserCooldown = kLaser.Cooldown;
    Fire(step, ship, kLaser, Ring::Laser);
  }
  if (ship.RocketCooldown > 0) ship.RocketCooldown -= 1;
  if (Pressed(step, ship.KeyFire2) && ship.RocketCooldown == 0) {
    ship.RocketCooldown = kRocket.Cooldown;
    Fire(step, ship, kRocket, Ring::Rocket);
  }
}

void ProjectileStep(Step& step, int32_t i, int32_t k) {
  Ship& ship = step.World.Ships[i];
  Bullet& b = ship.Bullets[k];
  // Projectiles of a dead ship home too.
  Aim aim{false, {0, 0}};
  if (step.Settings.HelpKeys && Pressed(step, ship.KeyHelp2)) aim = AimAtNearest(b, LiveShips(step, i));
  FlyProjectile(b, aim.Found, aim.Found ? HeadingToward(step, aim.To) : 0);
  DrawProjectile(step, i, b);
}

// The definition of a ship's projectile loop, slot after slot as written.
// The frame runs ProjectilesAndHits instead, which must give the same to
// the last bit (state, drawings, sounds in order); the tests hold it to this.
void ProjectilesAndHitsInSlotOrder(Step& step, int32_t i) {
  for (int32_t k = 1; k <= kBulletSlots; ++k) {
    if (step.World.Ships[i].Bullets[k].Alive) ProjectileStep(step, i, k);
    for (int32_t j = 1; j <= step.Settings.ShipCount; ++j) {
      if (k == 1) CollisionTest(step, i, j);
      HitTest(step, i, k, j);
    }
  }
}

}  // namespace skirmora
