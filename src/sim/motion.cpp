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

void DeathTest(Game& game, int32_t i) {
  Ship& ship = game.Ships[i];
  if (ship.Alive && ship.Health <= 0) {
    ship.Health = 0;
    KillShip(game, i);
  }
}

void ControlAndMotion(Game& game, int32_t i) {
  Ship& ship = game.Ships[i];

  // The search only matters to the aiming key; Distance has no effects.
  if (game.HelpKeys && Pressed(game, ship.KeyHelp1)) {
    const int32_t target = NearestTarget(game, ship.X, ship.Y, i, 100000);
    if (target != 0) {
      const Ship& other = game.Ships[target];
      // May give 360; the normalising below folds it to 0.
      ship.Heading = ToInt32(GetAngle(game, ship.X, ship.Y, other.X, other.Y));
    }
  }
  if (Pressed(game, ship.KeyLeft)) ship.Heading -= kTurn;
  if (Pressed(game, ship.KeyRight)) ship.Heading += kTurn;
  ship.Heading = WrapHeading(ship.Heading);

  if (Pressed(game, ship.KeyUp)) {
    ship.VX = ship.VX + kThrust * CosDeg(ship.Heading);
    ship.VY = ship.VY + kThrust * SinDeg(ship.Heading);
  }
  // Pushed along heading + 180 rather than by negating the forward push:
  // the two differ in the last bits.
  if (Pressed(game, ship.KeyDown)) {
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

void DrawShip(Game& game, int32_t i) {
  const Ship& ship = game.Ships[i];
  game.BackBuffer->BltFast(ToInt32(ship.X - 22), ToInt32(ship.Y - 22),
                           *game.ShipSurf[i][static_cast<size_t>(ship.Heading)], game.ShipRect,
                           DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
}

}  // namespace skirmora
