/*
 * Runs scripted key sequences through DisplayKeys and checks two results: how many presses ask for
 * a display switch, and which keys the game still sees at the end. For each moment a fresh
 * snapshot is built from the held keys, after the key press, if there is one, has been reported.
 * Only the snapshot of the last moment is compared.
 */
#include "platform/display_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace skirmora {
namespace {

constexpr uint8_t kEnter = 28;
constexpr uint8_t kNumPadEnter = 156;
constexpr uint8_t kLeftAlt = 56;
constexpr uint8_t kRightAlt = 184;

// One moment of the keyboard: a key going down as the window system reports
// it, then the snapshot the game reads with the keys held down then.
struct Moment {
  uint8_t Down;  // 0: no key went down
  bool Repeat;
  // Taken after the press, so it lists the key in Down as well.
  std::vector<uint8_t> Held;
};

struct KeysCase {
  const char* Name;
  std::vector<Moment> Moments;
  int Switches;
  std::vector<uint8_t> GameSeesLast;  // what the last snapshot shows the game
};

// The third moment of EnterStaysTakenAfterAltIsLetGo reports no press and holds only Enter, yet
// the game must see nothing: the Enter that switched stays hidden until a snapshot comes without
// it.
const KeysCase kKeysCases[] = {
    {"LeftAltEnterSwitchesAndKeepsTheEnter",
     {{kLeftAlt, false, {kLeftAlt}}, {kEnter, false, {kLeftAlt, kEnter}}},
     1,
     {kLeftAlt}},
    {"NumPadEnterIsKeptFromShipOne",
     {{kLeftAlt, false, {kLeftAlt}}, {kNumPadEnter, false, {kLeftAlt, kNumPadEnter}}},
     1,
     {kLeftAlt}},
    {"EnterStaysTakenAfterAltIsLetGo",
     {{kLeftAlt, false, {kLeftAlt}}, {kEnter, false, {kLeftAlt, kEnter}}, {0, false, {kEnter}}},
     1,
     {}},
    {"EnterIsTheGamesAgainOnceLetGo",
     {{kLeftAlt, false, {kLeftAlt}}, {kEnter, false, {kLeftAlt, kEnter}}, {0, false, {}}, {kEnter, false, {kEnter}}},
     1,
     {kEnter}},
    {"RepeatsOfTheHeldEnterSwitchNoMore",
     {{kLeftAlt, false, {kLeftAlt}},
      {kEnter, false, {kLeftAlt, kEnter}},
      {kEnter, true, {kLeftAlt, kEnter}},
      {kEnter, true, {kLeftAlt, kEnter}}},
     1,
     {kLeftAlt}},
    {"AltPressedOverAHeldEnterIsNoRequest",
     {{kEnter, false, {kEnter}}, {kLeftAlt, false, {kEnter, kLeftAlt}}, {kEnter, true, {kEnter, kLeftAlt}}},
     0,
     {kEnter, kLeftAlt}},
    {"RightAltWithEnterIsTwoPlayers",
     {{kRightAlt, false, {kRightAlt}}, {kEnter, false, {kRightAlt, kEnter}}},
     0,
     {kRightAlt, kEnter}},
    {"EnterAloneIsShipFoursArmour", {{kEnter, false, {kEnter}}}, 0, {kEnter}},
    {"OtherKeysWithAltPass", {{kLeftAlt, false, {kLeftAlt}}, {57, false, {kLeftAlt, 57}}}, 0, {kLeftAlt, 57}},
    {"TwiceSwitchesTwice",
     {{kLeftAlt, false, {kLeftAlt}},
      {kEnter, false, {kLeftAlt, kEnter}},
      {0, false, {kLeftAlt}},
      {kEnter, false, {kLeftAlt, kEnter}}},
     2,
     {kLeftAlt}},
};

class DisplayKeysTest : public ::testing::TestWithParam<KeysCase> {};

TEST_P(DisplayKeysTest, SwitchesOnLeftAltEnterAndHidesTheEnter) {
  const KeysCase& c = GetParam();
  // One object serves the whole case, because what it hides depends on earlier moments.
  DisplayKeys keys;
  int switches = 0;
  KeyStateArray state{};
  for (const Moment& m : c.Moments) {
    const bool leftAlt = std::find(m.Held.begin(), m.Held.end(), kLeftAlt) != m.Held.end();
    if (m.Down != 0 && keys.KeyDown(m.Down, leftAlt, m.Repeat)) ++switches;
    // Hide edits the array in place and keys get released, so nothing may carry over from the
    // previous moment.
    state.fill(0);
    for (uint8_t held : m.Held) state[held] = 128;
    // Called even when no key went down, since a release shows only as a key absent from the
    // snapshot.
    keys.Hide(state);
  }
  EXPECT_EQ(switches, c.Switches);
  KeyStateArray expected{};
  for (uint8_t code : c.GameSeesLast) expected[code] = 128;
  EXPECT_EQ(state, expected);
}

// GoogleTest needs these names unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Presses, DisplayKeysTest, ::testing::ValuesIn(kKeysCases),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace skirmora
