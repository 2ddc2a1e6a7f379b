#include <cmath>

#include "sim/rules.h"

namespace skirmora {

// Built from the one-argument arctangent and shifted by pi, in the game's own
// steps: the detour through +pi - pi is part of the result's last bits.
double GetAngle(Game& game, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  double theta = game.LastAngle;  // a zero-length direction keeps the last one
  if (std::fabs(dx) > 1e-8) {
    theta = std::atan(dy / dx) + M_PI;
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
  game.LastAngle = theta;
  return theta * 180 / M_PI;
}

}  // namespace skirmora
