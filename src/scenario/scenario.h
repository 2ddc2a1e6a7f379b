#pragma once
// A replay scenario: the settings, bindings, random values and key script
// that one headless run of the game takes. The replay tool reads it; a game
// that has to be played again (a network game gone out of step, a recording)
// writes it.
//
// The text, one directive a line; blank lines and lines starting with '#'
// are skipped (a '#' later on is a word like any other), words are split by
// spaces or tabs, a line may end in CR LF:
//   ships N                 2, 3 or 4 (2 if not given)
//   helpkeys on|off         on if not given
//   showfps on|off          off if not given
//   frames N                frames played after the spawn, 0 to 2147483647 (1)
//   bind SHIP CONTROL CODE  ship 1-4, a control's label (Fire1 ... Armour),
//                           key code 1-255
//   random V...             values in [0, 1) the game draws in turn, round
//                           and round; several lines add up
//   seed BITS               the game's seeded generator, seeded with the float
//                           whose IEEE bits are BITS (decimal, or hex after
//                           0x); a finite float, and never with random lines
//   keys FRAME CODE...      from FRAME (1 on, rising line by line) exactly
//                           these keys are down; no codes: none is
//   pilot SHIP LEVEL [SEED] a computer pilot (Cadet, Pilot, Ace in any case)
//                           flies SHIP, which must play, with its own seed
//                           (0 if not given), once a ship
// Without random or seed lines the game draws from the seed the headless
// start-up gives it. Directives that take one value take the last one given.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilot/level.h"

namespace skirmora::replay {

struct Binding {
  int32_t Ship = 0;
  int32_t Control = 0;  // list index, 0 "Fire1" .. 9 "Armour"
  int32_t Code = 0;
  bool operator==(const Binding&) const = default;
};

// From frame `From` on, exactly these keys are down.
struct KeysFrom {
  int64_t From = 0;
  std::vector<int32_t> Codes;
  bool operator==(const KeysFrom&) const = default;
};

// A ship flown by a computer pilot, and the line that seated it.
struct PilotSeat {
  int32_t Ship = 0;
  PilotLevel Level = PilotLevel::Cadet;
  uint64_t Seed = 0;  // the pilot's own chances; the real program seats ship N with N
  int64_t Line = 0;
  // Where a seat was read says nothing about the game it plays.
  bool operator==(const PilotSeat& o) const { return Ship == o.Ship && Level == o.Level && Seed == o.Seed; }
};

struct Scenario {
  int32_t Ships = 2;
  bool HelpKeys = true;
  bool ShowFPS = false;
  int64_t Frames = 1;
  std::vector<Binding> Bindings;
  std::vector<double> Random;        // empty: the seeded generator
  std::optional<uint32_t> SeedBits;  // the seeded generator's seed, as a float's bits
  std::vector<KeysFrom> Keys;
  std::vector<PilotSeat> Pilots;
  // Random values compare as numbers: 0 and -0 are equal here though their
  // bits are not.
  bool operator==(const Scenario&) const = default;
};

// A malformed scenario: the 1-based line and what is wrong with it.
struct ScenarioError {
  int64_t Line = 0;
  std::string Problem;
};

// Reads the scenario text; on the first bad line fills `error` and returns false.
bool ParseScenario(std::string_view text, Scenario& scenario, ScenarioError& error);

// The text ParseScenario reads back to this scenario, random values to the
// last bit. A scenario the reader would refuse (ships 7, random and a seed
// both) is written as it is, and refused when read.
std::string FormatScenario(const Scenario& scenario);

}  // namespace skirmora::replay
