#include <vector>

#include "sim_fixture.h"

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
  SparkBurst(game, 300.5, 201.5);
  EXPECT_EQ(game.SparkIndex, 20);
  EXPECT_EQ(sim.LiveSparks(), 20);
  for (int32_t n = 1; n <= 20; ++n) {
    const Spark& s = game.Sparks[n];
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
  Spark& s = game.Sparks[5];
  s = Spark{500, 300, 0, 2, true, 80};
  BlitLog log(game);
  for (int step = 1; step <= 16; ++step) {
    SparkStep(game);
    EXPECT_EQ(s.X, 500) << step;
    EXPECT_EQ(s.Y, 300 + 2 * step) << step;
    EXPECT_EQ(s.Age, step);
    EXPECT_EQ(s.Alive, step < 16) << step;
  }
  ASSERT_EQ(log.Blits.size(), 16u);
  EXPECT_EQ(log.Blits.back().X, 500);
  EXPECT_EQ(log.Blits.back().Y, 332);
  EXPECT_EQ(log.Blits.back().Source, game.SparkSurf.get());
  EXPECT_EQ(log.Blits.back().SourceRect, (Rect{0, 0, 3, 3}));
  SparkStep(game);
  EXPECT_EQ(log.Blits.size(), 16u);
}

TEST_F(Sparks, NoLiveSparkDrawsNothing) {
  BlitLog log(game);
  SparkStep(game);
  EXPECT_TRUE(log.Blits.empty());
}

// 160 sparks in a ring of 150: the eighth burst's last ten replace the first's first ten.
TEST_F(Sparks, EightBurstsOverflowTheRing) {
  sim.Script({0.5});
  for (int hit = 1; hit <= 8; ++hit) SparkBurst(game, 100 * hit, 50);
  EXPECT_EQ(game.SparkIndex, 10);
  for (int32_t n = 1; n <= 10; ++n) EXPECT_EQ(game.Sparks[n].X, 800) << n;
  for (int32_t n = 11; n <= 20; ++n) EXPECT_EQ(game.Sparks[n].X, 100) << n;
  for (int32_t n = 141; n <= 150; ++n) EXPECT_EQ(game.Sparks[n].X, 800) << n;
  EXPECT_EQ(sim.LiveSparks(), 150);
}

}  // namespace
}  // namespace skirmora::testing
