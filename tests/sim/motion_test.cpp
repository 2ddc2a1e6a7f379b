/*
 * Checks how a ship steers, speeds up, slows down, wraps at the edges and dies. Fly holds a set of
 * keys while ControlAndMotion runs on ship 1, and ships 2 and 3 serve as targets for aiming. The
 * expected numbers also pin the order of steps within a frame: aiming comes before turning, and a
 * push is followed by the speed limit, then the move, and last the slowing. Swapping any of these
 * shifts the results even if the single rules stay the same.
 */
#include <cmath>

#include "sim_fixture.h"

namespace skirmora::testing {
namespace {

// Ship 1's default keys.
constexpr int kLeft = 75, kRight = 77, kUp = 72, kDown = 76, kHelp1 = 71;

class Motion : public ::testing::Test {
 protected:
  SimGame sim{HotSeat(3)};
  Game& game = sim.game;
  void SetUp() override {
    for (int32_t i = 1; i <= 3; ++i) game.World.Ships[i].Alive = false;
  }
  // Ship 1 runs its control and motion step once per frame with these keys.
  Ship& Fly(int frames, std::initializer_list<int> keys = {}) {
    sim.Press(keys);
    for (int f = 0; f < frames; ++f) ControlAndMotion(sim.step(), 1);
    return game.World.Ships[1];
  }
};

// Slowing moves the speed 0.001 toward zero and rounds, but does not stop at zero: 0.0004 becomes
// -0.0006, rounded to -0.001, and the next frame brings that to 0. A speed of exactly 0 is left
// alone.
TEST_F(Motion, SlowingDownRoundsToThreeDecimals) {
  struct Case {
    double Start;
    int Frames;
    double Expected;
  };
  // clang-format off
  const Case cases[] = {
      {4, 1, 3.999},    {4, 2, 3.998},     {4, 3999, 0.001}, {4, 4000, 0},      {-4, 4000, 0},
      {0.0004, 1, -0.001}, {0.0004, 2, 0}, {-0.0004, 1, 0.001}, {-0.0004, 2, 0}, {0, 5, 0},
      {0.0015, 1, 0.0},  // 0.0005 rounds to even: 0
      {0.0035, 1, 0.002},  // 0.0025 rounds to even: 0.002
  };
  // clang-format on
  for (const auto& c : cases) {
    Ship& s = sim.ShipAt(1, 500, 400);
    s.VX = c.Start;
    // VY mirrors VX, so one row covers both axes and both signs.
    s.VY = -c.Start;
    Fly(c.Frames);
    EXPECT_EQ(s.VX, c.Expected) << c.Start << " after " << c.Frames;
    EXPECT_EQ(s.VY, -c.Expected) << -c.Start << " after " << c.Frames;
  }
}

TEST_F(Motion, HoldingUpAlongHeadingZero) {
  Ship& s = sim.ShipAt(1, 0, 400, 0);
  // A push adds 0.1 and slowing takes 0.001 off again: 0 gives 0.099, then 0.199 gives 0.198.
  const double expected[] = {0.099, 0.198, 0.297, 0.396, 0.495};
  for (double v : expected) {
    Fly(1, {kUp});
    EXPECT_EQ(s.VX, v);
    EXPECT_EQ(s.VY, 0);
  }
  // 65 frames at 0.099 would pass 6, so the limit is reached by now. At 4 pixels a frame or less
  // the ship is still within 260 of its start, far from the edge, and no wrap disturbs the
  // differences below.
  Fly(60, {kUp});
  // Past 4 the push is cut back to 4: 4 pixels a frame, 3.999 left after slowing.
  for (int f = 0; f < 3; ++f) {
    const double x = s.X;
    Fly(1, {kUp});
    EXPECT_EQ(s.X - x, 4);
    EXPECT_EQ(s.VX, 3.999);
  }
}

TEST_F(Motion, SpeedLimitPerAxis) {
  struct Case {
    double VX, VY;
    int32_t Heading;
    double MovedX, MovedY, EndVX, EndVY;
  };
  // VX and VY are limited separately, so a ship at (4, 4) flies faster than 4 overall. In the last
  // row heading 45 adds about 0.0707 to both: VX reaches 4.0707 and is cut to 4, while VY becomes
  // -3.9293, slows to -3.9283 and rounds to -3.928.
  const Case cases[] = {
      {3.95, 0, 0, 4, 0, 3.999, 0},       // pushed past 4: cut to 4
      {4, 4, 180, 3.9, 4, 3.899, 3.999},  // exactly 4 is not cut; the push brings VX down
      {-4, -4, 270, -4, -4, -3.999, -3.999},
      {4, -4, 45, 4, -4 + 0.1 * std::sin(45 * M_PI / 180), 3.999, -3.928},
  };
  for (const auto& c : cases) {
    Ship& s = sim.ShipAt(1, 500, 400, c.Heading);
    s.VX = c.VX;
    s.VY = c.VY;
    Fly(1, {kUp});
    // Positions carry the error of sine and cosine and need a tolerance. Velocities were just
    // rounded to three decimals, so they compare exactly.
    EXPECT_NEAR(s.X - 500, c.MovedX, 1e-12) << c.VX << "," << c.VY << " at " << c.Heading;
    EXPECT_NEAR(s.Y - 400, c.MovedY, 1e-12) << c.VX << "," << c.VY << " at " << c.Heading;
    EXPECT_EQ(s.VX, c.EndVX) << c.VX << "," << c.VY << " at " << c.Heading;
    EXPECT_EQ(s.VY, c.EndVY) << c.VX << "," << c.VY << " at " << c.Heading;
  }
}

TEST_F(Motion, BackwardPushIsAlongHeadingPlus180) {
  Ship& s = sim.ShipAt(1, 500, 400, 0);
  Fly(1, {kDown});
  EXPECT_EQ(s.VX, -0.099);
  // At 90 degrees cos 270 is not minus cos 90: Up and Down together leave a
  // tiny negative push, which the slowing turns into +0.001.
  sim.ShipAt(1, 500, 400, 90);
  Fly(1, {kUp, kDown});
  EXPECT_EQ(s.VX, 0.001);
  EXPECT_EQ(s.VY, 0);
  // At heading 0 the two cosines are exactly 1 and -1, so the pushes cancel to a true 0 and
  // slowing has nothing to act on.
  sim.ShipAt(1, 500, 400, 0);
  Fly(1, {kUp, kDown});
  EXPECT_EQ(s.VX, 0);
}

TEST_F(Motion, WrapsOntoTheOppositeEdge) {
  struct Case {
    double X, Y, VX, VY, EndX, EndY;
  };
  // A ship wraps only once it is past 0, 1024 or 768; standing on the edge it stays. The overshoot
  // is dropped: 1023 + 2 = 1025 lands on 0, not 1.
  const Case cases[] = {
      {1023, 400, 2, 0, 0, 400}, {1024, 400, 0, 0, 1024, 400}, {1, 400, -2, 0, 1024, 400}, {0, 400, 0, 0, 0, 400},
      {500, 767, 0, 2, 500, 0},  {500, 768, 0, 0, 500, 768},   {500, 1, 0, -2, 500, 768},  {1023, 767, 2, 2, 0, 0},
  };
  for (const auto& c : cases) {
    Ship& s = sim.ShipAt(1, c.X, c.Y);
    s.VX = c.VX;
    s.VY = c.VY;
    Fly(1);
    EXPECT_EQ(s.X, c.EndX) << c.X << "," << c.Y << " moving " << c.VX << "," << c.VY;
    EXPECT_EQ(s.Y, c.EndY) << c.X << "," << c.Y << " moving " << c.VX << "," << c.VY;
  }
}

TEST_F(Motion, TurningAndNormalising) {
  struct Case {
    int32_t Heading;
    std::initializer_list<int> Keys;
    int32_t Expected;
  };
  // A key turns by 2 degrees and the result is folded into 0 to 359: 359 + 2 = 361 gives 1, and 1
  // - 2 = -1 gives 359.
  const Case cases[] = {
      {359, {kRight}, 1},          {1, {kLeft}, 359}, {0, {kLeft}, 358},    {358, {kRight}, 0},
      {100, {kLeft, kRight}, 100}, {100, {}, 100},    {357, {kRight}, 359},
  };
  for (const auto& c : cases) {
    Ship& s = sim.ShipAt(1, 500, 400, c.Heading);
    Fly(1, c.Keys);
    EXPECT_EQ(s.Heading, c.Expected) << "from " << c.Heading;
  }
}

TEST_F(Motion, AimingKey) {
  struct Case {
    const char* Name;
    double TargetX, TargetY;
    bool TargetAlive;
    std::initializer_list<int> Keys;
    bool HelpKeys;
    int32_t Expected;
  };
  // From (500, 400), heading 123 before the step.
  const double t = 359.6 * M_PI / 180;
  // Y grows downward, so a target straight below is at 90. The turn keys act on the aimed heading,
  // not on the old 123: 0 - 2 folds to 358, and 90 + 2 gives 92.
  const Case cases[] = {
      {"straight right", 700, 400, true, {kHelp1}, true, 0},
      {"below", 500, 600, true, {kHelp1}, true, 90},
      {"359.6 rounds to 360, folded to 0", 500 + 200 * std::cos(t), 400 + 200 * std::sin(t), true, {kHelp1}, true, 0},
      {"then turned left", 700, 400, true, {kHelp1, kLeft}, true, 358},
      {"then turned right", 500, 600, true, {kHelp1, kRight}, true, 92},
      {"no live target", 700, 400, false, {kHelp1}, true, 123},
      {"help keys off", 700, 400, true, {kHelp1}, false, 123},
  };
  for (const auto& c : cases) {
    // step() reads the settings from the game again at each call, so the change counts from the
    // next Fly.
    game.HelpKeys = c.HelpKeys;
    sim.ShipAt(1, 500, 400, 123);
    Ship& target = sim.ShipAt(2, c.TargetX, c.TargetY);
    // Must follow ShipAt, which marks the ship alive.
    target.Alive = c.TargetAlive;
    EXPECT_EQ(Fly(1, c.Keys).Heading, c.Expected) << c.Name;
  }
}

// The best distance is kept rounded; a later ship must beat the rounded value.
TEST_F(Motion, NearestTargetComparesWithTheRoundedBest) {
  struct Case {
    double Ship2Distance, Ship3Distance;  // ship 2 straight right, ship 3 straight below
    int32_t Expected;
  };
  // In the second row 50.6 is kept as 51, so ship 3 wins at 50.8 although it is farther away.
  const Case cases[] = {
      {50.3, 50.2, 0},   // 50.2 is not below 50
      {50.6, 50.8, 90},  // 50.8 is below 51
      {50, 50, 0},       // equal: the lower index
      {80, 79.4, 90},
  };
  for (const auto& c : cases) {
    // Heading 200 matches neither answer, so a step that failed to aim would show.
    sim.ShipAt(1, 500, 400, 200);
    sim.ShipAt(2, 500 + c.Ship2Distance, 400);
    sim.ShipAt(3, 500, 400 + c.Ship3Distance);
    EXPECT_EQ(Fly(1, {kHelp1}).Heading, c.Expected) << c.Ship2Distance << " vs " << c.Ship3Distance;
  }
}

TEST_F(Motion, DeathTest) {
  struct Case {
    double Health;
    bool Dies;
  };
  const Case cases[] = {{-10, true}, {0, true}, {-0.0, true}, {0.5, false}, {100, false}};
  for (const auto& c : cases) {
    Ship& s = sim.ShipAt(1, 100.5, 300.5);
    s.Health = c.Health;
    DeathTest(sim.step(), 1);
    EXPECT_EQ(s.Alive, !c.Dies) << c.Health;
    EXPECT_EQ(s.Exploding, c.Dies) << c.Health;
    EXPECT_EQ(s.Health, c.Dies ? 0 : c.Health) << c.Health;
    // -0.0 equals 0 in the comparison above, so the sign bit is checked to show that the death
    // test stores a plain 0.
    EXPECT_FALSE(std::signbit(s.Health)) << c.Health;
  }
  // A ship that is not alive is left alone.
  Ship& dead = game.World.Ships[2];
  dead.Alive = false;
  dead.Health = -5;
  DeathTest(sim.step(), 2);
  EXPECT_EQ(dead.Health, -5);
  EXPECT_FALSE(dead.Exploding);
}

}  // namespace
}  // namespace skirmora::testing
