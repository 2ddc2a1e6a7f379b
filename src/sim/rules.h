#pragma once
// The rules of play, called by the frame loop in its fixed order.
#include <cmath>
#include <cstdint>

#include "sim/constants.h"
#include "sim/exact_math.h"
#include "sim/step.h"
#include "state/rounding.h"

namespace skirmora {

// A control counts as pressed while the frame's keyboard snapshot has its key down.
inline bool Pressed(const Step& step, int32_t code) { return step.KeyState[static_cast<size_t>(code)] != 0; }

// A heading a turn past either end of 0..359 brought back into it, once:
// the rules never turn further than one step past an end.
inline int32_t WrapHeading(int32_t h) {
  if (h > 359) h -= 360;
  if (h < 0) h += 360;
  return h;
}

// Geometry.
// Each difference squared by a plain product: a library power could round otherwise.
inline double Square(double v) { return v * v; }

// Inline: the searches and hit tests call it thousands of times a frame.
inline double Distance(double x1, double y1, double x2, double y2) {
  return std::sqrt(Square(x2 - x1) + Square(y2 - y1));
}

// A direction as GetAngle takes it: the differences toward the target.
struct Direction {
  double DX;
  double DY;
};

// Whether GetAngle takes an arctangent for this horizontal difference.
inline bool AngleNeedsArctan(double dx) { return std::fabs(dx) > 1e-8; }

// Whether GetAngle toward (dx, dy) reads the angle it kept from its last call
// (a direction with neither a horizontal nor a vertical part to speak of),
// rather than setting a new one.
inline bool ReadsKeptAngle(double dx, double dy) { return !AngleNeedsArctan(dx) && !(dy > 0 || dy < 0); }

// GetAngle's arctangent, in full.
inline double Arctan(const Direction& to) { return AngleNeedsArctan(to.DX) ? ExactArctan(to.DY / to.DX) : 0; }

// GetAngle's steps after its arctangent, given that arctangent of dy / dx
// (not used when |dx| <= 1e-8): the projectile loop takes the arctangents of
// all its projectiles one after another, which lets them overlap. AngleOf
// gives the angle in radians without keeping it (the pilots look without
// touching the game): `kept` is what a direction with neither part to speak
// of gives.
inline double AngleOf(double dx, double dy, double arctan, double kept) {
  double theta = kept;
  if (AngleNeedsArctan(dx)) {
    theta = arctan + M_PI;
    if (dx > 0) {
      if (dy >= 0) {
        theta = theta - M_PI;
      } else {
        theta = theta + M_PI;
      }
    }
  } else if (dy > 0) {
    theta = M_PI / 2;
  } else if (dy < 0) {
    theta = 3 * M_PI / 2;
  }
  return theta;
}

// The same, kept in the state: a zero-length direction keeps the last one.
inline double AngleFromArctan(Step& step, double dx, double dy, double arctan) {
  step.World.LastAngle = AngleOf(dx, dy, arctan, step.World.LastAngle);
  return step.World.LastAngle * 180 / M_PI;
}

// Degrees from (x1, y1) toward (x2, y2), 0..360; keeps its last angle in the
// game. Built from the one-argument arctangent and shifted by pi, in the
// game's own steps: the detour through +pi - pi is part of the result's last
// bits. Inline: every homing projectile calls it each frame.
inline double GetAngle(Step& step, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  return AngleFromArctan(step, dx, dy, Arctan({dx, dy}));
}

// GetAngle toward `to` as a whole-number heading 0..359, as a projectile
// homes: rounded, and 360 folded to 0.
inline int32_t HeadingToward(Step& step, const Direction& to) {
  return WrapHeading(ToInt32(AngleFromArctan(step, to.DX, to.DY, Arctan(to))));
}

// Spawn, death and explosion.
void SpawnShip(Step& step, int32_t i);
void KillShip(Step& step, int32_t i);
void ExplosionStep(Step& step, int32_t i);

// Ship control and motion.
void DeathTest(Step& step, int32_t i);
void ControlAndMotion(Step& step, int32_t i);
void DrawShip(Step& step, int32_t i);

// Weapons and projectiles.
void FireWeapons(Step& step, int32_t i);
void ProjectileStep(Step& step, int32_t i, int32_t k);
// The projectile step after its aim, FlyProjectile then DrawProjectile, is
// in sim/projectile_flight.h.
// Every projectile slot of ship i in order: the projectile step, then the
// collision tests (first slot only) and hit tests against every ship.
// ProjectilesAndHitsInSlotOrder does just that, one slot after another;
// ProjectilesAndHits, which the frame runs, is the staged engine that must
// match it to the last bit.
void ProjectilesAndHitsInSlotOrder(Step& step, int32_t i);
void ProjectilesAndHits(Step& step, int32_t i);

// Hits and collisions.
void CollisionTest(Step& step, int32_t i, int32_t j);
// Projectile k of ship i against ship j. Inline, as the frame runs it 150
// times per pair of ships: most calls end at the first test.
inline void HitTest(Step& step, int32_t i, int32_t k, int32_t j);
// What a hit does: the projectile ends, the ship loses health, sound, sparks.
void ProjectileHit(Step& step, Bullet& bullet, Ship& ship);

// Sparks.
void SparkBurst(Step& step, double x, double y);
void SparkStep(Step& step);

// Whether a projectile lies within hitting reach of a ship centred at (x, y).
inline bool WithinReach(const Bullet& b, double x, double y) {
  // More than 26 apart on one axis, the distance is above 25 whatever the
  // rounding of the square, so the root is not taken. (Just past 25 it could
  // still round to exactly 25.)
  if (std::fabs(x - b.X) > kHitReach + 1 || std::fabs(y - b.Y) > kHitReach + 1) return false;
  return Distance(b.X, b.Y, x, y) <= kHitReach;
}

// No exception for the firing ship: a ship can run into its own shots.
inline void HitTest(Step& step, int32_t i, int32_t k, int32_t j) {
  Bullet& b = step.World.Ships[i].Bullets[k];
  Ship& ship = step.World.Ships[j];
  // The distance only matters when both are alive.
  if (!b.Alive || !ship.Alive) return;
  if (WithinReach(b, ship.X, ship.Y)) ProjectileHit(step, b, ship);
}

}  // namespace skirmora
