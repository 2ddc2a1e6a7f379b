#pragma once
// A recorded game watched again in the game's own frames: the recording's
// masks pressed through its bindings, the rules stepped, the pictures shown
// and the sounds played as in the game, with a bar at the bottom for the
// time. The viewer pauses, steps a frame either way, plays faster and seeks;
// a seek is instant because the rules' state, one plain value, is kept every
// few seconds as the game is first played through (keyframes), so a seek
// starts from the nearest one before it and steps there silently.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "record/recording.h"
#include "state/controls.h"
#include "state/frame_driver.h"
#include "state/game.h"

namespace skirmora {

// Reads a recording that this build can play; false with `problem` saying
// why not (unreadable, damaged, another version or other rules).
bool LoadRecording(const std::string& path, record::Recording& recording, std::string& problem);

// Sets the game up as the recording's was, ready for PrepareGame: the ship
// table with the recorded bindings, help keys, and the random numbers.
void SetUpFrom(Game& game, const record::Header& head);

// The keys of the viewer, as the keyboard's codes.
struct PlaybackKeys {
  static constexpr int32_t Pause = 57;                                                                 // Space
  static constexpr int32_t Forward = 205;                                                              // Right
  static constexpr int32_t Back = 203;                                                                 // Left
  static constexpr int32_t Earlier = 201;                                                              // Page Up
  static constexpr int32_t Later = 209;                                                                // Page Down
  static constexpr int32_t Start = 199;                                                                // Home
  static constexpr std::array<std::array<int32_t, 2>, 4> Speeds = {{{2, 1}, {3, 2}, {5, 4}, {9, 8}}};  // 1 2 4 8
};

class Playback final : public FrameDriver {
 public:
  // How far Page Up and Page Down go: ten seconds.
  static constexpr int64_t kSeekFrames = 750;

  // `recording` must outlive the playback; `name` names it in messages.
  Playback(const record::Recording& recording, std::string name);

  // Reads the viewer's keys, steps as they say and draws the frame shown
  // with the bar; false on Escape. The game must be set up from the
  // recording and its ships spawned.
  bool StepShown(Game& game) override;

  // Shows frame `frame` (1 to Length()) next: the state after it, and its
  // picture, silently.
  void Seek(Game& game, int64_t frame);

  // The frame shown (0 before the first), of Length() the recording plays.
  int64_t Position() const { return at_; }
  int64_t Length() const { return length_; }
  bool Paused() const { return paused_; }
  int32_t Speed() const { return speed_; }
  // The first frame after which the state played here differed from the
  // recorded one (a message says so on standard error too); 0 while none.
  int64_t FirstDifference() const { return firstDifference_; }
  int64_t KeyframeSpacing() const { return spacing_; }
  // What the frame shown showed and played.
  const FrameOutput& Shown() const { return shown_; }

 private:
  void Begin(const Game& game);
  void StepOne(Game& game, FrameOutput* out);
  void Check(const WorldState& world);
  void DrawBar(Game& game) const;

  const record::Recording& recording_;
  const std::string name_;
  const int64_t length_;
  const int64_t spacing_;
  std::array<std::array<int32_t, kControlCount>, record::kShips> bindings_{};
  int32_t ships_ = 0;
  std::vector<WorldState> keyframes_;  // the state after frame k * spacing_ at k, room made at once
  int64_t at_ = 0;
  size_t checked_ = 0;  // hashes compared so far
  int64_t firstDifference_ = 0;
  bool paused_ = false;
  bool fresh_ = false;  // a seek's frame, to show before playing on
  int32_t speed_ = 1;
  KeyStateArray keys_{};
  KeyStateArray held_{};
  KeyStateArray pressed_{};  // the snapshot a step presses
  FrameOutput shown_;
};

// `skirmora --watch FILE`: plays the recording full screen until Escape and
// ends the program; a file it cannot play ends it with the usual fatal
// error, naming the file and what is wrong with it.
[[noreturn]] void WatchRecording(Game& game, const std::string& path);

}  // namespace skirmora
