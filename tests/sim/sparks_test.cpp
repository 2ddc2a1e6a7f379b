#include <cmath>
#include <vector>

#include "sim/exact_math.h"
#include "sim/trig.h"
#include "sim_fixture.h"
#include "state/rounding.h"

namespace skirmora::testing {
namespace {

class Sparks : public ::testing::Test {
 protected:
  SimGame sim;
  Game& game = sim.game;
};

TEST_F(Sparks, BurstGivesTwentyAtTheRoundedPosition) {
  // Pairs of (heading, speed) draws: heading r x 359, speed r x 6 + 2 rounded half to even.
  struct Draw {
    double HeadingR, SpeedR;
    double Heading;
    int32_t Speed;
  };
  const Draw draws[] = {
      {0, 0, 0, 2},
      {0.5, 0.5, 179.5, 5},
      {0.25, 0.25, 89.75, 4},  // 3.5 -> 4
      {0.1, 0.75, 35.9, 6},    // 6.5 -> 6
      {0.999, 0.999, 0.999 * 359, 8},
      {0.0, 1.0 / 12, 0, 2},  // 2.5 -> 2
  };
  std::vector<double> values;
  for (const Draw& d : draws) {
    values.push_back(d.HeadingR);
    values.push_back(d.SpeedR);
  }
  sim.Script(values);
  SparkBurst(sim.step(), 300.5, 201.5);
  EXPECT_EQ(game.World.SparkIndex, 20);
  EXPECT_EQ(sim.LiveSparks(), 20);
  for (int32_t n = 1; n <= 20; ++n) {
    const Spark& s = game.World.Sparks[n];
    const Draw& d = draws[(n - 1) % 6];
    EXPECT_EQ(s.X, 300) << n;
    EXPECT_EQ(s.Y, 202) << n;
    EXPECT_EQ(s.Age, 0) << n;
    EXPECT_EQ(s.Heading, d.Heading) << n;
    EXPECT_EQ(s.Speed, d.Speed) << n;
  }
}

// Whole pixels recomputed from the rounded position: 2 cos 80 rounds away.
TEST_F(Sparks, SpeedTwoAtEightyDegreesForSixteenSteps) {
  Spark& s = game.World.Sparks[5];
  s = Spark{500, 300, 0, 2, true, 80};
  for (int step = 1; step <= 16; ++step) {
    SparkStep(sim.step());
    EXPECT_EQ(s.X, 500) << step;
    EXPECT_EQ(s.Y, 300 + 2 * step) << step;
    EXPECT_EQ(s.Age, step);
    EXPECT_EQ(s.Alive, step < 16) << step;
  }
  const std::vector<OutputItem> drawn = sim.Drawn(Effect::Spark);
  ASSERT_EQ(drawn.size(), 16u);
  EXPECT_EQ(drawn.back().X, 500);
  EXPECT_EQ(drawn.back().Y, 332);
  SparkStep(sim.step());
  EXPECT_EQ(sim.output.Items().size(), 16u);

  // Played on the back buffer: the spark picture, whole.
  BlitLog log(game);
  PlayOutput(game, sim.output);
  ASSERT_EQ(log.Blits.size(), 16u);
  EXPECT_EQ(log.Blits.back().Source, game.SparkSurf.get());
  EXPECT_EQ(log.Blits.back().SourceRect, (Rect{0, 0, 3, 3}));
}

TEST_F(Sparks, NoLiveSparkDrawsNothing) {
  SparkStep(sim.step());
  EXPECT_TRUE(sim.output.Items().empty());
}

// 160 sparks in a ring of 150: the eighth burst's last ten replace the first's first ten.
TEST_F(Sparks, EightBurstsOverflowTheRing) {
  sim.Script({0.5});
  for (int hit = 1; hit <= 8; ++hit) SparkBurst(sim.step(), 100 * hit, 50);
  EXPECT_EQ(game.World.SparkIndex, 10);
  for (int32_t n = 1; n <= 10; ++n) EXPECT_EQ(game.World.Sparks[n].X, 800) << n;
  for (int32_t n = 11; n <= 20; ++n) EXPECT_EQ(game.World.Sparks[n].X, 100) << n;
  for (int32_t n = 141; n <= 150; ++n) EXPECT_EQ(game.World.Sparks[n].X, 800) << n;
  EXPECT_EQ(sim.LiveSparks(), 150);
}

// The spark step moves by estimates of the cosine and sine; it must land
// exactly where the correctly rounded values put it, over a storm of sparks
// of every speed and heading.
TEST_F(Sparks, MovesAsTheCorrectlyRoundedValuesDo) {
  SeededStream random;
  int wrong = 0;
  for (int n = 0; n < 200'000; ++n) {
    Spark& s = game.World.Sparks[1];
    s = Spark{static_cast<int32_t>(random.Next() * 1024),
              static_cast<int32_t>(random.Next() * 768),
              0,
              ToInt32(random.Next() * 6 + 2),
              true,
              random.Next() * 359};
    const CosSin exact = ExactCosSin(Radians(s.Heading));
    const int32_t x = ToInt32(s.X + s.Speed * exact.Cos);
    const int32_t y = ToInt32(s.Y + s.Speed * exact.Sin);
    SparkStep(sim.silent());
    if ((s.X != x || s.Y != y) && ++wrong <= 5) ADD_FAILURE() << "heading " << s.Heading;
  }
  EXPECT_EQ(wrong, 0);
}

// Where a position lies next to a half pixel, the estimate may fall on the
// other side of it: a cosine of 0.25 at speed 2 moves by half a pixel, and
// an estimate off by a few units in the last place must not decide it.
TEST_F(Sparks, ExactValuesDecideNextToAHalfPixel) {
  const double heading = std::acos(0.25) * 180 / M_PI;
  const CosSin exact = ExactCosSin(Radians(heading));
  ASSERT_LT(std::fabs(exact.Cos - 0.25), 0x1p-50);
  // An estimate within its bound on the far side of 0.25 (or on it).
  const double estimate = exact.Cos > 0.25 ? 0.25 : 0.25 + 0x1p-52;
  Spark& s = game.World.Sparks[1];
  s = Spark{0, 300, 0, 2, true, heading, estimate, exact.Sin, heading};
  ASSERT_NE(ToInt32(2 * estimate), ToInt32(2 * exact.Cos));
  SparkStep(sim.step());
  EXPECT_EQ(s.X, ToInt32(2 * exact.Cos));
}

}  // namespace
}  // namespace skirmora::testing
