#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/simd.h"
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

// Whether v, rounded to `whole`, lies within the margin of a half pixel;
// also true where the margin does not hold: beyond 2^15 and for what is not
// a number.
[[gnu::always_inline]] inline bool NearHalfPixel(double v, int32_t whole) {
  return !(std::fabs(v) < 0x1p15 && 0.5 - std::fabs(v - whole) > kHalfPixelMargin);
}

}  // namespace

void SparkBurst(Step& step, double x, double y) {
  // Each spark's heading draw, then its speed draw, in one go.
  std::array<double, 2 * kSparksPerHit> draws;
  step.Settings.Random->Fill(draws, step.World.RandomPosition);
  const int32_t sx = ToInt32(x);
  const int32_t sy = ToInt32(y);
  // The ring's position in a local: written through the state, every spark
  // store would make the compiler read it back.
  int32_t index = step.World.SparkIndex;
  for (int32_t n = 0; n < kSparksPerHit; ++n) {
    index += 1;
    if (index > kSparkSlots) index = 1;
    Spark& s = step.World.Sparks[index];
    s.X = sx;
    s.Y = sy;
    s.Heading = draws[2 * n] * 359;
    s.Age = 0;
    s.Speed = ToInt32(draws[2 * n + 1] * 6 + 2);
    s.Alive = true;
  }
  step.World.SparkIndex = index;
}

void SparkStep(Step& step) {
  // First the estimates for the sparks new since the last step, in a pass of
  // their own, two at a time where SSE2 is there. The heading is compared bit
  // for bit, so any change of it, however it is made, takes them afresh.
  std::array<Spark*, kSparkSlots> fresh;
  size_t freshCount = 0;
  for (int32_t n = 1; n <= kSparkSlots; ++n) {
    Spark& s = step.World.Sparks[n];
    if (s.Alive && std::bit_cast<uint64_t>(s.TrigHeading) != std::bit_cast<uint64_t>(s.Heading)) {
      fresh[freshCount++] = &s;
    }
  }
  const auto keep = [](Spark& s, const CosSin& way) {
    s.HeadingCos = way.Cos;
    s.HeadingSin = way.Sin;
    s.TrigHeading = s.Heading;
  };
  size_t f = 0;
#if SKIRMORA_SSE2
  for (; f + 1 < freshCount; f += 2) {
    CosSin ways[2];
    EstimateCosSinPair({Radians(fresh[f]->Heading), Radians(fresh[f + 1]->Heading)}, ways);
    keep(*fresh[f], ways[0]);
    keep(*fresh[f + 1], ways[1]);
  }
#endif
  for (; f < freshCount; ++f) keep(*fresh[f], EstimateCosSin(Radians(fresh[f]->Heading)));

  for (int32_t n = 1; n <= kSparkSlots; ++n) {
    Spark& s = step.World.Sparks[n];
    if (!s.Alive) continue;
    s.Age += 1;
    if (s.Age > kSparkLife) s.Alive = false;  // still moves and shows this once more
    // Whole pixels, recomputed from the rounded position each frame.
    double x = s.X + s.Speed * s.HeadingCos;
    double y = s.Y + s.Speed * s.HeadingSin;
    int32_t wholeX = ToInt32(x);
    int32_t wholeY = ToInt32(y);
    if (NearHalfPixel(x, wholeX) || NearHalfPixel(y, wholeY) || std::abs(s.Speed) > kSparkMaxSpeed) {
      const CosSin way = ExactCosSin(Radians(s.Heading));
      wholeX = ToInt32(s.X + s.Speed * way.Cos);
      wholeY = ToInt32(s.Y + s.Speed * way.Sin);
    }
    s.X = wholeX;
    s.Y = wholeY;
    Show(step, Effect::Spark, s.X, s.Y);
  }
}

}  // namespace skirmora
