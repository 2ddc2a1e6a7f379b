// The frame loop: Escape, the order of the ships' pipelines (which decides in
// which frame a death or an explosion shows), the health bars and the
// frame-rate counter.
#include "sim_fixture.h"

namespace skirmora::testing {
namespace {

// Counts every copy onto the back buffer.
struct CopyCounter : BlitObserver {
  int Copies = 0;
  void OnBltFast(int32_t, int32_t, const Surface&, const Rect&) override { ++Copies; }
  void OnBlt(const Rect&, const Surface&, const Rect&) override { ++Copies; }
};

class Frames : public ::testing::Test {
 protected:
  SimGame sim{HotSeat(3)};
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
  const Ship& s = game.World.Ships[1];
  EXPECT_EQ(s.Bullets[1].X, 195);
  EXPECT_EQ(s.Bullets[2].X, 190);
  EXPECT_EQ(s.Bullets[1].Y, 150);
  EXPECT_EQ(sim.PlaysOf(game.LaserSounds), 1);
  EXPECT_EQ(sim.PlaysOf(game.RocketSounds), 1);
}

TEST_F(Frames, EscapeEndsTheGameBeforeAnythingMovesDrawsOrFlips) {
  game.World.Ships[1].VX = 2;
  const int64_t flips = sim.platform.Flips;
  CopyCounter copies;
  game.BackBuffer->SetBlitObserver(&copies);
  // Escape with ship 1's thrust and fire held: Escape wins.
  sim.Press({kEscapeCode, game.World.Ships[1].KeyUp, game.World.Ships[1].KeyFire1});
  EXPECT_FALSE(RunFrame(game));
  game.BackBuffer->SetBlitObserver(nullptr);
  EXPECT_EQ(copies.Copies, 0);
  EXPECT_EQ(sim.platform.Flips, flips);
  EXPECT_EQ(game.World.Ships[1].X, 150);
  EXPECT_EQ(game.World.Ships[1].BulletIndex, 0);
}

// A control source presses into the same snapshot the keyboard filled,
// before any rule reads it: a laser it fires leaves in this very frame.
TEST_F(Frames, ControlSourcesPressAfterTheKeyboardBeforeTheRules) {
  struct FireShipTwo : ControlSource {
    int Calls = 0;
    bool SawKeyboard = false;
    void PressControls(const Game& g, KeyStateArray& keys) override {
      ++Calls;
      SawKeyboard = keys[static_cast<size_t>(g.World.Ships[1].KeyFire1)] != 0;
      keys[static_cast<size_t>(g.World.Ships[2].KeyFire1)] = 128;
    }
  } source;
  game.ControlSources.push_back(&source);
  sim.Press({game.World.Ships[1].KeyFire1});
  RunFrame(game);
  game.ControlSources.clear();
  EXPECT_EQ(source.Calls, 1);
  EXPECT_TRUE(source.SawKeyboard);
  EXPECT_EQ(game.World.Ships[1].BulletIndex, 1);
  EXPECT_EQ(game.World.Ships[2].BulletIndex, 1);
}

TEST_F(Frames, NoOtherKeyEndsTheGame) {
  const int64_t flips = sim.platform.Flips;
  for (int code = kEscapeCode + 1; code < 256; ++code) {
    sim.Press({code});
    ASSERT_TRUE(RunFrame(game)) << "key " << code;
  }
  EXPECT_EQ(sim.platform.Flips - flips, 254);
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
  Ship& victim = game.World.Ships[c.Victim];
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
  game.World.Ships[2].X = 150 + 30;
  game.World.Ships[2].Y = 150;
  RunFrame(game);
  EXPECT_EQ(game.World.Ships[1].ExplosionFrame, 0.25);
  EXPECT_EQ(game.World.Ships[2].ExplosionFrame, 0.25);
  EXPECT_EQ(sim.PlaysOf(game.ShipExpSounds), 2);
}

TEST_F(Frames, CollisionFoundOnlyByTheMovingHigherShip) {
  // 33 apart until ship 3 moves up by 2 in its own pipeline.
  game.World.Ships[3].X = 150;
  game.World.Ships[3].Y = 150 + 33;
  game.World.Ships[3].VY = -2;
  RunFrame(game);
  EXPECT_FALSE(game.World.Ships[1].Alive);
  EXPECT_FALSE(game.World.Ships[3].Alive);
  EXPECT_EQ(game.World.Ships[1].ExplosionFrame, 0);  // its explosion step came before the kill
  EXPECT_EQ(game.World.Ships[3].ExplosionFrame, 0.25);
  EXPECT_EQ(game.World.Ships[1].Health, 100);  // collisions take no health
  RunFrame(game);
  EXPECT_EQ(game.World.Ships[1].ExplosionFrame, 0.25);
}

TEST_F(Frames, AShipRespawnedNextToAnotherCollidesAgain) {
  game.World.Ships[1].Exploding = true;
  game.World.Ships[1].Alive = false;
  game.World.Ships[1].ExplosionFrame = 21;
  game.World.Ships[2].X = 160;  // parked on ship 1's corner
  game.World.Ships[2].Y = 150;
  // Ship 1 comes back in its explosion step, and ship 2's pipeline finds the pair.
  RunFrame(game);
  EXPECT_FALSE(game.World.Ships[1].Alive);
  EXPECT_FALSE(game.World.Ships[2].Alive);
  EXPECT_EQ(game.World.Ships[1].Health, 100);
  EXPECT_EQ(game.World.Ships[1].X, 150);
}

// A game with the counter on and two ships, their bars drawn.
class Bars : public ::testing::Test {
 protected:
  SimGame sim{HotSeat(2, /*showFPS=*/true)};
  Game& game = sim.game;
  void SetUp() override {
    SpawnAllShips(game);
    sim.Press({});
  }
};

struct BarCase {
  double Health;
  int32_t FilledWidth;
};
class HealthBar : public Bars, public ::testing::WithParamInterface<BarCase> {};

// The fill is Health × 4 pixels wide, rounded half to even; the frame is
// drawn over it whatever the health.
TEST_P(HealthBar, FillWidthFollowsHealth) {
  constexpr uint32_t kFill = 0x00C0FF;
  constexpr uint32_t kFrame = 0xFFFFFF;
  game.ShipLive[2]->BltColorFill(Rect{}, kFill);
  game.ShipLiveAll->BltColorFill(Rect{}, 0xFF00FF);
  game.ShipLiveAll->BltColorFill(Rect{0, 0, 400, 1}, kFrame);  // the frame's top edge only
  game.BackBuffer->BltColorFill(Rect{}, 0);
  game.World.Ships[2].Health = GetParam().Health;
  DrawHealthBar(sim.step(), 2);
  PlayOutput(game, sim.output);
  int32_t filled = 0;
  for (int32_t x = 604; x < 1004; ++x) filled += game.BackBuffer->Pixel(x, 27) == kFill;
  EXPECT_EQ(filled, GetParam().FilledWidth);
  EXPECT_EQ(game.BackBuffer->Pixel(604, 20), kFrame);
  EXPECT_EQ(game.BackBuffer->Pixel(1003, 20), kFrame);
  if (GetParam().FilledWidth > 0) {
    EXPECT_EQ(game.BackBuffer->Pixel(604, 27), kFill);
  }
}
INSTANTIATE_TEST_SUITE_P(Widths, HealthBar,
                         ::testing::Values(BarCase{100, 400}, BarCase{37.5, 150}, BarCase{0.625, 2}, BarCase{0.375, 2},
                                           BarCase{0.125, 0}, BarCase{0, 0}, BarCase{-10, 0}));

TEST_F(Bars, StandInTheirCorners) {
  const uint32_t colours[2] = {0x112233, 0x445566};
  for (int32_t i = 1; i <= 2; ++i) game.ShipLive[i]->BltColorFill(Rect{}, colours[i - 1]);
  game.ShipLiveAll->BltColorFill(Rect{}, 0xFF00FF);
  RunFrame(game);
  // The flipped picture shows the bars; the back buffer already holds the
  // next frame's background.
  EXPECT_EQ(game.Primary->Pixel(20 + 200, 20 + 7), colours[0]);
  EXPECT_EQ(game.Primary->Pixel(604 + 200, 20 + 7), colours[1]);
  EXPECT_EQ(game.BackBuffer->Pixel(20 + 200, 20 + 7), game.BackgroundSurf->Pixel(220, 27));
}

TEST_F(Bars, CounterShowsOneOnTheFirstFrameThenTheFramesOfEachSecond) {
  HeadlessPlatform& p = sim.platform;
  RunFrame(game);
  EXPECT_EQ(game.FPSText, "1");
  EXPECT_EQ(p.LastText, "FPS: 1");
  EXPECT_EQ(p.LastTextX, 10);
  EXPECT_EQ(p.LastTextY, 750);
  // The simulated clock reads (F - 1) / 75 in frame F: the next refresh, due
  // at 1 s, comes in frame 76 and counts 75 frames.
  for (int frame = 2; frame <= 75; ++frame) RunFrame(game);
  EXPECT_EQ(p.LastText, "FPS: 1");
  RunFrame(game);
  EXPECT_EQ(p.LastText, "FPS: 75");
}

TEST_F(Bars, CounterOffLeavesTheTextAlone) {
  game.ShowFPS = false;
  for (int frame = 0; frame < 80; ++frame) RunFrame(game);
  EXPECT_TRUE(game.FPSText.empty());
  EXPECT_TRUE(sim.platform.LastText.empty());
}

}  // namespace
}  // namespace skirmora::testing
