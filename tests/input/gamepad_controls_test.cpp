// Pads pressing ships' controls on the headless platform: the layout, the
// snapshot bytes a pad sets, the game it plays, plugging, and the rumble.
#include "input/gamepad_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_gamepads.h"
#include "setup/headless_game.h"
#include "sim/frame.h"
#include "state/controls.h"
#include "state/random.h"

namespace skirmora {
namespace {

constexpr uint16_t C(int32_t control) { return static_cast<uint16_t>(1u << control); }
// The order is the bit order of the mask ControlsPressed returns, so C(Up) is 1 << 3 = 8 and no
// name may be moved. In tests built on PadGame, Down means the fixture's function, which hides
// this enumerator.
enum : int32_t { Fire1, Fire2, Fire3, Up, Down, Left, Right, Help1, Help2, Armour };

PadReading Buttons(std::initializer_list<PadButton> buttons) {
  PadReading r;
  for (PadButton b : buttons) r.Buttons |= 1u << static_cast<unsigned>(b);
  return r;
}
PadReading Axis(PadAxis axis, int16_t value) {
  PadReading r;
  r.Axes[static_cast<size_t>(axis)] = value;
  return r;
}

TEST(PadLayout, EachInputPressesItsControlAndStickAndTriggersHaveADeadZone) {
  struct Case {
    const char* What;
    PadReading Reading;
    uint16_t Pressed;
  };
  // Both limits are exclusive: a reading equal to the dead zone or the threshold presses nothing,
  // one step further does. -32768 is tried because its positive counterpart does not fit int16_t.
  // Both shoulders together expect 128 | 256 = 384.
  const std::vector<Case> cases = {
      {"nothing", {}, 0},
      {"A", Buttons({PadButton::A}), C(Fire1)},
      {"B", Buttons({PadButton::B}), C(Fire2)},
      {"X", Buttons({PadButton::X}), C(Up)},
      {"Y", Buttons({PadButton::Y}), C(Down)},
      {"shoulders", Buttons({PadButton::LeftShoulder, PadButton::RightShoulder}), C(Help1) | C(Help2)},
      {"d-pad sides", Buttons({PadButton::DpadLeft, PadButton::DpadRight}), C(Left) | C(Right)},
      {"back, start, guide, stick clicks, d-pad up and down",
       Buttons({PadButton::Back, PadButton::Start, PadButton::Guide, PadButton::LeftStick, PadButton::RightStick,
                PadButton::DpadUp, PadButton::DpadDown}),
       0},
      {"stick left inside the dead zone", Axis(PadAxis::LeftX, -kStickDeadZone), 0},
      {"stick left past it", Axis(PadAxis::LeftX, -kStickDeadZone - 1), C(Left)},
      {"stick fully left", Axis(PadAxis::LeftX, -32768), C(Left)},
      {"stick right inside", Axis(PadAxis::LeftX, kStickDeadZone), 0},
      {"stick right past it", Axis(PadAxis::LeftX, kStickDeadZone + 1), C(Right)},
      {"stick up and down do not thrust", Axis(PadAxis::LeftY, -32768), 0},
      {"right stick does nothing", Axis(PadAxis::RightX, 32767), 0},
      {"right trigger lightly", Axis(PadAxis::RightTrigger, kTriggerThreshold), 0},
      {"right trigger pulled", Axis(PadAxis::RightTrigger, kTriggerThreshold + 1), C(Up)},
      {"left trigger pulled", Axis(PadAxis::LeftTrigger, 32767), C(Down)},
  };
  for (const Case& c : cases) EXPECT_EQ(ControlsPressed(c.Reading), c.Pressed) << c.What;
}

// A launched headless game with the pads' control source in place.
class PadGame : public ::testing::Test {
 protected:
  void Launch(int32_t ships) {
    run_.Launch({.ShipCount = ships, .ShowFPS = false, .HelpKeys = true});
    game.ControlSources.push_back(&controls);
    SpawnAllShips(game);
  }
  // The snapshot one frame's sources leave over these keyboard keys.
  KeyStateArray Press(std::initializer_list<int> keyboard = {}) {
    // Starts from an empty snapshot and calls the source directly, without running a frame of the
    // game. Newly plugged pads get their ship here, so tests press once before they read
    // Assignment().
    KeyStateArray keys{};
    for (int k : keyboard) keys[static_cast<size_t>(k)] = 128;
    controls.PressControls(game, keys);
    return keys;
  }
  // Scans the codes upwards, so expected lists have to be in ascending order of key code,
  // whichever ship a key belongs to. Any non-zero byte counts as down.
  static std::vector<int> Down(const KeyStateArray& keys) {
    std::vector<int> down;
    for (size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] != 0) down.push_back(static_cast<int>(k));
    }
    return down;
  }

  // Members are initialised in this order: game refers into run_ and controls takes pads, so
  // neither may move above what it refers to.
  HeadlessGame run_;
  Game& game = run_.State;
  HeadlessGamepads pads;
  GamepadControls controls{pads};
};

TEST_F(PadGame, APadSetsItsShipsBoundKeysAddsToTheKeyboardAndNeverPressesEscape) {
  Launch(2);
  const PadId pad = pads.Plug("Pad");
  pads.Set(pad, Buttons({PadButton::A, PadButton::X, PadButton::DpadLeft}));
  const Ship& ship = game.World.Ships[1];
  // Ship 1's laser, thrust and left; the keyboard's own key stays down.
  EXPECT_EQ(Down(Press({30})), (std::vector<int>{30, ship.KeyUp, ship.KeyLeft, ship.KeyFire1}));

  // A control bound to Escape is not pressed by the pad; the rest are.
  game.World.Ships[1].KeyFire1 = kEscapeCode;
  EXPECT_EQ(Down(Press()), (std::vector<int>{ship.KeyUp, ship.KeyLeft}));
}

TEST_F(PadGame, TwoPadsFlyTwoShipsAndAPadBeyondTheShipCountDoesNothing) {
  Launch(2);
  // Pads take ships in the order they are plugged: 1, 2 and 3.
  const PadId one = pads.Plug("One");
  const PadId two = pads.Plug("Two");
  const PadId three = pads.Plug("Three");
  for (PadId p : {one, two, three}) pads.Set(p, Buttons({PadButton::B}));
  const KeyStateArray keys = Press();
  EXPECT_EQ(Down(keys), (std::vector<int>{game.World.Ships[2].KeyFire2, game.World.Ships[1].KeyFire2}));
  // The assignment does not stop at the ship count: the third pad holds ship 3 although only two
  // ships play, and its B reaches no key.
  EXPECT_EQ(controls.Assignment().ShipOf(three), 3);
}

TEST_F(PadGame, UnpluggedMidGameReleasesAndPluggedBackTakesItsShipAgain) {
  Launch(3);
  const PadId one = pads.Plug("Model A");
  const PadId two = pads.Plug("Model B");
  pads.Set(one, Buttons({PadButton::A}));
  pads.Set(two, Buttons({PadButton::A}));
  ASSERT_EQ(Down(Press()).size(), 2u);

  pads.Unplug(one);
  EXPECT_EQ(Down(Press()), (std::vector<int>{game.World.Ships[2].KeyFire1}));
  // A new pad meanwhile takes a ship nobody waits for, not ship 1.
  const PadId other = pads.Plug("Model C");
  Press();
  EXPECT_EQ(controls.Assignment().ShipOf(other), 3);

  // Plugged under the first pad's name, it gets ship 1 back, although Model C was plugged in
  // between.
  const PadId back = pads.Plug("Model A");
  pads.Set(back, Buttons({PadButton::A}));
  const KeyStateArray keys = Press();
  EXPECT_EQ(controls.Assignment().ShipOf(back), 1);
  EXPECT_EQ(keys[static_cast<size_t>(game.World.Ships[1].KeyFire1)], 128);
}

TEST_F(PadGame, AssigningAPadToAnotherShipSwapsWithThePadThatFlewIt) {
  Launch(4);
  const PadId one = pads.Plug("One");
  const PadId two = pads.Plug("Two");
  Press();
  PadAssignment& a = controls.Assignment();
  a.Assign(one, 2);
  EXPECT_EQ(a.ShipOf(one), 2);
  EXPECT_EQ(a.ShipOf(two), 1);
  // Ship 4 had no pad, so there is nothing to swap and ship 1 is left empty.
  a.Assign(two, 4);
  EXPECT_EQ(a.PadOf(1), kNoPad);
  a.Assign(two, 0);
  EXPECT_EQ(a.ShipOf(two), 0);
  // A pad with no ship stays without one at the next frames.
  pads.Set(two, Buttons({PadButton::A}));
  Press();
  EXPECT_EQ(a.ShipOf(two), 0);
  EXPECT_EQ(Down(Press()), std::vector<int>{});
}

// A client of a network game flies one ship: the first pad moves to it,
// unless a pad flies it already.
TEST_F(PadGame, OnAClientThePadOfTheLowestShipFliesThePlayersOwnShip) {
  Launch(4);
  const PadId one = pads.Plug("One");
  const PadId two = pads.Plug("Two");
  Press();
  PadAssignment& a = controls.Assignment();
  // Pad one holds ship 1, the lowest, and moves to the free ship 3; pad two is not touched.
  a.FlyOwnShip(3);
  EXPECT_EQ(a.ShipOf(one), 3);
  EXPECT_EQ(a.ShipOf(two), 2);
  a.FlyOwnShip(2);  // already flown: nothing moves
  EXPECT_EQ(a.ShipOf(one), 3);
  EXPECT_EQ(a.ShipOf(two), 2);
  // With no pad known there is nothing to move, and the ship stays without one.
  PadAssignment none;
  none.FlyOwnShip(2);
  EXPECT_EQ(none.PadOf(2), kNoPad);
}

// Everything a frame leaves that the rules decide, as text.
std::string Trace(const Game& game, const HeadlessPlatform& sys) {
  std::string t;
  for (int32_t i = 1; i <= game.ShipCount; ++i) {
    const Ship& s = game.World.Ships[i];
    t += std::to_string(s.X) + ' ' + std::to_string(s.Y) + ' ' + std::to_string(s.VX) + ' ' + std::to_string(s.VY) +
         ' ' + std::to_string(s.Health) + ' ' + std::to_string(s.Heading) + ' ' + std::to_string(s.Alive) +
         std::to_string(s.Exploding) + ' ' + std::to_string(s.LaserCooldown) + ' ' + std::to_string(s.RocketCooldown) +
         ';';
    for (const Bullet& b : s.Bullets) {
      // Only live bullets are written, so what a dead slot still holds cannot make two traces
      // differ.
      if (b.Alive) t += std::to_string(b.X) + ',' + std::to_string(b.Y) + ',' + std::to_string(b.Heading) + ' ';
    }
  }
  for (const Spark& s : game.World.Sparks) {
    if (s.Alive) t += std::to_string(s.X) + ',' + std::to_string(s.Y) + ' ';
  }
  return t + " plays " + std::to_string(sys.Plays.size()) + '\n';
}

// 400 frames of two ships turning, thrusting and firing both weapons, played
// either on the keys or on two pads (and the help keys on the keyboard).
std::string PlayedGame(bool onPads) {
  HeadlessGame run;
  Game& game = run.State;
  HeadlessGamepads pads;
  GamepadControls controls{pads};
  run.Launch({.ShipCount = 2, .ShowFPS = false, .HelpKeys = true});
  // Both runs draw from the same script, and it is in place before the ships spawn. With real
  // random numbers the two traces could differ by chance.
  game.Random = std::make_unique<ScriptedRandom>(std::vector<double>{0.25, 0.5, 0.75, 0.1, 0.9, 0.3});
  game.ControlSources.push_back(&controls);
  // The pads are plugged in the keyboard run too and stay at rest there, so the two runs differ
  // only in where the presses come from.
  const PadId p1 = pads.Plug("One");
  const PadId p2 = pads.Plug("Two");
  SpawnAllShips(game);
  std::string trace;
  for (int frame = 0; frame < 400; ++frame) {
    const Ship& s1 = game.World.Ships[1];
    const Ship& s2 = game.World.Ships[2];
    PadReading r1;
    PadReading r2;
    std::vector<int> keys = {s1.KeyHelp2};
    // Turning takes 20 of every 90 frames and firing 25 of every 40, so they overlap differently
    // each time: frames 90 to 104 have both, 105 to 109 only the turn.
    const bool turn = frame % 90 < 20;
    const bool fire = frame % 40 < 25;
    if (onPads) {
      // Resting at 2000 instead of 0 leaves the stick a little off centre, which must press
      // nothing if the two runs are to match.
      r1.Axes[static_cast<size_t>(PadAxis::LeftX)] = turn ? 30000 : 2000;
      r1.Axes[static_cast<size_t>(PadAxis::RightTrigger)] = frame < 150 ? 32767 : 0;
      if (fire) r1.Buttons |= 1u << static_cast<unsigned>(PadButton::A);
      if (frame % 250 == 7) r2.Buttons |= 1u << static_cast<unsigned>(PadButton::B);
      if (frame < 60) r2.Buttons |= 1u << static_cast<unsigned>(PadButton::DpadLeft);
      r2.Axes[static_cast<size_t>(PadAxis::LeftTrigger)] = frame > 100 && frame < 130 ? 20000 : 0;
    } else {
      // These conditions repeat those of the pad inputs above; change one and the other has to
      // follow, or the traces part.
      if (turn) keys.push_back(s1.KeyRight);
      if (frame < 150) keys.push_back(s1.KeyUp);
      if (fire) keys.push_back(s1.KeyFire1);
      if (frame % 250 == 7) keys.push_back(s2.KeyFire2);
      if (frame < 60) keys.push_back(s2.KeyLeft);
      if (frame > 100 && frame < 130) keys.push_back(s2.KeyDown);
    }
    pads.Set(p1, r1);
    pads.Set(p2, r2);
    // Cleared each frame, or a key once pressed would stay down.
    run.Sys.Keys = {};
    for (int k : keys) run.Sys.Keys[static_cast<size_t>(k)] = 128;
    EXPECT_TRUE(RunFrame(game));
    trace += Trace(game, run.Sys);
  }
  return trace;
}

TEST(PadPlay, APlayOnPadsIsTheSameGameFrameForFrameAsOnTheBoundKeys) {
  const std::string keys = PlayedGame(false);
  const std::string pads = PlayedGame(true);
  // Without this, two empty traces would compare equal and prove nothing.
  ASSERT_NE(keys.find("plays"), std::string::npos);
  EXPECT_EQ(keys, pads);
}

TEST_F(PadGame, APadRumblesShortWhenItsShipIsHitAndLongWhenItExplodes) {
  Launch(2);
  const PadId one = pads.Plug("Rumbler");
  // false makes this a pad that cannot rumble: ship 2 is hit as well, but no entry for it may
  // appear in Rumbles.
  const PadId two = pads.Plug("Plain", false);
  // Gives the source the ships' state to compare with; a hit then shows as a drop in health since
  // the previous press.
  Press();
  game.World.Ships[1].Health -= 2;
  game.World.Ships[2].Health -= 2;
  Press();
  Press();  // no change, no rumble
  // Health drops and the ship explodes in the same step. That has to give the long rumble alone,
  // not a short one as well.
  game.World.Ships[1].Health = 0;
  game.World.Ships[1].Exploding = true;
  Press();
  game.World.Ships[1].Exploding = false;
  game.World.Ships[1].Health = 100;  // respawned
  Press();
  // One hit and one explosion; the unchanged step and the rise back to 100 add nothing.
  ASSERT_EQ(pads.Rumbles.size(), 2u);
  EXPECT_EQ(pads.Rumbles[0].Id, one);
  EXPECT_EQ(pads.Rumbles[0].Milliseconds, GamepadControls::kHitMilliseconds);
  EXPECT_EQ(pads.Rumbles[1].Milliseconds, GamepadControls::kExplosionMilliseconds);
  EXPECT_GT(GamepadControls::kExplosionMilliseconds, GamepadControls::kHitMilliseconds);
  (void)two;
}

}  // namespace
}  // namespace skirmora
