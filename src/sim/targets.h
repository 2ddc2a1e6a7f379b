#pragma once
// The nearest-enemy search of ships and projectiles.
#include <array>
#include <cmath>
#include <cstdint>

#include "sim/rules.h"
#include "sim/step.h"
#include "state/rounding.h"

namespace skirmora {

// The live ship other than `self` nearest to (x, y), or 0. The best distance
// is kept rounded, and a later ship must beat the rounded value: at 50.3 then
// 50.2 the first stays, at 50.6 then 50.8 the second wins.
inline int32_t NearestTarget(const Step& step, double x, double y, int32_t self, int32_t startDistance) {
  int32_t best = startDistance;
  int32_t target = 0;
  const int32_t count = step.Settings.ShipCount;
  for (int32_t j = 1; j <= count; ++j) {
    const Ship& other = step.World.Ships[j];
    if (j == self || !other.Alive) continue;
    // A square at or above best squared has a root at or above best, so the
    // root is taken only for a ship that may be nearer. (Just below, the root
    // can still round up to best: that case is left to the comparison.)
    const double square = Square(other.X - x) + Square(other.Y - y);
    if (square >= static_cast<double>(best) * best) continue;
    const double d = Distance(x, y, other.X, other.Y);
    if (d < best) {
      best = ToInt32(d);
      target = j;
    }
  }
  return target;
}

// A projectile's search starts from this distance: a target must be nearer.
inline constexpr int32_t kProjectileSearchStart = 10000;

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

inline Targets LiveShips(const Step& step, int32_t self) {
  Targets t;
  const int32_t count = step.Settings.ShipCount;
  for (int32_t j = 1; j <= count; ++j) {
    const Ship& other = step.World.Ships[j];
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

// The nearest-target search of a projectile: NearestTarget from the
// projectile's place, over the ships looked at once for the whole loop.
inline Aim AimAtNearest(const Bullet& b, const Targets& targets) {
  int32_t best = kProjectileSearchStart;
  double bestSquare = static_cast<double>(best) * best;
  int32_t target = -1;
  for (int32_t n = 0; n < targets.Count; ++n) {
    const size_t c = static_cast<size_t>(n);
    const double square = Square(targets.X[c] - b.X) + Square(targets.Y[c] - b.Y);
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

}  // namespace skirmora
