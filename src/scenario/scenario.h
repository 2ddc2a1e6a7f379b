#pragma once
// A replay scenario: the settings, bindings, random values and key script
// that one headless run of the game takes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pilot/level.h"

namespace skirmora::replay {

struct Binding {
  int32_t Ship = 0;
  int32_t Control = 0;  // list index, 0 "Fire1" .. 9 "Armour"
  int32_t Code = 0;
};

// From frame `From` on, exactly these keys are down.
struct KeysFrom {
  int64_t From = 0;
  std::vector<int32_t> Codes;
};

// A ship flown by a computer pilot, and the line that seated it.
struct PilotSeat {
  int32_t Ship = 0;
  PilotLevel Level = PilotLevel::Cadet;
  int64_t Line = 0;
};

struct Scenario {
  int32_t Ships = 2;
  bool HelpKeys = true;
  bool ShowFPS = false;
  int64_t Frames = 1;
  std::vector<Binding> Bindings;
  std::vector<double> Random;  // empty: the seeded generator
  std::vector<KeysFrom> Keys;
  std::vector<PilotSeat> Pilots;
};

// A malformed scenario: the 1-based line and what is wrong with it.
struct ScenarioError {
  int64_t Line = 0;
  std::string Problem;
};

// Reads the scenario text; on the first bad line fills `error` and returns false.
bool ParseScenario(std::string_view text, Scenario& scenario, ScenarioError& error);

}  // namespace skirmora::replay
