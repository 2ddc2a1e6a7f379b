// The weapons: firing, and the projectile step of one slot (homing, flight,
// bounds, drawing). The projectile loop the frame runs is in
// projectile_engine.cpp; ProjectilesAndHitsInSlotOrder below says what it does.
#include <algorithm>
#include <array>

#include "audio/playring.h"
#include "sim/rules.h"
#include "sim/targets.h"
#include "sim/trig.h"
#include "state/rounding.h"

namespace skirmora {
namespace {

struct Weapon {
  int32_t Cooldown;
  int32_t Speed;
  int32_t Damage;
  int32_t Kind;
};
constexpr Weapon kLaser{10, 10, 2, kLaserKind};
constexpr Weapon kRocket{200, 5, 20, kRocketKind};

constexpr double kMuzzle = 35;  // a shot leaves this far ahead of the ship's centre
constexpr int32_t kMaxHomingTurn = 7;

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

// The turn toward a heading `d` degrees away, d / 6 rounded half to even
// and at most 7 degrees either way, worked out in whole numbers: the same
// as rounding the real quotient (a tie is exactly a remainder of 3).
constexpr int32_t HomingTurn(int32_t d) {
  const int32_t m = d < 0 ? -d : d;
  const int32_t q = m / 6;
  const int32_t r = m % 6;
  // Up past a remainder of 3, and at 3 to an even quotient.
  const int32_t t = std::min(q + (r + (q & 1) > 3 ? 1 : 0), kMaxHomingTurn);
  return d < 0 ? -t : t;
}

// Turns toward `n` the short way; a difference beyond 180 either way is
// crossed through 0.
constexpr int32_t HomeByRule(int32_t heading, int32_t n) {
  const int32_t d = heading - n;
  const int32_t t = HomingTurn(d);
  return d >= -180 && d <= 180 ? heading - t : heading + t;
}

// What Home adds to a heading d degrees from its target, for headings and
// targets 0..359: one look-up in place of a division and the branches of
// the rule, which go either way from one projectile to the next.
constexpr int32_t kMaxHeadingDifference = 359;
constexpr auto kHomingChange = [] {
  std::array<int8_t, 2 * kMaxHeadingDifference + 1> change{};
  for (int32_t d = -kMaxHeadingDifference; d <= kMaxHeadingDifference; ++d) {
    change[static_cast<size_t>(d + kMaxHeadingDifference)] = static_cast<int8_t>(HomeByRule(d, 0) - d);
  }
  return change;
}();

int32_t Home(int32_t heading, int32_t n) {
  const int32_t d = heading - n;
  if (d < -kMaxHeadingDifference || d > kMaxHeadingDifference) return HomeByRule(heading, n);
  return heading + kHomingChange[static_cast<size_t>(d + kMaxHeadingDifference)];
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

void FlyProjectile(Bullet& b, bool homing, int32_t toward) {
  if (homing) b.Heading = Home(b.Heading, toward);
  b.Heading = WrapHeading(b.Heading);

  const CosSin& way = Trig()[static_cast<size_t>(b.Heading)];
  b.X = b.X + b.Speed * way.Cos;
  b.Y = b.Y + b.Speed * way.Sin;

  // Projectiles fly 200 pixels past the screen before they end; no wrap.
  if (b.X < -200 || b.X > 1224) b.Alive = false;
  if (b.Y < -200 || b.Y > 968) b.Alive = false;
}

// Drawn also in the frame that ended it: it lies off the screen then.
void DrawProjectile(Game& game, int32_t i, const Bullet& b) {
  game.BackBuffer->BltFast(ToInt32(b.X - 21), ToInt32(b.Y - 21), ProjectileSprite(game, i, b), game.BulletRect,
                           DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
}

const Surface& ProjectileSprite(const Game& game, int32_t i, const Bullet& b) {
  const auto& sprites = b.Kind == kLaserKind ? game.LaserSurf[i] : game.RocketSurf[i];
  return *sprites[static_cast<size_t>(b.Heading)];
}

void ProjectileStep(Game& game, int32_t i, int32_t k) {
  Ship& ship = game.Ships[i];
  Bullet& b = ship.Bullets[k];
  // Projectiles of a dead ship home too.
  Aim aim{false, {0, 0}};
  if (game.HelpKeys && Pressed(game, ship.KeyHelp2)) aim = AimAtNearest(b, LiveShips(game, i));
  FlyProjectile(b, aim.Found, aim.Found ? HeadingToward(game, aim.To) : 0);
  DrawProjectile(game, i, b);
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
