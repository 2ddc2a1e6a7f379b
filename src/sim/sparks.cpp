#include <bit>
#include <cmath>
#include <cstdint>

#include "sim/rules.h"
#include "state/rounding.h"

namespace skirmora {
namespace {

constexpr int32_t kSparksPerHit = 20;
constexpr int32_t kSparkLife = 15;  // frames after which a spark ends (drawn 16 times)

}  // namespace

void SparkBurst(Game& game, double x, double y) {
  for (int32_t n = 0; n < kSparksPerHit; ++n) {
    game.SparkIndex += 1;
    if (game.SparkIndex > kSparkSlots) game.SparkIndex = 1;
    Spark& s = game.Sparks[game.SparkIndex];
    s.X = ToInt32(x);
    s.Y = ToInt32(y);
    s.Heading = game.Random->Next() * 359;
    s.Age = 0;
    s.Speed = ToInt32(game.Random->Next() * 6 + 2);
    s.Alive = true;
  }
}

void SparkStep(Game& game) {
  for (int32_t n = 1; n <= kSparkSlots; ++n) {
    Spark& s = game.Sparks[n];
    if (!s.Alive) continue;
    s.Age += 1;
    if (s.Age > kSparkLife) s.Alive = false;  // still moves and shows this once more
    // Compared bit for bit, so any change of the heading, however it is
    // made, takes them afresh.
    if (std::bit_cast<uint64_t>(s.TrigHeading) != std::bit_cast<uint64_t>(s.Heading)) {
      const double radians = s.Heading * M_PI / 180;
      s.HeadingCos = std::cos(radians);
      s.HeadingSin = std::sin(radians);
      s.TrigHeading = s.Heading;
    }
    // Whole pixels, recomputed from the rounded position each frame.
    s.X = ToInt32(s.X + s.Speed * s.HeadingCos);
    s.Y = ToInt32(s.Y + s.Speed * s.HeadingSin);
    game.BackBuffer->BltFast(s.X, s.Y, *game.SparkSurf, game.SparkRect, DDBLTFAST_WAIT);
  }
}

}  // namespace skirmora
