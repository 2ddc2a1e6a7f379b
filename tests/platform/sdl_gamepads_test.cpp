// The real SDL pads, with SDL's virtual joysticks in place of hardware: what
// a button gives the game's snapshot, unplugging, two pads, the dead zone,
// rumble, a mapping file that cannot be read, and the test pads' script.
#include "platform/sdl/sdl_gamepads.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input/gamepad_controls.h"
#include "platform/sdl/test_pads.h"
#include "platform/sdl/virtual_pad.h"
#include "setup/headless_game.h"
#include "sim/frame.h"

namespace skirmora {
namespace {

// One virtual pad of the standard layout, held open so the test can set it.
class VirtualPad {
 public:
  // The name is kept as a bare pointer and read again by each Plug, so the string must outlive the
  // pad.
  explicit VirtualPad(const char* name, bool rumbles = true, SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER)
      : name_(name), rumbles_(rumbles), type_(type) {
    // GoogleTest's ASSERT macros return from the function they stand in and cannot be used in a
    // constructor, so the work is in a void function. If attaching fails, joystick_ stays null and
    // Unplug returns at once.
    Plug();
  }
  ~VirtualPad() { Unplug(); }

  void Plug() {
    SDL_VirtualJoystickDesc desc = StandardVirtualPad(name_, type_);
    // SDL hands this pointer back to Rumble, so the object must stay at its address while plugged
    // in.
    desc.userdata = this;
    // Leaving Rumble unset is what makes a pad that cannot rumble. The lambda captures nothing, so
    // it converts to the C function pointer SDL wants; it keeps the low-frequency strength and
    // returns 0 for success.
    if (rumbles_) {
      desc.Rumble = [](void* self, Uint16 low, Uint16) {
        static_cast<VirtualPad*>(self)->rumbles.push_back(low);
        return 0;
      };
    }
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index);
    ASSERT_NE(joystick_, nullptr) << SDL_GetError();
  }
  // A second call finds joystick_ null and does nothing, so a test may unplug by hand before the
  // destructor runs. The instance ID is read first because the handle is gone after the close.
  void Unplug() {
    if (joystick_ == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    // Detaching takes a device index, and indices shift as pads come and go, so the pad is found
    // by its instance ID.
    for (int d = 0; d < SDL_NumJoysticks(); ++d) {
      if (SDL_JoystickGetDeviceInstanceID(d) == id) SDL_JoystickDetachVirtual(d);
    }
  }
  // SDL applies the value at its next joystick update, so a press shows only after another Frame
  // or Poll. The controller's button number is used as the joystick's button index, which needs a
  // layout that numbers them alike.
  void Press(SDL_GameControllerButton b, bool down = true) { SDL_JoystickSetVirtualButton(joystick_, b, down); }
  void Tilt(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joystick_, a, v); }
  SDL_Joystick* Joystick() const { return joystick_; }

  std::vector<Uint16> rumbles;

 private:
  const char* name_;
  bool rumbles_;
  SDL_JoystickType type_;
  SDL_Joystick* joystick_ = nullptr;
};

class SdlPads : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.Launch({.ShipCount = 2, .ShowFPS = false, .HelpKeys = true});
    game.ControlSources.push_back(&controls);
  }
  // Starts from an empty snapshot, so whatever is down in the result came from the pads. Pads
  // plugged in or out since the last call are noticed here too; the tests that use it never call
  // Poll themselves.
  KeyStateArray Frame() {
    KeyStateArray keys{};
    controls.PressControls(game, keys);
    return keys;
  }
  uint8_t Byte(const KeyStateArray& keys, int32_t code) const { return keys[static_cast<size_t>(code)]; }

  // The order matters: game refers into run_, and controls is built on pads.
  HeadlessGame run_;
  Game& game = run_.State;
  SdlGamepads pads;
  GamepadControls controls{pads};
};

TEST_F(SdlPads, AButtonGivesTheSnapshotByteOfItsShipsBoundKeyAndLetsGoWithIt) {
  VirtualPad pad("Virtual pad");
  Frame();
  ASSERT_EQ(pads.Count(), 1);
  EXPECT_EQ(pads.Pad(0).Name, "Virtual pad");
  EXPECT_TRUE(pads.Pad(0).CanRumble);

  // The byte the keyboard gives for a key that is down.
  run_.Sys.PressOnly({game.World.Ships[1].KeyFire1});
  KeyStateArray keyboard{};
  game.KeyboardDevice->GetDeviceStateKeyboard(keyboard);

  pad.Press(SDL_CONTROLLER_BUTTON_A);
  const KeyStateArray pressed = Frame();
  EXPECT_EQ(Byte(pressed, game.World.Ships[1].KeyFire1), Byte(keyboard, game.World.Ships[1].KeyFire1));
  // Comparing the whole array also shows that the button pressed no key besides fire 1.
  EXPECT_EQ(pressed, keyboard);
  pad.Press(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(Frame(), KeyStateArray{});
}

TEST_F(SdlPads, UnpluggedMidGameReleasesItsKeysAndPluggedBackFliesItsShipAgain) {
  VirtualPad first("Pad one");
  VirtualPad second("Pad two");
  first.Press(SDL_CONTROLLER_BUTTON_B);
  second.Press(SDL_CONTROLLER_BUTTON_B);
  KeyStateArray keys = Frame();
  EXPECT_EQ(Byte(keys, game.World.Ships[1].KeyFire2), 128);
  EXPECT_EQ(Byte(keys, game.World.Ships[2].KeyFire2), 128);

  first.Unplug();
  keys = Frame();
  // The pad that is left keeps ship 2 and does not move up to the free ship 1.
  EXPECT_EQ(pads.Count(), 1);
  EXPECT_EQ(Byte(keys, game.World.Ships[1].KeyFire2), 0);
  EXPECT_EQ(Byte(keys, game.World.Ships[2].KeyFire2), 128);

  first.Plug();
  first.Press(SDL_CONTROLLER_BUTTON_B);
  Frame();  // the pad arrives; its buttons read from the next update on
  keys = Frame();
  EXPECT_EQ(Byte(keys, game.World.Ships[1].KeyFire2), 128);
  // The returned pad is now listed second, at index 1, yet flies ship 1: the place in the list
  // does not decide the ship.
  EXPECT_EQ(controls.Assignment().ShipOf(pads.Pad(1).Id), 1);
}

TEST_F(SdlPads, TheStickTurnsOnlyPastTheDeadZone) {
  VirtualPad pad("Stick pad");
  const int32_t left = game.World.Ships[1].KeyLeft;
  // A tilt of exactly the dead zone still counts as rest; only a larger one turns.
  pad.Tilt(SDL_CONTROLLER_AXIS_LEFTX, -kStickDeadZone);
  EXPECT_EQ(Byte(Frame(), left), 0);
  pad.Tilt(SDL_CONTROLLER_AXIS_LEFTX, -20000);
  EXPECT_EQ(Byte(Frame(), left), 128);
}

TEST_F(SdlPads, AHitRumblesThePadThatCanAndNotTheOneThatCannot) {
  VirtualPad rumbler("Rumbler");
  VirtualPad plain("Plain", false);
  SpawnAllShips(game);
  Frame();
  ASSERT_EQ(pads.Count(), 2);
  EXPECT_FALSE(pads.Pad(1).CanRumble);
  // The Frame above saw both ships before the damage. Nothing but Health changes before the next
  // one, so the drop alone must set off the rumble.
  game.World.Ships[1].Health -= 20;
  game.World.Ships[2].Health -= 20;
  Frame();
  EXPECT_EQ(rumbler.rumbles, std::vector<Uint16>{GamepadControls::kHitStrength});
  EXPECT_TRUE(plain.rumbles.empty());
}

// One line each, naming the file and a reason a person can act on, never
// SDL's "Invalid RWops"; a named pipe is refused at once, not waited on.
TEST(SdlPadMappings, AMappingFileThatCannotBeReadIsNamedWithItsReasonAndThePadsStillWork) {
  const std::string dir = ::testing::TempDir() + "skirmora-mappings";
  // The results of mkdir and mkfifo are not checked, so a folder left by an earlier run is simply
  // used again.
  mkdir(dir.c_str(), 0700);
  const std::string pipe = dir + "/pipe.txt";
  mkfifo(pipe.c_str(), 0600);
  const std::pair<std::string, std::string> cases[] = {
      {"/nonexistent/skirmora-mappings.txt", "cannot open the controller mapping file (No such file or directory)"},
      {dir, "not a regular file (a folder)"},
      {pipe, "not a regular file (a named pipe)"},
  };
  for (const auto& [file, reason] : cases) {
    // Must be set before the pads are made, as the message is captured around their construction.
    setenv("SDL_GAMECONTROLLERCONFIG_FILE", file.c_str(), 1);
    ::testing::internal::CaptureStderr();
    SdlGamepads pads;
    const std::string said = ::testing::internal::GetCapturedStderr();
    unsetenv("SDL_GAMECONTROLLERCONFIG_FILE");
    // rfind from position 0 tests for a prefix, so the wording after the semicolon is left open.
    EXPECT_EQ(said.rfind("skirmora: SDL_GAMECONTROLLERCONFIG_FILE: " + file + ": " + reason + ";", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // Declared after pads, so it is unplugged before they are destroyed.
    VirtualPad pad("Still a pad");
    pads.Poll();
    EXPECT_EQ(pads.Count(), 1) << file;
  }
  // rmdir removes only an empty folder, so the pipe goes first.
  unlink(pipe.c_str());
  rmdir(dir.c_str());
}

TEST(TestPadScript, ReadsItsStepsAndNamesTheFirstBadLine) {
  std::string error;
  // Seven steps come out because a press of two buttons makes two: steps 2 and 3 are a and
  // leftshoulder. Comments, a blank line and a carriage return make none.
  const auto steps = ParsePadScript(
      "# pads\n0 plug 1\n0 plug 2 still\n5 press 1 a leftshoulder\r\n"
      "9 axis 2 lefttrigger 32767 # pulled\n\n12 release 1 a\n20 unplug 2\n",
      error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(steps.size(), 7u);
  EXPECT_EQ(steps[1].What, PadScriptStep::PlugStill);
  EXPECT_EQ(steps[3].Which, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  EXPECT_EQ(steps[4].Value, 32767);

  const std::pair<const char*, const char*> bad[] = {
      {"0 plug 1\n5 press 1 jump\n", "line 2: unknown button \"jump\""},
      {"5 press 1\n", "line 1: press needs a button"},
      {"5 plug 9\n", "line 1: the pad \"9\" is not 1 to 8"},
      {"9 plug 1\n5 plug 2\n", "line 2: frame 5 comes after frame 9"},
      {"-1 plug 1\n", "line 1: the frame \"-1\" is not a whole number from 0 to 1000000000"},
      {"99999999999999999999 plug 1\n", "line 1: the frame \"99999999999999999999\" is not"},
      {"1 axis 1 leftx 40000\n", "line 1: the axis value \"40000\" is not -32768 to 32767"},
      {"1 axis 1 righttrigger -1\n", "line 1: the trigger value \"-1\" is not 0 to 32767"},
      {"1 axis 1 wheel 0\n", "line 1: unknown axis \"wheel\""},
      {"1 jump 1\n", "line 1: unknown action \"jump\""},
      {"1 plug\n", "line 1: expected FRAME ACTION PAD"},
      {"1 plug 1\x01\n", "line 1: a control character"},
  };
  for (const auto& [text, problem] : bad) {
    EXPECT_TRUE(ParsePadScript(text, error).empty()) << text;
    EXPECT_EQ(error.rfind(problem, 0), 0u) << error;
  }
}

// A script's trigger reads on the pad as the value it gives: 0 released,
// 32767 pulled all the way, and the threshold where thrust starts in between.
TEST(TestPadScript, TriggersReadFromReleasedToPulledAllTheWay) {
  const int32_t values[] = {0, 1, kTriggerThreshold, kTriggerThreshold + 1, 16384, 32766, 32767, 0};
  std::string script = "0 plug 1\n";
  for (size_t i = 0; i < std::size(values); ++i) {
    for (const char* trigger : {"lefttrigger", "righttrigger"}) {
      // Frame 0 is the plugging in, so value i is set at frame i + 1, on both triggers at once.
      script += std::to_string(i + 1) + " axis 1 " + trigger + " " + std::to_string(values[i]) + "\n";
    }
  }
  const std::string path = ::testing::TempDir() + "skirmora-triggers.pads";
  // The temporary stream closes at the end of this statement, so the script is on disk before
  // TestPads opens it.
  std::ofstream(path) << script;
  SdlGamepads pads;
  TestPads test(path);
  test.Apply(0);
  pads.Poll();
  ASSERT_EQ(pads.Count(), 1);
  EXPECT_EQ(pads.Pad(0).Reading.Axis(PadAxis::LeftTrigger), 0) << "a pad just plugged in";
  for (size_t i = 0; i < std::size(values); ++i) {
    // Apply comes before Poll, so that the poll picks up this frame's values.
    test.Apply(static_cast<int64_t>(i + 1));
    pads.Poll();
    EXPECT_EQ(pads.Pad(0).Reading.Axis(PadAxis::LeftTrigger), values[i]);
    EXPECT_EQ(pads.Pad(0).Reading.Axis(PadAxis::RightTrigger), values[i]);
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace skirmora
