// Any text given to the replay scenario reader is either read into a
// scenario that keeps its rules, and that the writer writes as text read
// back to the same scenario, or refused with the number of an existing line
// and a one-line problem.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scenario/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  skirmora::replay::Scenario s;
  skirmora::replay::ScenarioError error;
  if (skirmora::replay::ParseScenario(text, s, error)) {
    if (s.Ships < 2 || s.Ships > 4 || s.Frames < 0) __builtin_trap();
    for (double r : s.Random) {
      if (!(r >= 0 && r < 1)) __builtin_trap();
    }
    for (size_t i = 0; i < s.Keys.size(); ++i) {
      if (s.Keys[i].From < 1 || (i > 0 && s.Keys[i].From <= s.Keys[i - 1].From)) __builtin_trap();
      for (int32_t code : s.Keys[i].Codes) {
        if (code < 1 || code > 255) __builtin_trap();
      }
    }
    for (size_t i = 0; i < s.Pilots.size(); ++i) {
      const auto& p = s.Pilots[i];
      if (p.Ship < 1 || p.Ship > s.Ships || p.Line < 1) __builtin_trap();
      for (size_t j = 0; j < i; ++j) {
        if (s.Pilots[j].Ship == p.Ship) __builtin_trap();
      }
    }
    for (const auto& b : s.Bindings) {
      if (b.Ship < 1 || b.Ship > 4 || b.Control < 0 || b.Control > 9 || b.Code < 1 || b.Code > 255) __builtin_trap();
    }
    if (s.SeedBits && !s.Random.empty()) __builtin_trap();
    skirmora::replay::Scenario again;
    if (!skirmora::replay::ParseScenario(skirmora::replay::FormatScenario(s), again, error) || !(again == s)) {
      __builtin_trap();
    }
    for (size_t i = 0; i < s.Random.size(); ++i) {
      if (std::bit_cast<uint64_t>(again.Random[i]) != std::bit_cast<uint64_t>(s.Random[i])) __builtin_trap();
    }
  } else {
    const int64_t lines = 1 + static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
    if (error.Line < 1 || error.Line > lines || error.Problem.empty()) __builtin_trap();
    for (char c : error.Problem) {
      if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
    }
  }
  return 0;
}
