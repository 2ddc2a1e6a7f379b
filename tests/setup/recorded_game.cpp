/*
 * Plays a scripted two-ship game on the headless platform and hashes the world and the output at
 * each flip, so that tests can compare a later watch of its recording frame by frame. The keyboard
 * script drives the game and finally ends it, while the present hook collects the hashes. The
 * recording is then found in the folder, read back and given to a viewer that takes over as the
 * game's driver.
 */
#include "recorded_game.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pilot/pilot.h"
#include "platform/errors.h"
#include "setup/launch.h"
#include "sim/frame.h"

namespace skirmora::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "skirmora-test.XXXXXX").string();
  // mkdtemp writes the name it chose over the X's in place, so Path is taken from pattern only
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
  Path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // A test may have taken its own rights to the folder away, which would stop the removal. The
  // error codes keep the destructor from throwing.
  fs::permissions(Path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(Path, ec);
}

std::vector<std::string> TempFolder::Names() const {
  std::vector<std::string> names;
  std::error_code ec;
  // With an error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(Path, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

uint64_t HashOutput(const FrameOutput& output) {
  uint64_t h = 0xCBF29CE484222325ULL;
  for (const OutputItem& item : output.Items()) {
    for (const int64_t v : {int64_t{item.X}, int64_t{item.Y}, int64_t{item.Detail}, int64_t{item.Ship},
                            static_cast<int64_t>(item.What)}) {
      // Xor then multiply makes the order of items and fields count; no items leave the starting
      // value.
      h = (h ^ static_cast<uint64_t>(v)) * 0x100000001B3ULL;
    }
  }
  return h;
}

PlayedGame PlayHotSeat(const std::string& folder, int32_t frames) {
  PlayedGame played;
  HeadlessGame run;
  Game& game = run.State;
  game.RecordingsFolder = folder;
  game.World.Ships[1].KeyFire2 = 45;  // X: the recording keeps the bindings it was played with
  ComputerPilot ace(2, PilotLevel::Ace, 7);
  game.ControlSources.push_back(&ace);
  int32_t frame = 0;
  run.Sys.KeyboardScript = [&frame, frames](KeyStateArray& keys) {
    keys.fill(0);
    // Counts keyboard reads from 1: thrust is down for 1 to 39, then 90 to 129, and Escape from
    // frames + 1.
    ++frame;
    if (frame % 90 < 40) keys[72] = 128;   // thrust
    if (frame % 50 < 10) keys[75] = 128;   // turn left
    if (frame % 30 == 0) keys[156] = 128;  // laser
    if (frame % 200 == 100) keys[45] = 128;
    if (frame > frames) keys[kEscapeCode] = 128;
  };
  run.Sys.OnPresent = [&](const Surface&, bool flipped) {
    // Presents without a flip are skipped, or the hashes would no longer line up with the frames.
    if (!flipped) return;
    played.States.push_back(HashWorld(game.World));
    played.Output.push_back(HashOutput(game.Output));
  };
  game.ShipCount = 2;
  game.HelpKeys = true;
  game.GameMode = "Hot seat";
  try {
    StartGame(game);
    ADD_FAILURE() << "the game did not end";
  } catch (const ProgramEnded& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
  // The newest recording there, by its name: the folder may hold older ones.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".skr" && entry.path().string() > played.File) played.File = entry.path().string();
  }
  return played;
}

record::Recording ReadRecording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  record::Recording recording;
  std::string error;
  EXPECT_TRUE(record::Read(bytes, recording, error)) << path << ": " << error;
  return recording;
}

Watching::Watching(const record::Recording& recording) : Viewer(recording, "the recording") {
  SetUpFrom(Run.State, recording.Head);
  PrepareGame(Run.State);
  SpawnAllShips(Run.State);
  // Driver points into this same object, so a Watching must stay where it was built.
  Run.State.Driver = &Viewer;
}

}  // namespace skirmora::test
