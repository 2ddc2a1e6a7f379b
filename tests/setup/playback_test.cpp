// Watching a recording: seeking lands on the state and picture of playing up
// to the frame, the viewer's keys do what they say, the sounds are those of
// the frames played, and a file that cannot be played ends the program with
// the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/errors.h"
#include "recorded_game.h"
#include "setup/fingerprint.h"

namespace skirmora {
namespace {

using test::TempFolder;

constexpr int32_t kFrames = 1000;

// One recorded game for every test here: playing it takes a moment.
class PlaybackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    played_ = new test::PlayedGame(test::PlayHotSeat(folder_->Path, kFrames));
    recording_ = new record::Recording(test::ReadRecording(played_->File));
  }
  static void TearDownTestSuite() {
    delete recording_;
    delete played_;
    delete folder_;
  }
  static uint64_t StateAt(int64_t frame) { return played_->States[static_cast<size_t>(frame - 1)]; }
  static uint64_t OutputAt(int64_t frame) { return played_->Output[static_cast<size_t>(frame - 1)]; }

  static TempFolder* folder_;
  static test::PlayedGame* played_;
  static record::Recording* recording_;
};
TempFolder* PlaybackTest::folder_ = nullptr;
test::PlayedGame* PlaybackTest::played_ = nullptr;
record::Recording* PlaybackTest::recording_ = nullptr;

TEST_F(PlaybackTest, SeekingToAnyFrameGivesWhatPlayingUpToItGives) {
  test::Watching watching(*recording_);
  Playback& viewer = watching.Viewer;
  Game& game = watching.Run.State;
  ASSERT_EQ(viewer.KeyframeSpacing(), 375);
  // Far ahead of every keyframe made, then back and forth across them and
  // onto them, and then anywhere.
  std::vector<int64_t> targets = {kFrames, 1, 2, 374, 375, 376, 751, 750, 749, 999, 3, 376, 1000, 1, kFrames - 1};
  std::mt19937 pick(75);
  for (int i = 0; i < 40; ++i) targets.push_back(std::uniform_int_distribution<int64_t>(1, kFrames)(pick));
  for (const int64_t frame : targets) {
    viewer.Seek(game, frame);
    ASSERT_EQ(viewer.Position(), frame);
    EXPECT_EQ(HashWorld(game.World), StateAt(frame)) << "frame " << frame;
    EXPECT_EQ(test::HashOutput(viewer.Shown()), OutputAt(frame)) << "frame " << frame;
  }
  // Past either end: the first frame and the last.
  viewer.Seek(game, -5);
  EXPECT_EQ(viewer.Position(), 1);
  viewer.Seek(game, kFrames + 100);
  EXPECT_EQ(viewer.Position(), kFrames);
  EXPECT_EQ(HashWorld(game.World), StateAt(kFrames));
  EXPECT_EQ(viewer.FirstDifference(), 0);
}

// One program frame after another, with these keys down in each.
struct KeyStep {
  std::vector<int> down;
  int64_t position;
  bool paused;
  int32_t speed;
  const char* bar = nullptr;  // what the bar says, where it is looked at
};

TEST_F(PlaybackTest, TheKeysPauseStepSpeedUpAndSeek) {
  using K = PlaybackKeys;
  const std::vector<KeyStep> steps = {
      {{}, 1, false, 1, "00:00 / 00:13"},
      {{}, 2, false, 1},
      {{K::Pause}, 2, true, 1, "00:00 / 00:13  ||"},
      {{}, 2, true, 1},
      {{}, 2, true, 1},
      {{K::Forward}, 3, true, 1},
      {{K::Forward}, 3, true, 1},  // held, it steps no further
      {{}, 3, true, 1},
      {{K::Forward}, 4, true, 1},
      {{}, 4, true, 1},
      {{K::Back}, 3, true, 1},
      {{}, 3, true, 1},
      {{K::Back}, 2, true, 1},
      {{}, 2, true, 1},
      {{K::Pause}, 3, false, 1},
      {{3}, 5, false, 2, "00:00 / 00:13  x2"},
      {{}, 7, false, 2},
      {{9}, 15, false, 8},
      {{5}, 19, false, 4},
      {{2}, 20, false, 1},
      // A seek shows its frame before playing on from it.
      {{K::Later}, 770, false, 1, "00:10 / 00:13"},
      {{}, 771, false, 1},
      {{K::Earlier}, 21, false, 1},
      {{}, 22, false, 1},
      {{K::Start}, 1, false, 1},
      {{}, 2, false, 1},
      {{K::Pause}, 2, true, 1},
      {{K::Later}, 752, true, 1},
      {{}, 752, true, 1},
      {{K::Later}, kFrames, true, 1, "00:13 / 00:13  ||"},
      {{}, kFrames, true, 1},
      {{K::Forward}, kFrames, true, 1},
      {{K::Back}, kFrames - 1, true, 1},
      {{}, kFrames - 1, true, 1},
      {{K::Pause}, kFrames, true, 1},  // played to its end, which holds
      {{}, kFrames, true, 1},
      {{K::Pause}, 1, false, 1},  // and played on from there, it starts again
      {{}, 2, false, 1},
  };
  test::Watching watching(*recording_);
  HeadlessPlatform& sys = watching.Run.Sys;
  for (size_t i = 0; i < steps.size(); ++i) {
    const KeyStep& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    sys.Keys.fill(0);
    for (const int code : step.down) sys.Keys[static_cast<size_t>(code)] = 128;
    ASSERT_TRUE(watching.Frame());
    ASSERT_EQ(watching.Viewer.Position(), step.position);
    EXPECT_EQ(watching.Viewer.Paused(), step.paused);
    EXPECT_EQ(watching.Viewer.Speed(), step.speed);
    EXPECT_EQ(HashWorld(watching.Run.State.World), StateAt(step.position));
    if (step.bar != nullptr) {
      EXPECT_EQ(sys.LastText, step.bar);
    }
  }
  sys.PressOnly({kEscapeCode});
  EXPECT_FALSE(watching.Frame());
}

TEST_F(PlaybackTest, EveryFramePlayedIsHeardAndNoneWhilePaused) {
  // Each frame's sounds, heard at normal speed.
  std::vector<size_t> heard;
  {
    test::Watching watching(*recording_);
    for (int32_t f = 1; f <= kFrames; ++f) {
      const size_t before = watching.Run.Sys.Plays.size();
      watching.Frame();
      heard.push_back(watching.Run.Sys.Plays.size() - before);
    }
  }
  ASSERT_GT(std::count_if(heard.begin(), heard.end(), [](size_t n) { return n > 0; }), 10);
  test::Watching watching(*recording_);
  HeadlessPlatform& sys = watching.Run.Sys;
  sys.PressOnly({9});  // eight times as fast
  for (int32_t shown = 0; shown < kFrames / 8; ++shown) {
    const size_t before = sys.Plays.size();
    watching.Frame();
    sys.Keys.fill(0);
    size_t expected = 0;
    for (int32_t f = 8 * shown; f < 8 * shown + 8; ++f) expected += heard[static_cast<size_t>(f)];
    ASSERT_EQ(sys.Plays.size() - before, expected) << "shown frame " << shown + 1;
  }
  // Played to its end, it holds there; Home goes to the start, held too.
  ASSERT_TRUE(watching.Viewer.Paused());
  sys.PressOnly({PlaybackKeys::Start});
  watching.Frame();
  ASSERT_TRUE(watching.Viewer.Paused());
  const size_t paused = sys.Plays.size();
  sys.Keys.fill(0);
  for (int i = 0; i < 200; ++i) watching.Frame();
  EXPECT_EQ(sys.Plays.size(), paused);
  EXPECT_EQ(watching.Viewer.Position(), 1);
}

// The fatal error's message, from --watch of a file: empty if it played.
std::string WatchProblem(const std::string& path) {
  HeadlessGame run;
  int reads = 0;
  run.Sys.KeyboardScript = [&reads](KeyStateArray& keys) {
    keys.fill(0);
    if (++reads > 20) keys[kEscapeCode] = 128;
  };
  try {
    WatchRecording(run.State, path);
  } catch (const PlatformError& e) {
    return e.what();
  } catch (const ProgramEnded& end) {
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(run.Sys.Flips, 20);
    return {};
  }
  ADD_FAILURE() << "WatchRecording returned";
  return {};
}

TEST_F(PlaybackTest, AFileItCannotPlayEndsTheProgramNamingTheFileAndWhy) {
  std::ifstream in(played_->File, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  record::Recording otherRules = *recording_;
  otherRules.Head.Rules ^= 1;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* why;
  };
  std::vector<Case> cases = {
      {"truncated.skr", {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)}, "truncated"},
      {"damaged.skr", bytes, "damaged"},
      {"other-version.skr", bytes, "version 2"},
      {"other-rules.skr", record::Write(otherRules), "other rules"},
      {"empty.skr", {}, "not a recording"},
  };
  cases[1].bytes[bytes.size() / 2] ^= 0x10;
  cases[2].bytes[8] = 2;  // the format's version, after its mark
  TempFolder folder;
  EXPECT_EQ(WatchProblem(played_->File), "");
  const std::string missing = folder.Path + "/missing.skr";
  EXPECT_EQ(WatchProblem(missing), missing + ": cannot be read: No such file or directory");
  for (const Case& c : cases) {
    const std::string path = folder.Path + "/" + c.name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    const std::string problem = WatchProblem(path);
    EXPECT_EQ(problem.rfind(path + ": ", 0), 0u) << problem;
    EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
  }
}

}  // namespace
}  // namespace skirmora
