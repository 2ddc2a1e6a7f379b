/*
 * Checks the path from program start to shutdown on a headless platform, where key states are
 * scripted and platform calls are logged as text. Main has to come first, since it makes the four
 * ship entries that StartGame then cuts to ShipCount. A started game leaves StartGame only through
 * the ProgramEnded exception, while a refused mode makes it return. The closing steps are judged
 * by the order of the logged calls and by the cursor counter.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/errors.h"
#include "platform/headless/headless_platform.h"
#include "setup/headless_game.h"
#include "setup/launch.h"
#include "setup/shutdown.h"
#include "state/controls.h"

namespace skirmora {
namespace {

TEST(Main, MakesFourEmptyShipsWithTheDefaultBindings) {
  HeadlessPlatform p;
  Game g(p);
  Main(g, nullptr);
  ASSERT_EQ(g.World.Ships.Count(), 4);
  for (int32_t i = 1; i <= 4; ++i) {
    Ship expected{};
    for (int32_t c = 0; c < kControlCount; ++c) {
      // Ships count from 1 and the binding rows from 0, so ship 4 takes row 3. Each kControls
      // entry names the Ship field that its column fills.
      expected.*kControls[c].Field = kDefaultBindings[i - 1][c];
    }
    const Ship& s = g.World.Ships[i];
    EXPECT_EQ(s.KeyFire1, expected.KeyFire1);
    EXPECT_EQ(s.KeyArmour, expected.KeyArmour);
    EXPECT_FALSE(s.Alive);
    EXPECT_FALSE(s.Exploding);
    EXPECT_EQ(s.BulletIndex, 0);
    EXPECT_EQ(s.Health, 0);
    EXPECT_EQ(s.LaserCooldown, 0);
    EXPECT_TRUE(std::none_of(s.Bullets.begin(), s.Bullets.end(), [](const Bullet& b) { return b.Alive; }));
  }
  EXPECT_EQ(g.World.Ships[1].KeyLeft, 75);
  EXPECT_EQ(g.World.Ships[1].KeyFire1, 156);
  EXPECT_EQ(g.World.Ships[4].KeyFire2, 157);
  EXPECT_EQ(g.World.Ships[4].KeyFire3, 221);
}

TEST(Main, ShowsTheFrontEndLast) {
  HeadlessPlatform p;
  Game g(p);
  // Starts at -1 so that a callback that never ran can't be mistaken for one that saw no ships.
  int32_t shipsWhenShown = -1;
  Main(g, [&](Game& game) { shipsWhenShown = game.World.Ships.Count(); });
  EXPECT_EQ(shipsWhenShown, 4);
}

struct ResizeCase {
  int32_t ShipCount;
};
class StartGameResize : public ::testing::TestWithParam<ResizeCase> {};

// START may come after bindings were changed in the dialog: the entries that
// stay keep them, the ones past the count are gone.
TEST_P(StartGameResize, KeepsTheRemainingShipsWithTheirChangedBindings) {
  HeadlessGame run;
  Game& g = run.State;
  g.World.Ships[1].KeyFire1 = 30;
  g.World.Ships[2].KeyHelp2 = 89;
  g.World.Ships[4].KeyUp = 200;
  run.Launch({.ShipCount = GetParam().ShipCount});
  EXPECT_EQ(g.World.Ships.Count(), GetParam().ShipCount);
  EXPECT_EQ(g.World.Ships[1].KeyFire1, 30);
  EXPECT_EQ(g.World.Ships[1].KeyLeft, 75);
  EXPECT_EQ(g.World.Ships[2].KeyHelp2, 89);
  // With a count of 2 or 3 there is no entry 4 left to read.
  if (GetParam().ShipCount == 4) {
    EXPECT_EQ(g.World.Ships[4].KeyUp, 200);
  }
}
INSTANTIATE_TEST_SUITE_P(Counts, StartGameResize, ::testing::Values(ResizeCase{2}, ResizeCase{3}, ResizeCase{4}));

TEST(StartGame, DoesNothingMoreForAnotherGameMode) {
  HeadlessPlatform p;
  Game g(p);
  Main(g, nullptr);
  g.ShipCount = 2;
  // The mode must match "Hot seat" exactly: a small h or a trailing space is enough to refuse it.
  for (const char* mode : {"", "hot seat", "Hot seat "}) {
    g.GameMode = mode;
    // Empties the log so that the check below sees only what this StartGame call did.
    p.Calls.clear();
    StartGame(g);  // returns: the game did not start
    // The ships are cut from four to two even though the mode is refused, so the resize does not
    // depend on it.
    EXPECT_EQ(g.World.Ships.Count(), 2);
    EXPECT_TRUE(p.Calls.empty()) << mode;
  }
}

TEST(StartGame, FixesTheSourceRectangles) {
  HeadlessGame run;
  run.Launch({.ShipCount = 2});
  const Game& g = run.State;
  EXPECT_EQ(g.ShipRect, (Rect{0, 0, 45, 45}));
  EXPECT_EQ(g.BulletRect, (Rect{0, 0, 45, 45}));
  EXPECT_EQ(g.SparkRect, (Rect{0, 0, 3, 3}));
  EXPECT_EQ(g.LiveRect.Bottom, 15);
  EXPECT_EQ(g.LiveRect.Left, 0);
}

struct CursorCase {
  int32_t StartCounter;
  int Calls;
};
class RestoreCursorCalls : public ::testing::TestWithParam<CursorCase> {};

// The call comes before the counter is tested: -3 needs three calls to reach 0, while 0 and 2
// still get one each.
TEST_P(RestoreCursorCalls, RaisesTheCounterToZeroWithAtLeastOneCall) {
  HeadlessPlatform p(HeadlessPlatform::Options{.InitialCursorCounter = GetParam().StartCounter});
  Game g(p);
  RestoreCursor(g);
  EXPECT_EQ(std::count(p.Calls.begin(), p.Calls.end(), "ShowCursor 1"), GetParam().Calls);
  EXPECT_GE(p.CursorCounter, 0);
}
INSTANTIATE_TEST_SUITE_P(Counters, RestoreCursorCalls,
                         ::testing::Values(CursorCase{-1, 1}, CursorCase{-3, 3}, CursorCase{0, 1}, CursorCase{2, 1}));

// The whole launch: frames run until the keyboard shows Escape, and then,
// with nothing more drawn, CloseDX gives the display and keyboard back,
// shows the cursor and ends the program.
TEST(StartGame, RunsFramesUntilEscapeThenClosesDown) {
  HeadlessGame run(HeadlessPlatform::Options{.InitialCursorCounter = -2});
  HeadlessPlatform& p = run.Sys;
  int reads = 0;
  p.KeyboardScript = [&](KeyStateArray& keys) {
    keys.fill(0);
    // Three reads without Escape give three flipped frames; the fourth ends the game before its
    // flip, hence the 3 expected below.
    if (++reads == 4) keys[kEscapeCode] = 128;
  };
  run.State.ShipCount = 2;
  run.State.GameMode = "Hot seat";
  try {
    StartGame(run.State);
    FAIL() << "StartGame returned from a started game";
  } catch (const ProgramEnded& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
  EXPECT_EQ(p.Flips, 3);
  // Two ShowCursor calls because the counter starts at -2 and must climb to 0.
  const std::vector<std::string> closing = {"DirectDraw.RestoreDisplayMode",
                                            "DirectDraw.SetCooperativeLevel 1 8",
                                            "Keyboard.Unacquire",
                                            "ShowCursor 1",
                                            "ShowCursor 1",
                                            "EndProgram 0"};
  // Must stop the test here if it fails: with a shorter log, the subtraction below would step
  // before its beginning.
  ASSERT_GE(p.Calls.size(), closing.size());
  EXPECT_EQ(std::vector<std::string>(p.Calls.end() - static_cast<std::ptrdiff_t>(closing.size()), p.Calls.end()),
            closing);
}

}  // namespace
}  // namespace skirmora
