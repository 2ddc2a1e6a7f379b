#pragma once
// Test support, not for players: SKIRMORA_TEST_PADS names a script of
// virtual pads (SDL's virtual joysticks) that the real program plugs in,
// presses and pulls out frame by frame, so a test can play the whole game on
// pads without hardware. One step a line, `FRAME ACTION PAD [ARGUMENTS]`:
//
//   0 plug 1            pad 1 (1..8) comes, named "Test pad 1"
//   0 plug 2 still      one that cannot rumble
//   20 press 1 a x      buttons down: a b x y back guide start leftstick
//                       rightstick leftshoulder rightshoulder up down left right
//   80 release 1 a      buttons up
//   30 axis 1 leftx -30000   leftx lefty rightx righty lefttrigger righttrigger
//   200 unplug 1
//
// Frame 0 is the program's start (so the Options dialog sees the pads);
// frame N is the Nth frame of the game. Frames never go back. `#` starts a
// comment.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct _SDL_Joystick;

namespace skirmora {

class TestPads {
 public:
  struct Step {
    enum Kind : uint8_t { Plug, PlugStill, Unplug, Press, Release, Axis };
    int64_t Frame = 0;
    Kind What = Plug;
    int32_t Pad = 0;    // 1..kPads
    int32_t Which = 0;  // button or axis
    int32_t Value = 0;  // of an axis
  };
  static constexpr int32_t kPads = 8;

  // The steps of a script's text; on a bad line, an empty list and the
  // line's number and problem in `error`.
  static std::vector<Step> Parse(std::string_view text, std::string& error);

  // Reads the script at `path` (a regular file of at most 1 MiB). Throws
  // PlatformError naming the file and, for a bad line, the line.
  explicit TestPads(const std::string& path);
  explicit TestPads(std::vector<Step> steps) : steps_(std::move(steps)) {}
  ~TestPads();
  TestPads(const TestPads&) = delete;
  TestPads& operator=(const TestPads&) = delete;

  // Carries out every step up to and including `frame`. The game's
  // controller subsystem must be open.
  void Apply(int64_t frame);

 private:
  void Detach(int32_t pad);

  std::vector<Step> steps_;
  size_t next_ = 0;
  _SDL_Joystick* pads_[kPads] = {};
  // "Test pad N", kept for SDL, which holds the name's pointer.
  std::string names_[kPads];
};

}  // namespace skirmora
