#pragma once
// The recording of a game as it is played: each frame's whole snapshot,
// every source's presses in it (keyboard, pads, pilots, the other machines),
// read back through the game's bindings into every ship's controls, so that
// a recording plays again with nothing but its masks; a hash of the state
// each second; the file written beside the game (record::RecordingFile).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "record/recording.h"
#include "record/recording_file.h"
#include "setup/net_frames.h"
#include "state/controls.h"
#include "state/frame_driver.h"
#include "state/game.h"

namespace skirmora {

// How many recordings the program keeps.
inline constexpr size_t kRecordingsKept = 50;

// Where the program keeps its recordings: $XDG_DATA_HOME/skirmora/recordings,
// else ~/.local/share/skirmora/recordings; empty with neither set.
std::string DefaultRecordingsFolder();

// The recording's header for the game about to start, as the launch has set
// it up (ships, help keys, bindings), with its random numbers: scripted
// values, or with none the seed of the seeded generator.
record::Header HeaderOf(const Game& game, record::Kind kind, int64_t date, const std::vector<double>& random,
                        float seed);

class GameRecorder {
 public:
  // The file is named by `head.Date` in local time; the folder keeps the
  // newest kRecordingsKept.
  GameRecorder(const Game& game, const record::Header& head, const std::string& folder);
  // Unfinished (a game broken off), the file goes: it could not be played.
  ~GameRecorder();

  // Every ship's controls in a snapshot, through the bindings of the start.
  record::Controls MasksOf(const KeyStateArray& keys) const;

  // The next frame was played with this snapshot.
  void Played(const KeyStateArray& keys);
  // The state after every frame played so far: a full block waits for it.
  void Reached(const WorldState& state);
  // The end, `last` being the state after the last frame played; with
  // `escape`, the controls of the frame in which Escape ended the game,
  // which was not played. Returns the file's path, empty if none was kept
  // (a recording that stopped, or a game of no frame).
  std::string Finish(const WorldState& last, std::optional<record::Controls> escape);

  uint32_t Frames() const { return writer_.Frames(); }
  bool Stopped() const { return file_.Stopped(); }

 private:
  record::Writer writer_;
  record::RecordingFile file_;
  int32_t ships_;
  std::array<std::array<int32_t, kControlCount>, record::kShips> bindings_{};
  bool sealing_ = false;  // a full block waits for its hash
  bool finished_ = false;
};

// The recorder for a game the launch starts, if the game is recorded: with
// RecordGames on and a folder to record into; else null.
std::unique_ptr<GameRecorder> StartRecording(const Game& game, record::Kind kind, const std::vector<double>& random,
                                             float seed);

// The recorder of a hot-seat game about to start, if it is recorded: its
// random numbers are the seeded ones, from the seed Main gave them.
std::unique_ptr<GameRecorder> StartHotSeatRecording(const Game& game);

// A hot-seat game's frames as RunFrame plays them (the keyboard and every
// source, Escape, the step), each recorded once played.
class RecordedHotSeat final : public FrameDriver {
 public:
  explicit RecordedHotSeat(GameRecorder& recorder) : recorder_(recorder) {}
  bool StepShown(Game& game) override;
  // The controls of the frame Escape ended the game in, once it has.
  const std::optional<record::Controls>& Escape() const { return escape_; }

 private:
  GameRecorder& recorder_;
  std::optional<record::Controls> escape_;
};

// A network game's confirmed frames, recorded as they become final: the
// frames shown ahead of them may yet be played again otherwise.
class RecordedNetFrames {
 public:
  RecordedNetFrames(GameRecorder& recorder, NetFrames& frames);
  // The end, the state after the last final frame found by playing it again
  // from the one before; `escape` as GameRecorder::Finish has it.
  std::string Finish(const Game& game, std::optional<record::Controls> escape);

 private:
  GameRecorder& recorder_;
  std::unique_ptr<WorldState> before_ = std::make_unique<WorldState>();  // of the last final frame
  KeyStateArray keys_{};
};

}  // namespace skirmora
