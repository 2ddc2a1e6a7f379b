#pragma once
// Recordings in the replay tool: a recording played as a scenario is (its
// masks pressed into each frame's snapshot through its bindings), written as
// a scenario, checked against its hashes, and made from a game played here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/recording.h"
#include "scenario/scenario.h"
#include "state/control_source.h"
#include "state/game.h"

namespace skirmora::replay {

// The scenario's bindings and its random numbers put into the game, as the
// tool plays it: bindings before the launch, the random numbers after.
void ApplyBindings(Game& game, const Scenario& scenario);
void ApplyRandom(Game& game, const Scenario& scenario);

// The recorded game as a scenario without keys or pilots: its ships, help
// keys, bindings (those that are not the defaults), random numbers, and as
// many frames as it holds. What the masks press comes on top of it.
Scenario SettingsOf(const record::Recording& recording);

// Why this build cannot play the recording (another version of the game or
// other rules, as "made by version X; this is Y"); empty when it can.
std::string Unplayable(const record::Header& head);

// Presses the recording's masks of the frame, as network play presses its
// machines' masks, and Escape where the recording has it.
class RecordedControls final : public ControlSource {
 public:
  explicit RecordedControls(const record::Recording& recording) : recording_(recording) {}
  void PressControls(const Game& game, KeyStateArray& keys) override;

 private:
  const record::Recording& recording_;
  size_t next_ = 0;
};

// The same game as a scenario: SettingsOf and a keys line wherever the keys
// the masks press change. False, saying why, for a binding a scenario
// cannot write.
bool ToScenario(const record::Recording& recording, Scenario& scenario, std::string& error);

// Makes the recording of a game as it is played: after each frame, played
// or ended by Escape, it reads the frame's whole snapshot, the pilots'
// presses in it, through the game's bindings.
class Recorder {
 public:
  // The game launched and its random numbers in place.
  Recorder(const Game& game, const Scenario& scenario, const char* gameVersion);
  void Frame(const Game& game);
  // The whole file.
  std::vector<uint8_t> Finish(const Game& game, record::Ending ending);

 private:
  static record::Header HeaderOf(const Game& game, const Scenario& scenario, const char* gameVersion);
  record::Writer writer_;
  std::vector<uint8_t> bytes_;
};

// Why a game cannot be recorded (too many frames or random values); empty
// when it can.
std::string Unrecordable(const Scenario& scenario);

// Plays the recording silently and checks every hash it holds: nothing when
// all agree, else the number of the frame after which the first differs.
std::optional<int64_t> FirstDifference(const record::Recording& recording);

}  // namespace skirmora::replay
