#pragma once
// Test support, not for players: the script of virtual pads that
// SKIRMORA_TEST_PADS names (platform/sdl/test_pads.h plays it). One step a
// line, `FRAME ACTION PAD [ARGUMENTS]`:
//
//   0 plug 1            pad 1 (1..8) comes, named "Test pad 1"
//   0 plug 2 still      one that cannot rumble
//   20 press 1 a x      buttons down: a b x y back guide start leftstick
//                       rightstick leftshoulder rightshoulder up down left right
//   80 release 1 a      buttons up
//   30 axis 1 leftx -30000   leftx lefty rightx righty lefttrigger righttrigger;
//                       sticks -32768..32767, triggers 0 (released) to 32767
//   200 unplug 1
//
// Frame 0 is the program's start (so the Options dialog sees the pads);
// frame N is the Nth frame of the game. Frames never go back. `#` starts a
// comment.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skirmora {

struct PadScriptStep {
  enum Kind : uint8_t { Plug, PlugStill, Unplug, Press, Release, Axis };
  int64_t Frame = 0;
  Kind What = Plug;
  int32_t Pad = 0;    // 1..kPadScriptPads
  int32_t Which = 0;  // a PadButton or PadAxis
  int32_t Value = 0;  // of an axis
};
inline constexpr int32_t kPadScriptPads = 8;

// The steps of a script's text; on a bad line, an empty list and the line's
// number and problem in `error`.
std::vector<PadScriptStep> ParsePadScript(std::string_view text, std::string& error);

}  // namespace skirmora
