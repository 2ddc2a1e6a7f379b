/*
 * Checks the sound set-up from three sides. A headless platform logs its calls, which are compared
 * with a full expected list; a spy in place of DirectSound ties the buffers in the rings to the
 * loads that made them; and a fixture runs the set-up on a copy of the generated files, whole or
 * with one broken. In the last, the error text and the call log of the latest run together show
 * what was refused and that the music did not start.
 */
#include "audio/initsound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/headless/headless_platform.h"

namespace skirmora {
namespace {

namespace fs = std::filesystem;

// The order matters as much as the content, since the test compares whole lists. The loads come to
// 2 * 20 + 2 * 20 + 10 = 90.
std::vector<std::string> ExpectedCalls(const std::string& folder) {
  std::vector<std::string> calls{"DirectSound.SetSpeakerConfig 5"};
  const auto load = [&](const char* file) {
    calls.push_back("DirectSound.CreateSoundBufferFromFile " + folder + "/Data/Sounds/" + file + " 64");
  };
  // The comma puts both loads in the loop's body, so the two files alternate instead of coming in
  // two blocks of 20.
  for (int i = 1; i <= 20; ++i) load("Laser.wav"), load("LaserExp.wav");
  for (int i = 1; i <= 20; ++i) load("Rocket.wav"), load("RocketExp.wav");
  for (int i = 1; i <= 10; ++i) load("ShipExp.wav");
  for (const char* c : {"DirectMusicLoaderCreate", "DirectMusicPerformanceCreate", "Performance.Init 0 0",
                        "Performance.SetPort -1 80"}) {
    calls.push_back(c);
  }
  calls.push_back("Loader.SetSearchDirectory " + folder + "/Data/Music/");
  for (const char* c : {"Performance.SetMasterAutoDownload 1", "Loader.LoadSegment Music1.mid",
                        "Segment.SetStandardMidiFile", "Segment.SetRepeats 10", "Performance.PlaySegment 0 0"}) {
    calls.push_back(c);
  }
  return calls;
}

TEST(InitSound, LoadsTheNinetyBuffersThenStartsTheMusicInThatOrder) {
  HeadlessPlatform::Options options;
  options.ProgramFolder = "/opt/skirmora";
  HeadlessPlatform p(options);
  Game g(p);
  g.DSound = p.DirectSoundCreate("");
  // From here on the log holds only what InitSound causes, not the creation of the sound object
  // above.
  p.Calls.clear();

  InitSound(g);

  EXPECT_EQ(p.Calls, ExpectedCalls("/opt/skirmora"));
  EXPECT_TRUE(p.Plays.empty());
  EXPECT_EQ(g.MusicSegmentState.Id, 1);
  for (const int32_t position : g.World.RingPositions) EXPECT_EQ(position, 0);
}

// Sees what each load is given, so the rings' contents can be traced to their loads.
class LoadSpy final : public DirectSound {
 public:
  // Desc and Format are kept as addresses, only to be compared. Flags and BufferBytes are copied
  // during the call, because the description need not outlive it.
  struct Load {
    std::string File;
    const DSBufferDesc* Desc;
    int32_t Flags, BufferBytes;
    const WaveFormat* Format;
    const DirectSoundBuffer* Made;
  };
  std::vector<Load> Loads;

  void SetCooperativeLevel(WindowHandle, int32_t) override {}
  void SetSpeakerConfig(int32_t) override {}
  std::unique_ptr<DirectSoundBuffer> CreateSoundBufferFromFile(const std::string& path, const DSBufferDesc& desc,
                                                               WaveFormat& format) override {
    auto buffer = std::make_unique<Silent>();
    // The plain pointer is noted before ownership goes to the caller; it identifies the buffer
    // later and does not keep it alive.
    Loads.push_back({fs::path(path).filename().string(), &desc, desc.Flags, desc.BufferBytes, &format, buffer.get()});
    return buffer;
  }

 private:
  struct Silent final : DirectSoundBuffer {
    void SetCurrentPosition(int32_t) override {}
    void Play(int32_t) override {}
  };
};

TEST(InitSound, EveryBufferIsALoadOfItsOwnFromTheRingsFile) {
  HeadlessPlatform p;
  Game g(p);
  auto spy = std::make_unique<LoadSpy>();
  // Taken before the move: the game then owns the spy, but the object stays where it is, so the
  // reference still reaches its loads.
  LoadSpy& loads = *spy;
  g.DSound = std::move(spy);

  InitSound(g);

  // Stops the test on a wrong count, so that Loads[0] below is there to compare with.
  ASSERT_EQ(loads.Loads.size(), 90u);
  std::set<const DirectSoundBuffer*> distinct;
  for (const auto& load : loads.Loads) {
    distinct.insert(load.Made);
    // One description (pan control, nothing else) and one format record serve every load.
    EXPECT_EQ(load.Desc, loads.Loads[0].Desc);
    EXPECT_EQ(load.Format, loads.Loads[0].Format);
    EXPECT_EQ(load.Flags, DSBCAPS_CTRLPAN);
    EXPECT_EQ(load.BufferBytes, 0);
  }
  EXPECT_EQ(distinct.size(), 90u);

  // Traces a buffer back to the file it was loaded from. A pointer that no load made, a null one
  // included, gives "?", which matches no ring's file.
  const auto fileOf = [&](const DirectSoundBuffer* b) {
    for (const auto& load : loads.Loads) {
      if (load.Made == b) return load.File;
    }
    return std::string("?");
  };
  const struct {
    SoundRing* Ring;
    const char* File;
  } kRings[] = {{&g.LaserSounds, "Laser.wav"},
                {&g.LaserExpSounds, "LaserExp.wav"},
                {&g.RocketSounds, "Rocket.wav"},
                {&g.RocketExpSounds, "RocketExp.wav"},
                {&g.ShipExpSounds, "ShipExp.wav"}};
  for (const auto& r : kRings) {
    // Ring slots are numbered from 1 up to and including Size.
    for (int32_t i = 1; i <= r.Ring->Size; ++i) EXPECT_EQ(fileOf(r.Ring->Buffers[i].get()), r.File) << i;
  }
}

// The real generated Data folder, copied so that a case can break one file.
class InitSoundFiles : public ::testing::Test {
 protected:
  // Also called again within a test to get whole files back, so it first removes the folder. The
  // process id and the test's name keep tests running side by side out of each other's files.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("skirmora-initsound-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "Data");
    fs::copy(fs::path(SKIRMORA_TEST_DATA_DIR) / "Sounds", folder_ / "Data/Sounds");
    fs::copy(fs::path(SKIRMORA_TEST_DATA_DIR) / "Music", folder_ / "Data/Music");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs InitSound with checked files; returns the error, or "" when it succeeded.
  std::string Run() {
    HeadlessPlatform::Options options;
    options.CheckSoundFiles = true;
    options.ProgramFolder = folder_.string();
    // A new platform for each run starts with an empty log. It is a member, unlike the game, so
    // that MusicStarted() can read the log after Run() returns; before the first Run() there is
    // none to read.
    p_ = std::make_unique<HeadlessPlatform>(options);
    Game g(*p_);
    g.DSound = p_->DirectSoundCreate("");
    try {
      InitSound(g);
    } catch (const PlatformError& e) {
      return e.what();
    }
    return "";
  }
  bool MusicStarted() const {
    return std::find(p_->Calls.begin(), p_->Calls.end(), "Performance.PlaySegment 0 0") != p_->Calls.end();
  }
  void Write(const std::string& relative, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the next Run().
    std::ofstream(folder_ / relative, std::ios::binary | std::ios::trunc) << bytes;
  }
  void Truncate(const std::string& relative) {
    // The first half keeps the file's opening bytes, so it still passes for its type and is
    // refused for its length.
    fs::resize_file(folder_ / relative, fs::file_size(folder_ / relative) / 2);
  }

  fs::path folder_;
  std::unique_ptr<HeadlessPlatform> p_;
};

TEST_F(InitSoundFiles, TheGeneratedFilesPassTheChecks) {
  // The unbroken copy must pass, or the errors in the cases below would prove nothing about what
  // each one breaks.
  EXPECT_EQ(Run(), "");
  EXPECT_TRUE(MusicStarted());
}

TEST_F(InitSoundFiles, MissingMusicStopsTheSetUpBeforeTheMusicStarts) {
  fs::remove(folder_ / "Data/Music/Music1.mid");
  const std::string error = Run();
  EXPECT_NE(error.find("/Data/Music/Music1.mid: cannot open the music file"), std::string::npos) << error;
  EXPECT_FALSE(MusicStarted());
}

TEST_F(InitSoundFiles, BrokenFilesAreNamedWithWhatIsWrong) {
  const struct {
    const char* File;
    std::function<void()> Break;
    const char* Problem;
  } kCases[] = {
      {"Laser.wav", [&] { fs::remove(folder_ / "Data/Sounds/Laser.wav"); }, "cannot open the sound file"},
      {"RocketExp.wav", [&] { Write("Data/Sounds/RocketExp.wav", "ID3 not a wave at all"); }, "not a RIFF WAVE file"},
      {"ShipExp.wav", [&] { Truncate("Data/Sounds/ShipExp.wav"); }, "truncated"},
      {"Music1.mid",
       [&] {
         // A sound wave, but no music: the target already exists, and without overwrite_existing
         // the copy would fail.
         fs::copy_file(folder_ / "Data/Sounds/Laser.wav", folder_ / "Data/Music/Music1.mid",
                       fs::copy_options::overwrite_existing);
       },
       "not a standard MIDI file"},
      {"Music1.mid", [&] { Truncate("Data/Music/Music1.mid"); }, "truncated"},
  };
  for (const auto& c : kCases) {
    // Undoes the case before. Otherwise the Laser.wav removed by the first case would still be
    // missing, and as the first file loaded it would be the one named in all the later ones.
    SetUp();
    c.Break();
    const std::string error = Run();
    // Name and problem are searched for as one piece, so the right problem reported for another
    // file does not pass.
    EXPECT_NE(error.find(std::string(c.File) + ": " + c.Problem), std::string::npos) << c.File << ": " << error;
    EXPECT_FALSE(MusicStarted()) << c.File;
  }
}

}  // namespace
}  // namespace skirmora
