#pragma once
// A projectile's homing turn, flight and drawing: inline, as the projectile
// loop runs them for up to 600 projectiles a frame, in stages
// (projectile_engine.cpp), and the slot-by-slot definition
// (ProjectileStep in weapons.cpp) runs the very same code.
#include <algorithm>
#include <array>
#include <cstdint>

#include "sim/constants.h"
#include "sim/rules.h"
#include "sim/trig.h"
#include "state/rounding.h"

namespace skirmora {
namespace flight_detail {

inline constexpr int32_t kMaxHomingTurn = 7;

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
inline constexpr int32_t kMaxHeadingDifference = 359;
inline constexpr auto kHomingChange = [] {
  std::array<int8_t, 2 * kMaxHeadingDifference + 1> change{};
  for (int32_t d = -kMaxHeadingDifference; d <= kMaxHeadingDifference; ++d) {
    change[static_cast<size_t>(d + kMaxHeadingDifference)] = static_cast<int8_t>(HomeByRule(d, 0) - d);
  }
  return change;
}();

inline int32_t Home(int32_t heading, int32_t n) {
  const int32_t d = heading - n;
  if (d < -kMaxHeadingDifference || d > kMaxHeadingDifference) return HomeByRule(heading, n);
  return heading + kHomingChange[static_cast<size_t>(d + kMaxHeadingDifference)];
}

}  // namespace flight_detail

// The homing turn toward `toward` if it homes, the flight and the bounds.
inline void FlyProjectile(Bullet& b, bool homing, int32_t toward) {
  if (homing) b.Heading = flight_detail::Home(b.Heading, toward);
  b.Heading = WrapHeading(b.Heading);

  const CosSin& way = Trig()[static_cast<size_t>(b.Heading)];
  b.X = b.X + b.Speed * way.Cos;
  b.Y = b.Y + b.Speed * way.Sin;

  // Projectiles fly 200 pixels past the screen before they end; no wrap.
  if (b.X < -200 || b.X > kScreenWidth + 200) b.Alive = false;
  if (b.Y < -200 || b.Y > kScreenHeight + 200) b.Alive = false;
}

// Drawn with ship i's picture for its kind, also in the frame that ended
// it: it lies off the screen then.
inline void DrawProjectile(Step& step, int32_t i, const Bullet& b) {
  Show(step, b.Kind == kLaserKind ? Effect::Laser : Effect::Rocket, ToInt32(b.X - 21), ToInt32(b.Y - 21), i, b.Heading);
}

}  // namespace skirmora
