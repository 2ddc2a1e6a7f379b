#pragma once
// Hot-seat games played and recorded on the headless platform, and played
// again: for the tests of the recordings and of watching them.
#include <cstdint>
#include <string>
#include <vector>

#include "record/recording.h"
#include "setup/headless_game.h"
#include "setup/playback.h"
#include "sim/frame.h"

namespace skirmora::test {

// A folder of the test's own, removed with all it holds.
struct TempFolder {
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // The names of the files in it, sorted.
  std::vector<std::string> Names() const;
  std::string Path;
};

// What a recorded game was as it was played.
struct PlayedGame {
  std::string File;              // its recording, empty if none was kept
  std::vector<uint64_t> States;  // the hash of the state after frame f at f - 1
  std::vector<uint64_t> Output;  // of what frame f showed and played, at f - 1
};

// A game of two ships through the launch as START plays it, recorded into
// `folder`: ship 1 at the keyboard (thrusting, turning and firing its
// weapons, one of them rebound), ship 2 flown by an ace; after `frames`
// frames, Escape.
PlayedGame PlayHotSeat(const std::string& folder, int32_t frames);

// What a frame showed and played, as one number.
uint64_t HashOutput(const FrameOutput& output);

record::Recording ReadRecording(const std::string& path);

// A recording set up to be watched on the headless platform, as --watch
// sets it up, its ships spawned; each Frame() is one of the program's.
struct Watching {
  explicit Watching(const record::Recording& recording);
  bool Frame() { return RunFrame(Run.State); }
  HeadlessGame Run;
  Playback Viewer;
};

}  // namespace skirmora::test
