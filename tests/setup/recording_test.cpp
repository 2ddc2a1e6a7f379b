// The recordings the launch makes of the games it plays: that one plays again
// to the very states of its game, and what becomes of the recording when its
// folder is full of older ones, cannot be written, or its disk fills up.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "pilot/pilot.h"
#include "platform/errors.h"
#include "record/recording_file.h"
#include "recorded_game.h"
#include "setup/fingerprint.h"
#include "setup/game_recorder.h"
#include "setup/launch.h"
#include "setup/net_frames.h"
#include "sim/frame.h"

namespace skirmora {
namespace {

using test::PlayHotSeat;
using test::TempFolder;

constexpr int32_t kFrames = 1000;  // more than a keyframe's spacing, and a short last block

TEST(Recording, AHotSeatGameWithAPilotPlaysAgainToItsVeryStates) {
  TempFolder folder;
  const test::PlayedGame played = PlayHotSeat(folder.Path, kFrames);
  ASSERT_FALSE(played.File.empty());
  ASSERT_EQ(played.States.size(), size_t{kFrames});
  const record::Recording recording = test::ReadRecording(played.File);

  const record::Header& head = recording.Head;
  EXPECT_EQ(head.What, record::Kind::HotSeat);
  EXPECT_EQ(head.Rules, RulesFingerprint());
  EXPECT_EQ(head.GameVersion, SKIRMORA_VERSION);
  EXPECT_EQ(head.ShipCount, 2);
  EXPECT_TRUE(head.HelpKeys);
  EXPECT_EQ(head.Bindings[0][1], 45);  // ship 1's Fire2, rebound
  EXPECT_EQ(head.Bindings[1][0], 57);
  EXPECT_TRUE(head.Random.empty());
  // The frame Escape came in is kept, with Escape on ship 1, and not played.
  ASSERT_EQ(recording.Frames.size(), size_t{kFrames} + 1);
  EXPECT_EQ(recording.End, record::Ending::Escape);
  EXPECT_NE(recording.Frames.back()[0] & record::kEscapeBit, 0);
  ASSERT_EQ(recording.Hashes.size(), size_t{(kFrames + 1 + 74) / 75});
  for (size_t k = 0; k + 1 < recording.Hashes.size(); ++k) {
    EXPECT_EQ(recording.Hashes[k], played.States[75 * (k + 1) - 1]) << "block " << k;
  }
  EXPECT_EQ(recording.Hashes.back(), played.States.back());
  // The pilot's presses are in the masks: ship 2 pressed something.
  EXPECT_TRUE(std::any_of(recording.Frames.begin(), recording.Frames.end(),
                          [](const record::Controls& c) { return c[1] != 0; }));

  // Played again with nothing but the recording: no pilot, no keyboard.
  test::Watching watching(recording);
  ASSERT_EQ(watching.Viewer.Length(), kFrames);
  for (int32_t f = 1; f <= kFrames; ++f) {
    ASSERT_TRUE(watching.Frame());
    ASSERT_EQ(watching.Viewer.Position(), f);
    ASSERT_EQ(HashWorld(watching.Run.State.World), played.States[static_cast<size_t>(f - 1)]) << "frame " << f;
  }
  EXPECT_EQ(watching.Viewer.FirstDifference(), 0);
}

// The folder keeps the fifty newest of the game's own recordings, newest by
// the time in their names (a "-2" came after the one without), and nothing
// else in it is touched.
TEST(Recording, TheFolderKeepsTheFiftyNewestOfItsRecordings) {
  TempFolder folder;
  const auto touch = [&folder](const std::string& name) { std::ofstream(folder.Path + "/" + name) << "x"; };
  for (int s = 0; s < 55; ++s) {
    char name[40];
    std::snprintf(name, sizeof name, "2020-01-01_00-00-%02d.skr", s);
    touch(name);
  }
  touch("2020-01-01_00-00-06-2.skr");
  const std::vector<std::string> others = {"notes.txt", "2019-01-01_00-00-00.skr.part", "2019-01-01_00-00-00-02.skr",
                                           "2019-1-1_0-0-0.skr", "2019-01-01_00-00-00.SKR"};
  for (const std::string& name : others) touch(name);
  std::filesystem::create_directory(folder.Path + "/2019-01-01_00-00-01.skr");

  const test::PlayedGame played = PlayHotSeat(folder.Path, 10);
  ASSERT_FALSE(played.File.empty());

  std::vector<std::string> kept;
  for (const std::string& name : folder.Names()) {
    if (record::IsRecordingName(name) && std::filesystem::is_regular_file(folder.Path + "/" + name)) {
      kept.push_back(name);
    }
  }
  ASSERT_EQ(kept.size(), kRecordingsKept);
  // 56 old ones and the new: the seven oldest went, 00 to 06 but not 06-2.
  EXPECT_EQ(kept.front(), "2020-01-01_00-00-06-2.skr");
  EXPECT_EQ(kept[1], "2020-01-01_00-00-07.skr");
  EXPECT_EQ(folder.Path + "/" + kept.back(), played.File);
  for (const std::string& name : others) EXPECT_TRUE(std::filesystem::exists(folder.Path + "/" + name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path + "/2019-01-01_00-00-01.skr"));
}

TEST(Recording, AFolderThatCannotBeMadeStopsTheRecordingNotTheGame) {
  TempFolder folder;
  std::ofstream(folder.Path + "/file") << "x";
  // A folder inside a plain file: no user, root included, can make it.
  const std::string inside = folder.Path + "/file/recordings";
  ::testing::internal::CaptureStderr();
  const test::PlayedGame played = PlayHotSeat(inside, 200);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(played.States.size(), 200u);
  EXPECT_TRUE(played.File.empty());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("skirmora: this game is not recorded: " + inside + ": Not a directory"), std::string::npos) << err;
}

// A disk that fills up in the middle of the game, as a limit on the size of
// the files this process writes (in a process of its own) makes it: the
// game plays on to its end, one line says why the recording stopped, and
// the part written is gone.
TEST(RecordingDeathTest, AFullDiskStopsTheRecordingNotTheGame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempFolder folder;
  const auto playFull = [&folder] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{400, 400};
    setrlimit(RLIMIT_FSIZE, &limit);
    const test::PlayedGame played = PlayHotSeat(folder.Path, 3000);
    std::exit(played.States.size() == 3000 && played.File.empty() && folder.Names().empty() ? 0 : 1);
  };
  EXPECT_EXIT(playFull(), ::testing::ExitedWithCode(0), "skirmora: the recording stopped: .*\\.skr: File too large\n$");
}

TEST(Recording, NoFolderNoRecordingAndTheBoxOffNoRecording) {
  TempFolder folder;
  HeadlessGame run;
  run.State.ShipCount = 2;
  run.State.GameMode = "Hot seat";
  PrepareGame(run.State);
  EXPECT_EQ(StartHotSeatRecording(run.State), nullptr);
  run.State.RecordingsFolder = folder.Path;
  run.State.RecordGames = false;
  EXPECT_EQ(StartHotSeatRecording(run.State), nullptr);
  run.State.RecordGames = true;
  EXPECT_NE(StartHotSeatRecording(run.State), nullptr);
}

// A network game is recorded from its final frames: those the session
// played again after a wrong guess count as they were played the last
// time, with the pilots' presses of that time. Here the session's part is
// played by hand on NetFrames: every frame first with a wrong guess of
// ship 2's controls, shown, then again from the frame before with the
// right ones, unseen, and made final a few frames behind.
TEST(Recording, ANetworkGameIsRecordedFromItsFinalFrames) {
  TempFolder folder;
  HeadlessGame run;
  Game& game = run.State;
  game.RecordingsFolder = folder.Path;
  game.ShipCount = 3;
  game.HelpKeys = true;
  game.GameMode = "Hot seat";
  PrepareGame(game);
  PilotCrew pilots;
  pilots.Seat(3, PilotLevel::Pilot, 3);
  NetFrames frames(game, pilots.Seated());
  std::unique_ptr<GameRecorder> recorder =
      StartRecording(game, record::Kind::Client, {0.25, 0.5, 0.75, 0.125, 0.875}, 0);
  ASSERT_NE(recorder, nullptr);
  RecordedNetFrames recorded(*recorder, frames);
  game.Random = std::make_unique<ScriptedRandom>(std::vector<double>{0.25, 0.5, 0.75, 0.125, 0.875});
  game.World.RandomPosition = 0;
  SpawnAllShips(game);

  constexpr uint32_t kPlayed = 400;
  constexpr uint32_t kBehind = 3;
  const auto right = [](uint32_t f) {
    return net::Masks{static_cast<uint16_t>(f % 40 < 20 ? 1u << 3 : 1u << 5 | 1u),
                      static_cast<uint16_t>(f % 64 < 8 ? 1u << 1 : 1u << 6), 0, 0};
  };
  std::vector<uint64_t> states;
  frames.Keep(0);
  for (uint32_t f = 1; f <= kPlayed; ++f) {
    net::Masks guess = right(f);
    guess[1] = 1u << 4;
    frames.Play(guess, true);
    frames.Keep(f);
    frames.Back(f - 1);
    frames.Play(right(f), false);
    frames.Keep(f);
    states.push_back(HashWorld(game.World));
    if (f > kBehind) frames.Final(f - kBehind);
  }
  for (uint32_t f = kPlayed - kBehind + 1; f <= kPlayed; ++f) frames.Final(f);
  const std::string path = recorded.Finish(game, std::nullopt);
  ASSERT_FALSE(path.empty());

  const record::Recording recording = test::ReadRecording(path);
  EXPECT_EQ(recording.Head.What, record::Kind::Client);
  EXPECT_EQ(recording.Head.Random, (std::vector<double>{0.25, 0.5, 0.75, 0.125, 0.875}));
  EXPECT_EQ(recording.End, record::Ending::LastFrame);
  ASSERT_EQ(recording.Frames.size(), kPlayed);
  EXPECT_EQ(recording.Frames[9][1], right(10)[1]);
  test::Watching watching(recording);
  for (uint32_t f = 1; f <= kPlayed; ++f) {
    ASSERT_TRUE(watching.Frame());
    ASSERT_EQ(HashWorld(watching.Run.State.World), states[f - 1]) << "frame " << f;
  }
  EXPECT_EQ(watching.Viewer.FirstDifference(), 0);
}

}  // namespace
}  // namespace skirmora
