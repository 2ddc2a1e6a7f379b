#include <algorithm>

#include "audio/playring.h"
#include "setup/rounding.h"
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
constexpr Weapon kLaser{10, 10, 2, 0};
constexpr Weapon kRocket{200, 5, 20, 1};

constexpr double kMuzzle = 35;  // a shot leaves this far ahead of the ship's centre
constexpr int32_t kMaxHomingTurn = 7;

bool Pressed(const Game& game, int32_t code) { return game.KeyState[static_cast<size_t>(code)] != 0; }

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

// d / 6 rounded half to even, worked out in whole numbers: the same as
// rounding the real quotient (a tie is exactly a remainder of 3), without a
// division of reals in every homing projectile's path.
int32_t SixthHalfEven(int32_t d) {
  const int32_t m = d < 0 ? -d : d;
  const int32_t q = m / 6;
  const int32_t r = m % 6;
  const int32_t up = r > 3 || (r == 3 && q % 2 == 1) ? 1 : 0;
  return d < 0 ? -(q + up) : q + up;
}

// Turns toward `n` the short way, a sixth of the difference and at most 7
// degrees; a difference beyond 180 either way is crossed through 0.
int32_t Home(int32_t heading, int32_t n) {
  const int32_t d = heading - n;
  const int32_t t = std::clamp(SixthHalfEven(d), -kMaxHomingTurn, kMaxHomingTurn);
  return d >= -180 && d <= 180 ? heading - t : heading + t;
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

  // Projectiles of a dead ship home too. The search only matters to homing,
  // and Distance has no effects.
  if (game.HelpKeys && Pressed(game, ship.KeyHelp2)) {
    const int32_t target = NearestTarget(game, b.X, b.Y, i, 10000);
    if (target != 0) {
      const Ship& other = game.Ships[target];
      int32_t n = ToInt32(GetAngle(game, b.X, b.Y, other.X, other.Y));
      if (n > 359) n -= 360;
      if (n < 0) n += 360;
      b.Heading = Home(b.Heading, n);
    }
  }
  if (b.Heading > 359) b.Heading -= 360;
  if (b.Heading < 0) b.Heading += 360;

  b.X = b.X + b.Speed * CosDeg(b.Heading);
  b.Y = b.Y + b.Speed * SinDeg(b.Heading);

  // Projectiles fly 200 pixels past the screen before they end; no wrap.
  if (b.X < -200 || b.X > 1224) b.Alive = false;
  if (b.Y < -200 || b.Y > 968) b.Alive = false;

  // Drawn also in the frame that ended it: it lies off the screen then.
  const auto& sprites = b.Kind == 0 ? game.LaserSurf[i] : game.RocketSurf[i];
  game.BackBuffer->BltFast(ToInt32(b.X - 21), ToInt32(b.Y - 21), *sprites[static_cast<size_t>(b.Heading)],
                           game.BulletRect, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
}

}  // namespace skirmora
