// Any text given to the test pads' script parser is either read into steps
// that keep their ranges and order, or refused with the number of an
// existing line and a one-line problem.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gamepad.h"
#include "platform/pad_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto steps = skirmora::ParsePadScript(text, error);
  if (error.empty()) {
    int64_t last = 0;
    for (const auto& s : steps) {
      if (s.Frame < last || s.Frame > 1'000'000'000 || s.Pad < 1 || s.Pad > skirmora::kPadScriptPads) {
        __builtin_trap();
      }
      last = s.Frame;
      using K = skirmora::PadScriptStep;
      if ((s.What == K::Press || s.What == K::Release) && (s.Which < 0 || s.Which >= skirmora::kPadButtonCount)) {
        __builtin_trap();
      }
      if (s.What == K::Axis &&
          (s.Which < 0 || s.Which >= skirmora::kPadAxisCount || s.Value < -32768 || s.Value > 32767)) {
        __builtin_trap();
      }
      // A trigger is released at 0; there is nothing less.
      if (s.What == K::Axis && s.Which >= static_cast<int32_t>(skirmora::PadAxis::LeftTrigger) && s.Value < 0) {
        __builtin_trap();
      }
    }
  } else {
    if (!steps.empty() || error.rfind("line ", 0) != 0) __builtin_trap();
    const int64_t line = std::stoll(error.substr(5));
    const int64_t lines = 1 + static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
    if (line < 1 || line > lines) __builtin_trap();
    for (char c : error) {
      if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
    }
  }
  return 0;
}
