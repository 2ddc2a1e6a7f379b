#pragma once
// Test support, not for players: plays the script of virtual pads that
// SKIRMORA_TEST_PADS names (platform/pad_script.h) with SDL's virtual
// joysticks, so a test can play the whole real game on pads without
// hardware.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pad_script.h"

struct _SDL_Joystick;

namespace skirmora {

class TestPads {
 public:
  // Reads the script at `path` (a regular file of at most 1 MiB). Throws
  // PlatformError naming the file and, for a bad line, the line.
  explicit TestPads(const std::string& path);
  ~TestPads();
  TestPads(const TestPads&) = delete;
  TestPads& operator=(const TestPads&) = delete;

  // Carries out every step up to and including `frame`. The game's
  // controller subsystem must be open.
  void Apply(int64_t frame);

 private:
  void Detach(int32_t pad);

  std::vector<PadScriptStep> steps_;
  size_t next_ = 0;
  _SDL_Joystick* pads_[kPadScriptPads] = {};
  // "Test pad N", kept for SDL, which holds the name's pointer.
  std::string names_[kPadScriptPads];
};

}  // namespace skirmora
