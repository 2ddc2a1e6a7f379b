#include <gtest/gtest.h>

#include <cmath>

#include "sim/rules.h"
#include "sim/step.h"

namespace skirmora {
namespace {

struct DistanceCase {
  double X1, Y1, X2, Y2, Expected;
};

TEST(Distance, Table) {
  const DistanceCase cases[] = {
      {0, 0, 3, 4, 5},       {3, 4, 0, 0, 5},   {-1, -1, 2, 3, 5},
      {7.5, -2, 7.5, -2, 0}, {0, 0, 32, 0, 32}, {10, 10, 10, 35, 25},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Distance(c.X1, c.Y1, c.X2, c.Y2), c.Expected) << c.X1 << "," << c.Y1 << " to " << c.X2 << "," << c.Y2;
  }
}

struct AngleCase {
  double X2, Y2, Expected;
};

// The rules alone: no platform, no pictures.
class GetAngleTest : public ::testing::Test {
 protected:
  WorldState world;
  RulesSettings settings;
  KeyStateArray keys{};
  Step step{world, settings, keys, nullptr};
};

TEST_F(GetAngleTest, ExactResultsFromOrigin) {
  const AngleCase cases[] = {
      {10, 0, 0},    {-10, 0, 180},     {0, 10, 90},
      {0, -10, 270}, {1e-9, 5, 90},     {-1e-9, -5, 270},  // a sideways step at or below 1e-8 is ignored
      {1e-8, 5, 90}, {1e9, -1e-9, 360},                    // a tiny negative slope rounds to a full turn
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetAngle(step, 0, 0, c.X2, c.Y2), c.Expected) << "to " << c.X2 << "," << c.Y2;
  }
}

TEST_F(GetAngleTest, Diagonals) {
  const AngleCase cases[] = {{10, 10, 45}, {-10, 10, 135}, {-10, -10, 225}, {10, -10, 315}};
  for (const auto& c : cases) EXPECT_NEAR(GetAngle(step, 0, 0, c.X2, c.Y2), c.Expected, 1e-12);
}

// The angle goes through arctan + pi - pi, which differs from atan2 in the
// last bits; traces compared with other builds depend on that.
TEST_F(GetAngleTest, TakesTheDetourThroughPi) {
  const double viaPi = (std::atan(4.0) + M_PI - M_PI) * 180 / M_PI;
  EXPECT_EQ(GetAngle(step, 0, 0, 1, 4), viaPi);
  EXPECT_NE(GetAngle(step, 0, 0, 1, 4), std::atan2(4.0, 1.0) * 180 / M_PI);
  EXPECT_EQ(GetAngle(step, 0, 0, 1, -4), (std::atan(-4.0) + M_PI + M_PI) * 180 / M_PI);
}

TEST_F(GetAngleTest, NoDirectionGivesThePreviousAngle) {
  EXPECT_EQ(GetAngle(step, 5, 5, 5, 5), 0);  // nothing computed yet
  EXPECT_EQ(GetAngle(step, 0, 0, -10, 0), 180);
  EXPECT_EQ(world.LastAngle, M_PI);
  EXPECT_EQ(GetAngle(step, 5, 5, 5, 5), 180);
  EXPECT_EQ(GetAngle(step, 5, 5, 5 + 1e-9, 5), 180);
  EXPECT_EQ(GetAngle(step, 0, 0, 0, -1), 270);
  EXPECT_EQ(world.LastAngle, 3 * M_PI / 2);
  EXPECT_EQ(GetAngle(step, 1, 1, 1, 1), 270);
}

}  // namespace
}  // namespace skirmora
