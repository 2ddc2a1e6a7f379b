#include <cmath>

#include "sim/constants.h"
#include "sim/rules.h"
#include "sim/targets.h"
#include "sim/trig.h"
#include "state/rounding.h"

namespace skirmora {
namespace {

constexpr double kThrust = 0.1;
constexpr double kMaxAxisSpeed = 4;
constexpr double kDrag = 0.001;

double LimitAxis(double v) {
  if (std::fabs(v) > kMaxAxisSpeed) return v < 0 ? -kMaxAxisSpeed : kMaxAxisSpeed;
  return v;
}

double SlowDown(double v) {
  if (v > 0) return RoundTo3Decimals(v - kDrag);
  if (v < 0) return RoundTo3Decimals(v + kDrag);
  return v;
}

}  // namespace

void DeathTest(Step& step, int32_t i) {
  Ship& ship = step.World.Ships[i];
  if (ship.Alive && ship.Health <= 0) {
    ship.Health = 0;
    KillShip(step, i);
  }
}

void ControlAndMotion(Step& step, int32_t i) {
  Ship& ship = step.World.Ships[i];

  // The search only matters to the aiming key; Distance has no effects.
  if (step.Settings.HelpKeys && Pressed(step, ship.KeyHelp1)) {
    const int32_t target = NearestTarget(step, ship.X, ship.Y, i, 100000);
    if (target != 0) {
      const Ship& other = step.World.Ships[target];
      // May give 360; the normalising below folds it to 0.
      ship.Heading = ToInt32(GetAngle(step, ship.X, ship.Y, other.X, other.Y));
    }
  }
  if (Pressed(step, ship.KeyLeft)) ship.Heading -= kTurn;
  if (Pressed(step, ship.KeyRight)) ship.Heading += kTurn;
  ship.Heading = WrapHeading(ship.Heading);

  if (Pressed(step, ship.KeyUp)) {
    ship.VX = ship.VX + kThrust * CosDeg(ship.Heading);
    ship.VY = ship.VY + kThrust * SinDeg(ship.Heading);
  }
  // Pushed along heading + 180 rather than by negating the forward push:
  // the two differ in the last bits.
  if (Pressed(step, ship.KeyDown)) {
    ship.VX = ship.VX + kThrust * CosDeg(ship.Heading + 180);
    ship.VY = ship.VY + kThrust * SinDeg(ship.Heading + 180);
  }
  ship.VX = LimitAxis(ship.VX);
  ship.VY = LimitAxis(ship.VY);

  ship.X = ship.X + ship.VX;
  ship.Y = ship.Y + ship.VY;

  ship.VX = SlowDown(ship.VX);
  ship.VY = SlowDown(ship.VY);

  // The overshoot is dropped: the ship lands exactly on the opposite edge.
  if (ship.X > kScreenWidth) ship.X = 0;
  if (ship.X < 0) ship.X = kScreenWidth;
  if (ship.Y > kScreenHeight) ship.Y = 0;
  if (ship.Y < 0) ship.Y = kScreenHeight;
}

void DrawShip(Step& step, int32_t i) {
  const Ship& ship = step.World.Ships[i];
  Show(step, Effect::Ship, ToInt32(ship.X - 22), ToInt32(ship.Y - 22), i, ship.Heading);
}

}  // namespace skirmora
