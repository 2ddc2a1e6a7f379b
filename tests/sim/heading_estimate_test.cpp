// The projectile loop takes a homing heading from the estimate wherever the
// estimate calls itself sure, so a sure estimate must round exactly as
// GetAngle's full steps do, in every direction, and it must call itself
// unsure only close to a half degree.
#include "sim/heading_estimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "sim_fixture.h"
#include "state/rounding.h"

namespace skirmora::testing {
namespace {

#if SKIRMORA_SSE2

// GetAngle's degrees toward (dx, dy), by its own steps.
double FullDegrees(Step& step, const Direction& d) { return GetAngle(step, 0, 0, d.DX, d.DY); }

struct Estimate {
  int32_t Heading;
  bool Sure;
};

// Estimates for a list of directions, four at a time as the loop takes them.
std::vector<Estimate> Estimates(const std::vector<Direction>& ds) {
  std::vector<Estimate> out;
  const auto at = [&](size_t n) -> const Direction& { return ds[std::min(n, ds.size() - 1)]; };
  for (size_t n = 0; n < ds.size(); n += 4) {
    int32_t headings[4];
    const int sure = EstimateHeadings(at(n), at(n + 1), at(n + 2), at(n + 3), headings);
    for (int k = 0; k < 4; ++k) out.push_back(Estimate{headings[k], (sure >> k & 1) != 0});
  }
  out.resize(ds.size());
  return out;
}

// Every sure estimate rounds as GetAngle does; an unsure one lies close to
// a half degree or has no arctangent. Returns how many were unsure.
size_t ExpectAgrees(Step& step, const std::vector<Direction>& ds) {
  const std::vector<Estimate> es = Estimates(ds);
  size_t unsure = 0;
  for (size_t n = 0; n < ds.size(); ++n) {
    const double degrees = FullDegrees(step, ds[n]);
    if (es[n].Sure) {
      EXPECT_EQ(es[n].Heading, WrapHeading(ToInt32(degrees))) << "toward " << ds[n].DX << ", " << ds[n].DY;
    } else {
      ++unsure;
      const double fromHalf = std::fabs(std::fabs(degrees - std::nearbyint(degrees)) - 0.5);
      EXPECT_TRUE(fromHalf < 2e-3 || std::fabs(ds[n].DX) <= 1.1e-8) << "toward " << ds[n].DX << ", " << ds[n].DY;
    }
  }
  return unsure;
}

TEST(HeadingEstimate, ArctangentWithinItsBoundEverywhere) {
  // Every ratio from 1e-12 to 1e12, both signs: all eight octants, with the
  // differences as single precision gives them.
  double worst = 0;
  for (double e = -12; e <= 12; e += 1.0 / 4096) {
    const double q = std::pow(10.0, e);
    for (const double dy : {q, -q}) {
      for (const double dx : {1.0, -1.0, 333.3}) {
        const float fx = static_cast<float>(dx);
        const float fy = static_cast<float>(dy * std::fabs(dx));
        const float a = _mm_cvtss_f32(EstimateArctanDegrees(_mm_set1_ps(fy), _mm_set1_ps(fx)));
        worst = std::max(worst, std::fabs(a - std::atan(static_cast<double>(fy) / fx) * 180 / M_PI));
      }
    }
  }
  // Well inside the margin: the margin is no guess.
  EXPECT_LT(worst, kSureMargin / 30);
  EXPECT_EQ(_mm_cvtss_f32(EstimateArctanDegrees(_mm_set1_ps(0.0f), _mm_set1_ps(5.0f))), 0.0f);
}

TEST(HeadingEstimate, SureEstimatesRoundAsGetAngle) {
  SimGame sim;
  // Whole-pixel differences, as between ships and shots on a grid, and
  // random real ones across the playfield and beyond.
  std::vector<Direction> ds;
  for (int32_t dx = -300; dx <= 300; dx += 3) {
    for (int32_t dy = -300; dy <= 300; dy += 3) ds.push_back({static_cast<double>(dx), static_cast<double>(dy)});
  }
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> span(-1500, 1500);
  for (int32_t n = 0; n < 200000; ++n) ds.push_back({span(gen), span(gen)});
  const size_t unsure = ExpectAgrees(sim.step(), ds);
  // Unsure only for a few: those with dx = 0, and those near a half (two in
  // a thousand).
  EXPECT_LT(unsure, ds.size() / 200);
}

TEST(HeadingEstimate, DirectionsAtAHalfDegreeAreLeftToGetAngle) {
  SimGame sim;
  // Directions at k + 1/2 degrees, and a few units in the last place either
  // side: GetAngle's own rounding decides those, and the estimate must not.
  std::vector<Direction> ds;
  for (int32_t k = 0; k < 360; ++k) {
    const double radians = (k + 0.5) * M_PI / 180;
    for (const double length : {40.0, 333.0, 1200.0}) {
      const double dx = length * std::cos(radians);
      const double dy = length * std::sin(radians);
      for (const int32_t ulps : {-3, 0, 3}) {
        ds.push_back({dx, ulps == 0 ? dy : std::nextafter(dy, ulps * 1e300)});
      }
    }
  }
  EXPECT_EQ(ExpectAgrees(sim.step(), ds), ds.size());
}

TEST(HeadingEstimate, NoArctangentNoEstimate) {
  // |dx| <= 1e-8: GetAngle takes no arctangent (and may keep its last angle).
  const std::vector<Direction> ds = {{0, 5}, {0, -5}, {1e-8, 3}, {-1e-8, -3}, {0, 0}, {5e-9, 0}, {1e-60, 1}};
  for (const Estimate& e : Estimates(ds)) EXPECT_FALSE(e.Sure);
  // Just past the limit the arctangent is taken, and estimated.
  for (const Estimate& e : Estimates({{2e-8, 3}, {-2e-8, 3}, {2e-8, -3}, {-2e-8, -3}})) EXPECT_TRUE(e.Sure);
}

#else
TEST(HeadingEstimate, NotBuiltWithoutSse2) { GTEST_SKIP() << "the estimate needs SSE2"; }
#endif

}  // namespace
}  // namespace skirmora::testing
