#include <bit>
#include <cmath>
#include <cstdint>

#include "sim/exact_math.h"
#include "sim/rules.h"
#include "sim/trig.h"
#include "state/rounding.h"

namespace skirmora {
namespace {

constexpr int32_t kSparksPerHit = 20;
constexpr int32_t kSparkLife = 15;  // frames after which a spark ends (drawn 16 times)

// A spark moves by whole pixels, so of its heading's cosine and sine only
// the rounding of the new position counts, and an estimate settles that
// unless the position lies this near a half pixel: there the correctly
// rounded values decide. The estimate moves a position by at most
// 8 kCosSinEstimateError, and the two roundings of the sum at positions below
// 2^11 by 2^-42 each: 2^-36 leaves room to spare up to positions of 2^15,
// far beyond where a spark can be.
constexpr double kHalfPixelMargin = 0x1p-36;
constexpr int32_t kSparkMaxSpeed = 8;  // r x 6 + 2, rounded
static_assert(kSparkMaxSpeed * kCosSinEstimateError < kHalfPixelMargin / 16);

// Also true where the margin does not hold: beyond 2^15 and for what is not a number.
bool NearHalfPixel(double v) {
  return !(std::fabs(v) < 0x1p15 && std::fabs(std::fabs(v - RoundHalfEven(v)) - 0.5) > kHalfPixelMargin);
}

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
      const CosSin way = EstimateCosSin(Radians(s.Heading));
      s.HeadingCos = way.Cos;
      s.HeadingSin = way.Sin;
      s.TrigHeading = s.Heading;
    }
    // Whole pixels, recomputed from the rounded position each frame.
    double x = s.X + s.Speed * s.HeadingCos;
    double y = s.Y + s.Speed * s.HeadingSin;
    if (NearHalfPixel(x) || NearHalfPixel(y) || std::abs(s.Speed) > kSparkMaxSpeed) {
      const CosSin way = ExactCosSin(Radians(s.Heading));
      x = s.X + s.Speed * way.Cos;
      y = s.Y + s.Speed * way.Sin;
    }
    s.X = ToInt32(x);
    s.Y = ToInt32(y);
    game.BackBuffer->BltFast(s.X, s.Y, *game.SparkSurf, game.SparkRect, DDBLTFAST_WAIT);
  }
}

}  // namespace skirmora
