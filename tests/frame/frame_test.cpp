#include <gtest/gtest.h>

#include <vector>

#include "platform/errors.h"
#include "platform/headless/headless_platform.h"
#include "setup/launch.h"
#include "sim/frame.h"

namespace skirmora {
namespace {

// Counts every copy onto the back buffer.
struct CopyCounter : BlitObserver {
  int Copies = 0;
  void OnBltFast(int32_t, int32_t, const Surface&, const Rect&) override { ++Copies; }
  void OnBlt(const Rect&, const Surface&, const Rect&) override { ++Copies; }
};

// A game set up on the headless platform with blank pictures, ships spawned.
struct FrameFixture : ::testing::Test {
  HeadlessPlatform p;
  Game g{p};

  void SetUp() override {
    Main(g, nullptr);
    g.ShipCount = 2;
    g.ShowFPS = true;
    g.HelpKeys = true;
    g.GameMode = "Hot seat";
    ASSERT_TRUE(PrepareGame(g));
    SpawnAllShips(g);
  }
};

TEST_F(FrameFixture, EscapeEndsTheFrameBeforeAnythingMovesDrawsOrFlips) {
  RunFrame(g);
  const Ship before = g.Ships[1];
  const int64_t flips = p.Flips;
  CopyCounter copies;
  g.BackBuffer->SetBlitObserver(&copies);
  // Escape with ship 1's thrust and fire held: Escape wins.
  p.PressOnly({1, g.Ships[1].KeyUp, g.Ships[1].KeyFire1});
  try {
    RunFrame(g);
    FAIL() << "the frame went on after Escape";
  } catch (const ProgramEnded& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
  EXPECT_EQ(copies.Copies, 0);
  EXPECT_EQ(p.Flips, flips);
  EXPECT_EQ(g.Ships[1].X, before.X);
  EXPECT_EQ(g.Ships[1].BulletIndex, before.BulletIndex);
  g.BackBuffer->SetBlitObserver(nullptr);
}

TEST_F(FrameFixture, NoOtherKeyEndsTheGame) {
  for (int code = 2; code < 256; ++code) {
    p.PressOnly({code});
    RunFrame(g);
  }
  EXPECT_EQ(p.Flips, 254);
}

struct BarCase {
  double Health;
  int32_t FilledWidth;
};
class HealthBar : public FrameFixture, public ::testing::WithParamInterface<BarCase> {};

// The fill is Health × 4 pixels wide, rounded half to even; the frame is
// drawn over it whatever the health.
TEST_P(HealthBar, FillWidthFollowsHealth) {
  constexpr uint32_t kFill = 0x00C0FF;
  constexpr uint32_t kFrame = 0xFFFFFF;
  g.ShipLive[2]->BltColorFill(Rect{}, kFill);
  g.ShipLiveAll->BltColorFill(Rect{}, 0xFF00FF);
  g.ShipLiveAll->BltColorFill(Rect{0, 0, 400, 1}, kFrame);  // the frame's top edge only
  g.BackBuffer->BltColorFill(Rect{}, 0);
  g.Ships[2].Health = GetParam().Health;
  DrawHealthBar(g, 2);
  int32_t filled = 0;
  for (int32_t x = 604; x < 1004; ++x) filled += g.BackBuffer->Pixel(x, 27) == kFill;
  EXPECT_EQ(filled, GetParam().FilledWidth);
  EXPECT_EQ(g.BackBuffer->Pixel(604, 20), kFrame);
  EXPECT_EQ(g.BackBuffer->Pixel(1003, 20), kFrame);
  if (GetParam().FilledWidth > 0) {
    EXPECT_EQ(g.BackBuffer->Pixel(604, 27), kFill);
  }
}
INSTANTIATE_TEST_SUITE_P(Widths, HealthBar,
                         ::testing::Values(BarCase{100, 400}, BarCase{37.5, 150}, BarCase{0.625, 2},
                                           BarCase{0.375, 2}, BarCase{0.125, 0}, BarCase{0, 0},
                                           BarCase{-10, 0}));

TEST_F(FrameFixture, BarsStandInTheirCorners) {
  g.ShipCount = 2;
  const uint32_t colours[2] = {0x112233, 0x445566};
  for (int32_t i = 1; i <= 2; ++i) g.ShipLive[i]->BltColorFill(Rect{}, colours[i - 1]);
  g.ShipLiveAll->BltColorFill(Rect{}, 0xFF00FF);
  RunFrame(g);
  // The flipped picture shows the bars; the back buffer already holds the
  // next frame's background.
  EXPECT_EQ(g.Primary->Pixel(20 + 200, 20 + 7), colours[0]);
  EXPECT_EQ(g.Primary->Pixel(604 + 200, 20 + 7), colours[1]);
  EXPECT_EQ(g.BackBuffer->Pixel(20 + 200, 20 + 7), g.BackgroundSurf->Pixel(220, 27));
}

TEST_F(FrameFixture, CounterShowsOneOnTheFirstFrameThenTheFramesOfEachSecond) {
  RunFrame(g);
  EXPECT_EQ(g.FPSText, "1");
  EXPECT_EQ(p.LastText, "FPS: 1");
  EXPECT_EQ(p.LastTextX, 10);
  EXPECT_EQ(p.LastTextY, 750);
  // The simulated clock reads (F - 1) / 75 in frame F: the next refresh, due
  // at 1 s, comes in frame 76 and counts 75 frames.
  for (int frame = 2; frame <= 75; ++frame) RunFrame(g);
  EXPECT_EQ(p.LastText, "FPS: 1");
  RunFrame(g);
  EXPECT_EQ(p.LastText, "FPS: 75");
}

TEST_F(FrameFixture, CounterOffLeavesTheTextAlone) {
  g.ShowFPS = false;
  for (int frame = 0; frame < 80; ++frame) RunFrame(g);
  EXPECT_TRUE(g.FPSText.empty());
  EXPECT_TRUE(p.LastText.empty());
}

}  // namespace
}  // namespace skirmora
