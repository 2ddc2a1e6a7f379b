// The rules as the frame loop runs them: the order of the ships' pipelines
// decides in which frame a death or an explosion shows.
#include "platform/errors.h"
#include "sim_fixture.h"

namespace skirmora::testing {
namespace {

class Frames : public ::testing::Test {
 protected:
  SimGame sim{GameSetup{3}};
  Game& game = sim.game;
  void SetUp() override {
    sim.Script({0.0});  // every spawn heads 0, every spark too
    SpawnAllShips(game);
    sim.Press({});
  }
};

TEST_F(Frames, NewLaserEndsItsFirstFrameFortyFiveAhead) {
  sim.Press({156, 78});  // ship 1: laser and rocket
  RunFrame(game);
  const Ship& s = game.Ships[1];
  EXPECT_EQ(s.Bullets[1].X, 195);
  EXPECT_EQ(s.Bullets[2].X, 190);
  EXPECT_EQ(s.Bullets[1].Y, 150);
  EXPECT_EQ(sim.PlaysOf(game.LaserSounds), 1);
  EXPECT_EQ(sim.PlaysOf(game.RocketSounds), 1);
}

TEST_F(Frames, EscapeEndsTheFrameBeforeAnythingMoves) {
  game.Ships[1].VX = 2;
  sim.Press({1, 156, 72});
  const int64_t flips = sim.platform.Flips;
  EXPECT_THROW(RunFrame(game), ProgramEnded);
  EXPECT_EQ(game.Ships[1].X, 150);
  EXPECT_EQ(game.Ships[1].BulletIndex, 0);
  EXPECT_EQ(sim.platform.Flips, flips);
}

// A fatal hit kills in the same frame when the shooter's pipeline comes
// first, otherwise (and for a ship's own shot) in the next frame.
struct DeathCase {
  const char* Name;
  int32_t Shooter, Victim;
  bool DeadAfterFirstFrame;
};

class Death : public Frames, public ::testing::WithParamInterface<DeathCase> {};

TEST_P(Death, ByPipelineOrder) {
  const DeathCase c = GetParam();
  Ship& victim = game.Ships[c.Victim];
  victim.Health = 2;
  // Thirty pixels short of the victim's centre, flying at it: ten after its move.
  sim.BulletAt(c.Shooter, 5, victim.X - 30, victim.Y, 0);
  RunFrame(game);
  EXPECT_EQ(victim.Health, 0);
  EXPECT_EQ(victim.Alive, !c.DeadAfterFirstFrame);
  EXPECT_EQ(sim.LiveSparks(), 20);
  RunFrame(game);
  EXPECT_FALSE(victim.Alive);
  EXPECT_EQ(victim.ExplosionFrame, c.DeadAfterFirstFrame ? 0.5 : 0.25);
}

INSTANTIATE_TEST_SUITE_P(Hits, Death,
                         ::testing::Values(DeathCase{"LowerHitsHigher", 1, 2, true},
                                           DeathCase{"HigherHitsLower", 3, 2, false},
                                           DeathCase{"OwnShot", 2, 2, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Frames, CollisionFirstPictureDependsOnWhoFindsIt) {
  // Found by ship 1: both explode at once.
  game.Ships[2].X = 150 + 30;
  game.Ships[2].Y = 150;
  RunFrame(game);
  EXPECT_EQ(game.Ships[1].ExplosionFrame, 0.25);
  EXPECT_EQ(game.Ships[2].ExplosionFrame, 0.25);
  EXPECT_EQ(sim.PlaysOf(game.ShipExpSounds), 2);
}

TEST_F(Frames, CollisionFoundOnlyByTheMovingHigherShip) {
  // 33 apart until ship 3 moves up by 2 in its own pipeline.
  game.Ships[3].X = 150;
  game.Ships[3].Y = 150 + 33;
  game.Ships[3].VY = -2;
  RunFrame(game);
  EXPECT_FALSE(game.Ships[1].Alive);
  EXPECT_FALSE(game.Ships[3].Alive);
  EXPECT_EQ(game.Ships[1].ExplosionFrame, 0);  // its step 3e came before the kill
  EXPECT_EQ(game.Ships[3].ExplosionFrame, 0.25);
  EXPECT_EQ(game.Ships[1].Health, 100);  // collisions take no health
  RunFrame(game);
  EXPECT_EQ(game.Ships[1].ExplosionFrame, 0.25);
}

TEST_F(Frames, AShipRespawnedNextToAnotherCollidesAgain) {
  game.Ships[1].Exploding = true;
  game.Ships[1].Alive = false;
  game.Ships[1].ExplosionFrame = 21;
  game.Ships[2].X = 160;  // parked on ship 1's corner
  game.Ships[2].Y = 150;
  // Ship 1 comes back in its step 3e, and ship 2's pipeline finds the pair.
  RunFrame(game);
  EXPECT_FALSE(game.Ships[1].Alive);
  EXPECT_FALSE(game.Ships[2].Alive);
  EXPECT_EQ(game.Ships[1].Health, 100);
  EXPECT_EQ(game.Ships[1].X, 150);
}

}  // namespace
}  // namespace skirmora::testing
