// The weapons: firing, and the projectile step of one slot (homing, flight,
// bounds, drawing). The projectile loop the frame runs is in
// projectile_engine.cpp; ProjectilesAndHitsInSlotOrder below says what it does.
#include "audio/playring.h"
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

void Fire(Ship& ship, const Weapon& weapon, SoundRing& sound) {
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
  PlayRing(sound);
}

}  // namespace

void FireWeapons(Game& game, int32_t i) {
  Ship& ship = game.Ships[i];
  if (ship.LaserCooldown > 0) ship.LaserCooldown -= 1;
  if (Pressed(game, ship.KeyFire1) && ship.LaserCooldown == 0) {
    ship.LaserCooldown = kLaser.Cooldown;
    Fire(ship, kLaser, game.LaserSounds);
  }
  if (ship.RocketCooldown > 0) ship.RocketCooldown -= 1;
  if (Pressed(game, ship.KeyFire2) && ship.RocketCooldown == 0) {
    ship.RocketCooldown = kRocket.Cooldown;
    Fire(ship, kRocket, game.RocketSounds);
  }
}

void ProjectileStep(Game& game, int32_t i, int32_t k) {
  Ship& ship = game.Ships[i];
  Bullet& b = ship.Bullets[k];
  // Projectiles of a dead ship home too.
  Aim aim{false, {0, 0}};
  if (game.HelpKeys && Pressed(game, ship.KeyHelp2)) aim = AimAtNearest(b, LiveShips(game, i));
  FlyProjectile(b, aim.Found, aim.Found ? HeadingToward(game, aim.To) : 0);
  DrawProjectile(game, b, ProjectileSprite(game, i, b));
}

// The definition of a ship's projectile loop, slot after slot as written.
// The frame runs ProjectilesAndHits instead, which must give the same to
// the last bit (state, drawings, sounds in order); the tests hold it to this.
void ProjectilesAndHitsInSlotOrder(Game& game, int32_t i) {
  for (int32_t k = 1; k <= kBulletSlots; ++k) {
    if (game.Ships[i].Bullets[k].Alive) ProjectileStep(game, i, k);
    for (int32_t j = 1; j <= game.ShipCount; ++j) {
      if (k == 1) CollisionTest(game, i, j);
      HitTest(game, i, k, j);
    }
  }
}

}  // namespace skirmora
