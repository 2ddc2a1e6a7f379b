#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "audio/playring.h"
#include "state/rounding.h"
#include "sim/heading_estimate.h"
#include "sim/rules.h"
#include "sim/targets.h"
#include "sim/trig.h"

#include "platform/simd.h"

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

// The live ships as one projectile loop sees them, in index order: where
// those a projectile of ship `self` may home on are (every live ship but
// `self`), and which it may hit and where (every live ship, `self` included).
struct Targets {
  int32_t Count = 0;
  std::array<double, kMaxShips> X{};
  std::array<double, kMaxShips> Y{};
  int32_t Hittable = 0;
  std::array<int32_t, kMaxShips> HitIndex{};
  std::array<double, kMaxShips> HitX{};
  std::array<double, kMaxShips> HitY{};
};

Targets LiveShips(const Game& game, int32_t self) {
  Targets t;
  const int32_t count = game.ShipCount;
  for (int32_t j = 1; j <= count; ++j) {
    const Ship& other = game.Ships[j];
    if (!other.Alive) continue;
    const size_t h = static_cast<size_t>(t.Hittable++);
    t.HitIndex[h] = j;
    t.HitX[h] = other.X;
    t.HitY[h] = other.Y;
    if (j == self) continue;
    const size_t n = static_cast<size_t>(t.Count++);
    t.X[n] = other.X;
    t.Y[n] = other.Y;
  }
  return t;
}

// Where a projectile homes: the differences from it to its nearest enemy
// (GetAngle's dx and dy).
struct Aim {
  bool Found;
  Direction To;
};

// The nearest-target search of a projectile, as NearestTarget, over the
// ships looked at once for the whole loop.
inline Aim AimAtNearest(const Bullet& b, const Targets& targets) {
  int32_t best = 10000;
  double bestSquare = 1e8;
  int32_t target = -1;
  for (int32_t n = 0; n < targets.Count; ++n) {
    const size_t c = static_cast<size_t>(n);
    const double square = std::pow(targets.X[c] - b.X, 2) + std::pow(targets.Y[c] - b.Y, 2);
    if (square >= bestSquare) continue;
    const double d = std::sqrt(square);
    if (d < best) {
      best = ToInt32(d);
      bestSquare = static_cast<double>(best) * best;
      target = n;
    }
  }
  if (target < 0) return Aim{false, {0, 0}};
  const size_t c = static_cast<size_t>(target);
  return Aim{true, {targets.X[c] - b.X, targets.Y[c] - b.Y}};
}

#if SKIRMORA_SSE2
// AimAtNearest for two projectiles at once, one in each half of a register,
// without branches: the same squares, roots (sqrtpd rounds as std::sqrt
// does), comparisons and rounded best distance, so the same target. The
// test of the square against the best distance squared is left out: the
// root is correctly rounded and the best distance a whole number, so a
// square at or above its square has a root at or above it, and the test of
// the root alone decides the same.
// The places of the ships to home on, each in both halves of a register.
struct TargetLanes {
  int32_t Count = 0;
  __m128d X[kMaxShips];
  __m128d Y[kMaxShips];
};

TargetLanes InLanes(const Targets& targets) {
  TargetLanes lanes;
  lanes.Count = targets.Count;
  for (size_t c = 0; c < static_cast<size_t>(targets.Count); ++c) {
    lanes.X[c] = _mm_set1_pd(targets.X[c]);
    lanes.Y[c] = _mm_set1_pd(targets.Y[c]);
  }
  return lanes;
}

inline void AimPairAtNearest(const Bullet& b0, const Bullet& b1, const TargetLanes& targets, Aim& a0, Aim& a1) {
  const __m128d x = _mm_set_pd(b1.X, b0.X);
  const __m128d y = _mm_set_pd(b1.Y, b0.Y);
  __m128d best = _mm_set1_pd(10000);
  __m128d found = _mm_setzero_pd();
  __m128d bestDX = _mm_setzero_pd();
  __m128d bestDY = _mm_setzero_pd();
  for (int32_t n = 0; n < targets.Count; ++n) {
    const size_t c = static_cast<size_t>(n);
    const __m128d dx = _mm_sub_pd(targets.X[c], x);
    const __m128d dy = _mm_sub_pd(targets.Y[c], y);
    const __m128d d = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
    const __m128d nearer = _mm_cmplt_pd(d, best);
    const __m128d rounded = _mm_cvtepi32_pd(_mm_cvtpd_epi32(d));
    best = _mm_or_pd(_mm_and_pd(nearer, rounded), _mm_andnot_pd(nearer, best));
    found = _mm_or_pd(found, nearer);
    bestDX = _mm_or_pd(_mm_and_pd(nearer, dx), _mm_andnot_pd(nearer, bestDX));
    bestDY = _mm_or_pd(_mm_and_pd(nearer, dy), _mm_andnot_pd(nearer, bestDY));
  }
  const int mask = _mm_movemask_pd(found);
  const __m128d highDX = _mm_unpackhi_pd(bestDX, bestDX);
  const __m128d highDY = _mm_unpackhi_pd(bestDY, bestDY);
  a0 = (mask & 1) != 0 ? Aim{true, {_mm_cvtsd_f64(bestDX), _mm_cvtsd_f64(bestDY)}} : Aim{false, {0, 0}};
  a1 = (mask & 2) != 0 ? Aim{true, {_mm_cvtsd_f64(highDX), _mm_cvtsd_f64(highDY)}} : Aim{false, {0, 0}};
}
#endif

// GetAngle's arctangent, in full.
inline double Arctan(const Direction& to) { return AngleNeedsArctan(to.DX) ? std::atan(to.DY / to.DX) : 0; }

// GetAngle's result as a whole-number heading 0..359. Changes GetAngle's
// last angle, so it goes in slot order.
inline int32_t HeadingToward(Game& game, const Direction& to) {
  return WrapHeading(ToInt32(AngleFromArctan(game, to.DX, to.DY, Arctan(to))));
}

// The rest of the projectile step up to its drawing: the turn toward the
// target's heading if it has one, motion, bounds. Only the projectile
// itself changes.
inline void FinishFlight(Bullet& b, const Aim& aim, int32_t toward) {
  if (aim.Found) b.Heading = Home(b.Heading, toward);
  b.Heading = WrapHeading(b.Heading);

  const CosSin& way = Trig()[static_cast<size_t>(b.Heading)];
  b.X = b.X + b.Speed * way.Cos;
  b.Y = b.Y + b.Speed * way.Sin;

  // Projectiles fly 200 pixels past the screen before they end; no wrap.
  if (b.X < -200 || b.X > 1224) b.Alive = false;
  if (b.Y < -200 || b.Y > 968) b.Alive = false;
}

// Drawn also in the frame that ended it: it lies off the screen then.
inline void DrawProjectile(Game& game, int32_t i, const Bullet& b) {
  const auto& sprites = b.Kind == 0 ? game.LaserSurf[i] : game.RocketSurf[i];
  game.BackBuffer->BltFast(ToInt32(b.X - 21), ToInt32(b.Y - 21), *sprites[static_cast<size_t>(b.Heading)],
                           game.BulletRect, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
}

// The headings toward the first `count` aims, in `toward`, as GetAngle's
// steps give them, estimated where the estimate is sure and taken in full
// in slot order where it is not. An estimate leaves GetAngle's kept angle
// behind, but that angle is read only by a heading taken in full (one
// without an arctangent keeps it) and after the loop, so it is brought up
// to date, from the last aim before those, just before them.
void TakeHeadings(Game& game, const std::array<Aim, kBulletSlots>& aims, size_t count,
                  std::array<int32_t, kBulletSlots>& toward) {
  std::array<size_t, kBulletSlots> unsure;  // in slot order
  size_t unsureCount = 0;
  size_t n = 0;
#if SKIRMORA_SSE2
  for (; n + 3 < count; n += 4) {
    for (int sure = EstimateHeadings(aims[n].To, aims[n + 1].To, aims[n + 2].To, aims[n + 3].To, &toward[n]);
         sure != 0xF; sure |= sure + 1) {
      unsure[unsureCount++] = n + static_cast<size_t>(std::countr_one(static_cast<unsigned>(sure)));
    }
  }
#endif
  for (; n < count; ++n) unsure[unsureCount++] = n;

  size_t done = 0;  // aims before this one have had their effect on the kept angle
  const auto catchUpTo = [&](size_t end) {
    for (size_t m = end; m > done; --m) {
      const Aim& last = aims[m - 1];
      if (last.Found) {
        AngleFromArctan(game, last.To.DX, last.To.DY, Arctan(last.To));
        break;
      }
    }
    done = end;
  };
  for (size_t u = 0; u < unsureCount; ++u) {
    const size_t at = unsure[u];
    if (!aims[at].Found) continue;
    catchUpTo(at);
    toward[at] = HeadingToward(game, aims[at].To);
    done = at + 1;
  }
  catchUpTo(count);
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
  FinishFlight(b, aim, aim.Found ? HeadingToward(game, aim.To) : 0);
  DrawProjectile(game, i, b);
}

void ProjectilesAndHits(Game& game, int32_t i) {
  const int32_t count = game.ShipCount;
  Ship& ship = game.Ships[i];
  const bool homing = game.HelpKeys && Pressed(game, ship.KeyHelp2);
  OneBased<Bullet, kBulletSlots>& bullets = ship.Bullets;

  if (bullets[1].Alive) ProjectileStep(game, i, 1);
  for (int32_t j = 1; j <= count; ++j) {
    CollisionTest(game, i, j);
    HitTest(game, i, 1, j);
  }

  // From here on nothing moves a ship or ends one: collisions are tested
  // with the first slot only, and a hit only lowers health. So the ships are
  // looked at once, as they stand after the collision tests, and every
  // projectile can fly before any is drawn or hits: a flight reads nothing
  // that a drawing or a hit changes. The flights go in stages over all
  // projectiles (aims, headings, the rest), so that the slow parts of one
  // projectile overlap those of the next instead of waiting on each other.
  // What can be seen, the drawings, sounds, sparks and damage, and
  // GetAngle's last angle, still come slot by slot in order.
  const Targets targets = LiveShips(game, i);
  std::array<int32_t, kBulletSlots> flying;  // the live slots, in order
  std::array<Aim, kBulletSlots> aims;
  std::array<int32_t, kBulletSlots> toward;
  int32_t live = 0;
  for (int32_t k = 2; k <= kBulletSlots; ++k) {
    if (bullets[k].Alive) flying[static_cast<size_t>(live++)] = k;
  }
  int32_t aimed = 0;
  if (homing) {
#if SKIRMORA_SSE2
    const TargetLanes lanes = InLanes(targets);
    for (; aimed + 1 < live; aimed += 2) {
      const size_t at = static_cast<size_t>(aimed);
      AimPairAtNearest(bullets[flying[at]], bullets[flying[at + 1]], lanes, aims[at], aims[at + 1]);
    }
#endif
    for (; aimed < live; ++aimed) {
      const size_t at = static_cast<size_t>(aimed);
      aims[at] = AimAtNearest(bullets[flying[at]], targets);
    }
  }
  for (int32_t n = aimed; n < live; ++n) aims[static_cast<size_t>(n)] = Aim{false, {0, 0}};
  if (homing) TakeHeadings(game, aims, static_cast<size_t>(live), toward);
  for (int32_t n = 0; n < live; ++n) {
    const size_t at = static_cast<size_t>(n);
    FinishFlight(bullets[flying[at]], aims[at], toward[at]);
  }

#if SKIRMORA_SSE2
  // WithinReach's first test, against all four ships at once: a projectile
  // more than 26 from each ship on one axis or the other is in reach of
  // none, and most are. Places past the live ships are far from everything.
  static_assert(kMaxShips == 4);
  std::array<double, kMaxShips> nearX;
  std::array<double, kMaxShips> nearY;
  nearX.fill(1e9);
  nearY.fill(1e9);
  for (int32_t h = 0; h < targets.Hittable; ++h) {
    const size_t at = static_cast<size_t>(h);
    nearX[at] = targets.HitX[at];
    nearY[at] = targets.HitY[at];
  }
  const __m128d x01 = _mm_loadu_pd(&nearX[0]);
  const __m128d x23 = _mm_loadu_pd(&nearX[2]);
  const __m128d y01 = _mm_loadu_pd(&nearY[0]);
  const __m128d y23 = _mm_loadu_pd(&nearY[2]);
  const __m128d reach = _mm_set1_pd(kHitReach + 1);
  const __m128d sign = _mm_set1_pd(-0.0);
  const auto inReach = [&](__m128d sx, __m128d sy, __m128d bx, __m128d by) {
    const __m128d ax = _mm_andnot_pd(sign, _mm_sub_pd(sx, bx));
    const __m128d ay = _mm_andnot_pd(sign, _mm_sub_pd(sy, by));
    return _mm_and_pd(_mm_cmple_pd(ax, reach), _mm_cmple_pd(ay, reach));
  };
#endif
  for (int32_t n = 0; n < live; ++n) {
    Bullet& b = bullets[flying[static_cast<size_t>(n)]];
    DrawProjectile(game, i, b);
    // A projectile that has just left the bounds hits nothing.
    if (!b.Alive) continue;
#if SKIRMORA_SSE2
    const __m128d bx = _mm_set1_pd(b.X);
    const __m128d by = _mm_set1_pd(b.Y);
    if (_mm_movemask_pd(_mm_or_pd(inReach(x01, y01, bx, by), inReach(x23, y23, bx, by))) == 0) continue;
#endif
    for (int32_t h = 0; h < targets.Hittable; ++h) {
      const size_t at = static_cast<size_t>(h);
      if (WithinReach(b, targets.HitX[at], targets.HitY[at])) {
        ProjectileHit(game, b, game.Ships[targets.HitIndex[at]]);
        break;  // a projectile hits at most one ship: it is dead for the rest
      }
    }
  }
}

}  // namespace skirmora
