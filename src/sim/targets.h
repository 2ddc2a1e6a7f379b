#pragma once
// The nearest-enemy search shared by ships and projectiles.
#include <cmath>
#include <cstdint>

#include "state/game.h"
#include "state/rounding.h"
#include "sim/rules.h"

namespace skirmora {

// The live ship other than `self` nearest to (x, y), or 0. The best distance
// is kept rounded, and a later ship must beat the rounded value: at 50.3 then
// 50.2 the first stays, at 50.6 then 50.8 the second wins.
inline int32_t NearestTarget(const Game& game, double x, double y, int32_t self, int32_t startDistance) {
  int32_t best = startDistance;
  int32_t target = 0;
  const int32_t count = game.ShipCount;
  for (int32_t j = 1; j <= count; ++j) {
    const Ship& other = game.Ships[j];
    if (j == self || !other.Alive) continue;
    // A square at or above best squared has a root at or above best, so the
    // root is taken only for a ship that may be nearer. (Just below, the root
    // can still round up to best: that case is left to the comparison.)
    const double square = std::pow(other.X - x, 2) + std::pow(other.Y - y, 2);
    if (square >= static_cast<double>(best) * best) continue;
    const double d = Distance(x, y, other.X, other.Y);
    if (d < best) {
      best = ToInt32(d);
      target = j;
    }
  }
  return target;
}

}  // namespace skirmora
