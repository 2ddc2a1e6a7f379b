// The rules lean on the half-to-even helpers thousands of times a frame; the
// fast form must give what std::nearbyint gives, bit for bit.
#include "state/rounding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace skirmora {
namespace {

// Compares bit patterns instead of values, so 0.0 and -0.0 count as different and a NaN can match
// itself, which == would never allow. The ASSERT leaves only this helper, so a caller's loop goes
// on to its next value after a failure.
void ExpectSameBits(double v) {
  ASSERT_EQ(std::bit_cast<uint64_t>(RoundHalfEven(v)), std::bit_cast<uint64_t>(std::nearbyint(v))) << v;
}

TEST(Rounding, HalfToEven) {
  struct Case {
    double Value, Expected;
  };
  // The product -0.0006 * 1000 is about -0.6 and goes to -1. The last value is the largest double
  // below 0.5: adding 0.5 and taking the floor would give 1, because the sum itself rounds up to
  // 1.
  const Case cases[] = {{0.5, 0},
                        {1.5, 2},
                        {2.5, 2},
                        {-0.5, -0.0},
                        {-1.5, -2},
                        {359.5, 360},
                        {179.5, 180},
                        {-0.0006 * 1000, -1},
                        {0.49999999999999994, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.Value), c.Expected) << c.Value;
    // EXPECT_EQ takes -0.0 and 0 as equal, so the sign of the result for -0.5 is checked only
    // here.
    ExpectSameBits(c.Value);
  }
  EXPECT_TRUE(std::signbit(RoundHalfEven(-0.3)));
  EXPECT_TRUE(std::signbit(RoundTo3Decimals(-0.0002)));
  EXPECT_EQ(ToInt32(-2.5), -2);
  // The difference is about -0.0006, which is -0.6 thousandths and so goes to -1 thousandth.
  EXPECT_EQ(RoundTo3Decimals(0.0004 - 0.001), -0.001);
}

TEST(Rounding, SameBitsAsNearbyint) {
  // Between 2^51 and 2^52 doubles are 0.5 apart, the last range where a tie can occur. From 2^52
  // up every double is whole and must come back unchanged.
  const double edges[] = {0.0,
                          -0.0,
                          0x1p51 - 0.5,
                          0x1p51,
                          0x1p51 + 1,
                          0x1p52 - 0.5,
                          0x1p52,
                          0x1p53 + 2,
                          1e300,
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::max()};
  for (double e : edges) {
    ExpectSameBits(e);
    ExpectSameBits(-e);
    ExpectSameBits(std::nextafter(e, 0.0));
    ExpectSameBits(-std::nextafter(e, 0.0));
  }
  // A fixed seed lets a failing value come up again on the next run.
  std::mt19937_64 gen(12345);
  for (const double scale : {1.0, 1000.0, 1e6, 1e12, 0x1p50, 0x1p53}) {
    std::uniform_real_distribution<double> any(-scale, scale);
    for (int n = 0; n < 20000; ++n) ExpectSameBits(any(gen));
    // Exact halves and their neighbours.
    std::uniform_int_distribution<int64_t> whole(-static_cast<int64_t>(std::min(scale, 0x1p50)),
                                                 static_cast<int64_t>(std::min(scale, 0x1p50)));
    for (int n = 0; n < 5000; ++n) {
      // The whole part stops at 2^50, where doubles are still 0.25 apart, so adding 0.5 is exact
      // and gives a true tie.
      const double half = static_cast<double>(whole(gen)) + 0.5;
      ExpectSameBits(half);
      ExpectSameBits(std::nextafter(half, 0.0));
      ExpectSameBits(std::nextafter(half, 1e300));
    }
  }
  ExpectSameBits(std::numeric_limits<double>::quiet_NaN());
}

// The conversion to a whole number: the same as the cast of the rounded
// value over the whole range of int32_t, halves and their neighbours too.
TEST(Rounding, ToInt32LikeTheRoundedValue) {
  // The cast is defined only if the rounded value fits int32_t. At the ends, 2147483646.5 goes to
  // the even 2147483646 and -2147483647.5 to -2147483648, so both fit.
  const auto expect = [](double v) { ASSERT_EQ(ToInt32(v), static_cast<int32_t>(std::nearbyint(v))) << v; };
  const double edges[] = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2147483646.5, 2147483647.0, -2147483647.5, -2147483648.0};
  for (double e : edges) {
    expect(e);
    expect(std::nextafter(e, 0.0));
  }
  std::mt19937_64 gen(6789);
  for (const double scale : {2.0, 1000.0, 1e6, 2147483647.0}) {
    std::uniform_real_distribution<double> any(-scale, scale);
    // The upper bound is one lower because 0.5 is added: the largest half is 2147483646.5, and its
    // upper neighbour rounds to 2147483647, which still fits.
    std::uniform_int_distribution<int64_t> whole(-static_cast<int64_t>(scale), static_cast<int64_t>(scale) - 1);
    for (int n = 0; n < 20000; ++n) {
      expect(any(gen));
      const double half = static_cast<double>(whole(gen)) + 0.5;
      expect(half);
      expect(std::nextafter(half, 0.0));
      expect(std::nextafter(half, 1e300));
    }
  }
}

}  // namespace
}  // namespace skirmora
