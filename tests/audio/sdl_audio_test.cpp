// The SDL2_mixer sound and music on SDL's dummy driver: real mixing, no sound.
#include "platform/sdl/audio/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/errors.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer through this macro, Clang through __has_feature. The latter is
// tested in a nested #if, because a preprocessor without it could not parse the call.
#define SKIRMORA_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKIRMORA_LEAK_CHECKED 1
#endif
#endif
#ifdef SKIRMORA_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace skirmora {
namespace {

namespace fs = std::filesystem;

const fs::path kData = SKIRMORA_TEST_DATA_DIR;

// Each test gets a fresh SdlAudio and scratch folder, but the environment, SDL and SDL_mixer
// belong to the whole process. SetUp therefore resets both variables and TearDown closes the
// device, so that no test sees what the one before it left.
class SdlMixer : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads the driver name when its audio starts, so this must come before a test opens the
    // device. The 1 overwrites a value that an earlier test has set.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Tests that set this point it into a scratch folder that is gone by now, or at a path that
    // does not exist.
    unsetenv("SKIRMORA_SOUNDFONT");
    // The process id keeps test processes that run side by side out of each other's files.
    scratch_ = fs::temp_directory_path() / ("skirmora-sdlaudio-" + std::to_string(getpid()));
    fs::create_directories(scratch_);
  }
  void TearDown() override {
    // This also runs after tests that never opened a device, or whose opening failed, so Shutdown
    // has to accept that.
    audio_.Shutdown();
    fs::remove_all(scratch_);
  }
  // The temporary stream closes at the end of its statement, so the file is complete on disk
  // before its path is handed out.
  std::string Scratch(const std::string& name, const std::string& bytes) {
    const fs::path p = scratch_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  // Gives the message of the PlatformError that the work throws, or an empty string if it throws
  // nothing, so a search for some text then fails as it should. Any other exception passes through
  // and fails the test.
  static std::string ErrorOf(const std::function<void()>& work) {
    try {
      work();
    } catch (const PlatformError& e) {
      return e.what();
    }
    return "";
  }

  SdlAudio audio_;
  fs::path scratch_;
  DSBufferDesc desc_{DSBCAPS_CTRLPAN, 0};
  // Filled in by the loading call; the first test reads the sound's format back from here.
  WaveFormat format_{};
};

TEST_F(SdlMixer, EveryBufferSoundsOnItsOwnChannelAndARestartTakesNoOther) {
  auto sound = audio_.DirectSoundCreate("");
  std::vector<std::unique_ptr<DirectSoundBuffer>> buffers;
  // SDL_mixer starts out with 8 channels, so 90 sounds at once need more to have been allocated.
  for (int i = 0; i < 90; ++i) {
    buffers.push_back(sound->CreateSoundBufferFromFile((kData / "Sounds/ShipExp.wav").string(), desc_, format_));
  }
  EXPECT_EQ(format_.FormatTag, 1);
  EXPECT_EQ(format_.SamplesPerSec, 44100);
  EXPECT_EQ(format_.BitsPerSample, 16);

  for (auto& b : buffers) {
    b->SetCurrentPosition(0);
    b->Play(DSBPLAY_DEFAULT);
  }
  // Counts the channels still sounding. A play that took over another's channel, or found none
  // free, would leave fewer than 90.
  EXPECT_EQ(Mix_Playing(-1), 90);
  // The 91st play of a ring restarts a buffer that is still sounding.
  buffers[0]->SetCurrentPosition(0);
  buffers[0]->Play(DSBPLAY_DEFAULT);
  // Still 90: a restart on a second channel would count 91, one that cut off another buffer 89.
  EXPECT_EQ(Mix_Playing(-1), 90);

  buffers.pop_back();
  EXPECT_EQ(Mix_Playing(-1), 89) << "a released buffer falls silent";
}

TEST_F(SdlMixer, BrokenSoundFilesAreNamed) {
  auto sound = audio_.DirectSoundCreate("");
  // Never written, so opening it fails with the system's own reason, which the message has to
  // carry.
  const std::string missing = (scratch_ / "Laser.wav").string();
  EXPECT_EQ(ErrorOf([&] { sound->CreateSoundBufferFromFile(missing, desc_, format_); }),
            missing + ": cannot open the sound file (No such file or directory)");
  const std::string garbage = Scratch("Rocket.wav", "RIFF\x04\0\0\0MIDI");
  EXPECT_EQ(ErrorOf([&] { sound->CreateSoundBufferFromFile(garbage, desc_, format_); }),
            garbage + ": not a RIFF WAVE file");
}

TEST_F(SdlMixer, TheMusicLoadsFromTheSearchFolderAndPlays) {
  auto sound = audio_.DirectSoundCreate("");
  auto loader = audio_.DirectMusicLoaderCreate();
  auto performance = audio_.DirectMusicPerformanceCreate();
  performance->Init(nullptr, 0);
  performance->SetPort(-1, 80);
  // LoadSegment is given a bare file name below, so the folder has to be set first.
  loader->SetSearchDirectory((kData / "Music").string() + "/");
  performance->SetMasterAutoDownload(true);
  auto segment = loader->LoadSegment("Music1.mid");
  segment->SetStandardMidiFile();
  segment->SetRepeats(10);
  // Loading alone must not start anything; only PlaySegment asks for sound.
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  performance->PlaySegment(*segment, 0, 0);
  // The piece loads on a thread of its own and starts the moment it is ready.
  audio_.WaitForMusic();
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  // PlaySegment may return before the load has ended, so a failure is asked for separately, after
  // the wait.
  EXPECT_NO_THROW(audio_.ReportMusicFailure());
  // With a null argument SDL_mixer tells the type of the piece now playing.
  EXPECT_EQ(Mix_GetMusicType(nullptr), MUS_MID);
}

// The piece may still be loading when the game ends: the shutdown waits for
// it, and a piece asked to play on a device since closed stays silent, also
// once the device opens again. A piece dropped mid-load goes with its load.
TEST_F(SdlMixer, MusicStillLoadingNeverPlaysOnADeviceClosedSince) {
  auto sound = audio_.DirectSoundCreate("");
  auto loader = audio_.DirectMusicLoaderCreate();
  auto performance = audio_.DirectMusicPerformanceCreate();
  performance->Init(nullptr, 0);
  loader->SetSearchDirectory((kData / "Music").string() + "/");
  auto segment = loader->LoadSegment("Music1.mid");
  // Dropped straight after the request, most likely with its load still under way.
  loader->LoadSegment("Music1.mid").reset();
  performance->PlaySegment(*segment, 0, 0);
  // No WaitForMusic before this, so that the shutdown can overtake the load. The checks below hold
  // whichever finishes first.
  audio_.Shutdown();
  // Mix_QuerySpec returns how many times the device is open, so 0 means closed.
  EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Mix_PlayingMusic(), 0);

  auto again = audio_.DirectSoundCreate("");
  // Gives a leftover load the time to finish; without the wait, the silence checked next would
  // prove little.
  audio_.WaitForMusic();
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  EXPECT_NO_THROW(audio_.ReportMusicFailure());
}

TEST_F(SdlMixer, BrokenMusicIsNamed) {
  // No device is opened in this test: the folder and the files are checked without one.
  auto loader = audio_.DirectMusicLoaderCreate();
  EXPECT_EQ(ErrorOf([&] { loader->SetSearchDirectory((scratch_ / "none/").string()); }),
            (scratch_ / "none/").string() + ": the music folder does not exist");
  loader->SetSearchDirectory(scratch_.string() + "/");
  Scratch("Music1.mid", "RIFF\x04\0\0\0WAVE");
  // The header is checked within LoadSegment itself, so the caller gets this error at once and not
  // from the loading thread.
  EXPECT_EQ(ErrorOf([&] { loader->LoadSegment("Music1.mid"); }),
            (scratch_ / "Music1.mid").string() + ": not a standard MIDI file (no \"MThd\" header)");
  EXPECT_EQ(ErrorOf([&] { loader->LoadSegment("Music2.mid"); }),
            (scratch_ / "Music2.mid").string() + ": cannot open the music file (No such file or directory)");
}

TEST(FindSoundFont, NamesTheFileAndHowToGetIt) {
  // The first argument is the user's choice, the second the fallback. Null stands for a variable
  // that is not set. The standard font has to be installed for this to pass.
  EXPECT_EQ(FindSoundFont(nullptr, kStandardSoundFont), kStandardSoundFont);
  EXPECT_EQ(FindSoundFont("", kStandardSoundFont), kStandardSoundFont);
  std::string error;
  try {
    FindSoundFont(nullptr, "/nowhere/TimGM6mb.sf2");
  } catch (const PlatformError& e) {
    error = e.what();
  }
  EXPECT_NE(error.find("/nowhere/TimGM6mb.sf2"), std::string::npos) << error;
  EXPECT_NE(error.find("timgm6mb-soundfont"), std::string::npos) << error;
  try {
    // If this call did not throw, error would still hold the first message, and the last check
    // would fail for want of this path.
    FindSoundFont("/nowhere/Mine.sf2", kStandardSoundFont);
  } catch (const PlatformError& e) {
    error = e.what();
  }
  EXPECT_NE(error.find("/nowhere/Mine.sf2 named by SKIRMORA_SOUNDFONT is missing"), std::string::npos) << error;
}

// A folder or a named pipe is there, just not a font: said so, at once.
TEST_F(SdlMixer, ASoundFontThatIsNoRegularFileIsNamedForWhatItIs) {
  const std::string pipe = (scratch_ / "Pipe.sf2").string();
  // Opening a pipe that nobody writes to blocks, so FindSoundFont must look at the file's type
  // before it opens anything; otherwise this test would hang.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {{scratch_.string(), "(a folder)"}, {pipe, "(a named pipe)"}};
  // Each path is tried by both routes, as the user's choice and as the standard font, because the
  // advice at the end of the message differs.
  for (const auto& [path, kind] : cases) {
    EXPECT_EQ(ErrorOf([&] { FindSoundFont(path.c_str(), kStandardSoundFont); }),
              "the soundfont " + path + " named by SKIRMORA_SOUNDFONT is not a regular file " + kind +
                  ": name a General MIDI soundfont (.sf2) in SKIRMORA_SOUNDFONT");
    EXPECT_EQ(ErrorOf([&] { FindSoundFont(nullptr, path); }),
              "the General MIDI soundfont " + path + " is not a regular file " + kind +
                  ": reinstall Debian's timgm6mb-soundfont package, or name another .sf2 file in SKIRMORA_SOUNDFONT");
  }
}

TEST_F(SdlMixer, AMissingSoundFontStopsTheSoundBeforeTheDeviceOpens) {
  setenv("SKIRMORA_SOUNDFONT", "/nowhere/Mine.sf2", 1);
  const std::string error = ErrorOf([&] { audio_.DirectSoundCreate(""); });
  EXPECT_NE(error.find("/nowhere/Mine.sf2"), std::string::npos) << error;
  // SDL_WasInit returns the asked-for subsystems that are running, so 0 shows that the font was
  // checked before SDL's audio started. This relies on TearDown having closed the device of the
  // test before.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(SdlMixer, ADamagedSoundFontStopsTheSoundBeforeTheDeviceOpens) {
  std::string head(4096, '\0');
  std::ifstream(kStandardSoundFont, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
  std::string noise;
  // The fixed seed gives the same noise on every run.
  std::mt19937 random(7);
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>(random());
  // The outline of a font whose last list is not the presets.
  std::string outline("RIFF\x28\0\0\0sfbkLIST\x04\0\0\0INFOLIST\x04\0\0\0sdtaLIST\x04\0\0\0pdat", 48);
  // The sizes in the messages follow from the bytes. The truncated font keeps a header that
  // promises 5969780 bytes, but only 4096 - 8 = 4088 follow it. In the outline the three lists
  // start at bytes 12, 24 and 36, and the last is called "pdat" instead of "pdta". Byte 28 is the
  // low byte of the second list's size: 0x40 makes it 64, while only 48 - 32 = 16 bytes are left
  // after that field.
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Problem;
  } fonts[] = {
      {"Empty.sf2", "", "(no RIFF \"sfbk\" form)"},
      {"Noise.sf2", noise, "(no RIFF \"sfbk\" form)"},
      {"Wave.sf2", std::string("RIFF\x04\0\0\0WAVE", 12), "(no RIFF \"sfbk\" form)"},
      {"Truncated.sf2", head, "(its RIFF size of 5969780 bytes does not match the file's 4088)"},
      {"NoPresets.sf2", outline, "(no \"pdta\" list at byte 36)"},
      {"ListPastTheEnd.sf2", std::string(outline).replace(28, 1, "\x40"),
       "(its \"sdta\" list needs 64 bytes, the file holds 16)"},
  };
  for (const auto& font : fonts) {
    const std::string path = Scratch(font.Name, font.Bytes);
    setenv("SKIRMORA_SOUNDFONT", path.c_str(), 1);
    const std::string error = ErrorOf([&] { audio_.DirectSoundCreate(""); });
    EXPECT_NE(error.find("the soundfont " + path + " is not a SoundFont 2 file " + font.Problem), std::string::npos)
        << error;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << font.Name;
  }
}

// The standard font with one thing in its presets damaged, each a fault that
// FluidSynth drops the whole font for (so the game would play in silence):
// named in one line before the device opens. FluidSynth itself is asked, so
// the check can neither pass a font it drops nor refuse one it plays.
TEST_F(SdlMixer, ASoundFontWithDamagedPresetsIsNamedBeforeTheDeviceOpens) {
  std::string font(fs::file_size(kStandardSoundFont), '\0');
  std::ifstream(kStandardSoundFont, std::ios::binary).read(font.data(), static_cast<std::streamsize>(font.size()));
  // Reads a little-endian number from its highest byte down. The cast to uint8_t matters: a plain
  // char may be negative, and its sign bits would overwrite the bytes already gathered.
  const auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(font[at + static_cast<size_t>(i)]);
    return v;
  };
  // The pdta list is the last of the three; its chunks follow its name.
  size_t at = 12;
  // Each step skips a list's name and size, 8 bytes, and then its content. A first list of 4 bytes
  // at 12, for example, puts the next one at 12 + 8 + 4 = 24.
  at += 8 + u32(at + 4);
  at += 8 + u32(at + 4);
  std::map<std::string, size_t> chunk;  // where each chunk's records start
  // Starts behind "LIST", its size and "pdta". The offsets stored point past a chunk's own header,
  // so the cases below find its size at -4 and its name at -8.
  for (size_t c = at + 12; c + 8 <= font.size(); c += 8 + u32(c + 4)) chunk[font.substr(c, 4)] = c + 8;
  // Looking up a missing name in the map would quietly give offset 0, and the damage would land in
  // the wrong place.
  ASSERT_EQ(chunk.size(), 9u);
  // Low byte first: 60000 is 0xEA60 and is stored as 60 EA.
  const auto put16 = [](std::string& f, size_t where, uint16_t v) {
    f[where] = static_cast<char>(v & 0xFF);
    f[where + 1] = static_cast<char>(v >> 8);
  };
  // The first generator `id` in a chunk of generators.
  const auto generator = [&](const char* chunkId, uint16_t id) {
    size_t g = chunk[chunkId];
    while (static_cast<uint8_t>(font[g]) != id || font[g + 1] != 0) g += 4;
    return g;
  };

  // A null function silences that level; otherwise FluidSynth would print its complaints about
  // every font damaged below.
  fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_settings_t* settings = new_fluid_settings();
  fluid_synth_t* synth = new_fluid_synth(settings);
  ASSERT_NE(synth, nullptr);
  // Tells whether FluidSynth loads the font, and unloads it again so that each case meets a
  // synthesizer without fonts.
  const auto fluidTakes = [&](const std::string& path) {
#ifdef SKIRMORA_LEAK_CHECKED
    // FluidSynth leaks a little on some of the fonts it drops: its own
    // leak, in a load the game never makes.
    __lsan::ScopedDisabler fluidsOwnLeaks;
#endif
    const int id = fluid_synth_sfload(synth, path.c_str(), 0);
    if (id != FLUID_FAILED) fluid_synth_sfunload(synth, id, 0);
    return id != FLUID_FAILED;
  };
  // The undamaged font must pass both judges first, so that a later refusal can only come from the
  // damage.
  ASSERT_TRUE(fluidTakes(kStandardSoundFont));
  EXPECT_EQ(FindSoundFont(nullptr, kStandardSoundFont), kStandardSoundFont);

  // Offsets come from the intact font and each Damage changes a copy. Some numbers: "pbag" holds
  // 844 bytes, 211 records of 4, the last a closing one; taking 1 off its size gives 843, which 4
  // does not divide. Preset headers are 38 bytes with the zone number at 24, so 5 * 38 + 24 is
  // that of the sixth preset, and 0 there is lower than the fifth's. In "ibag", 7 * 4 is likewise
  // the eighth zone.
  const struct {
    const char* Name;
    std::function<void(std::string&)> Damage;
    const char* Problem;
  } cases[] = {
      {"Renamed.sf2", [&](std::string& f) { f.replace(chunk["phdr"] - 8, 4, "junk"); },
       "\"junk\" where their \"phdr\" chunk belongs"},
      {"ZonesCutShort.sf2",
       [&](std::string& f) { f[chunk["pbag"] - 4] = static_cast<char>(font[chunk["pbag"] - 4] - 1); },
       "its \"pbag\" chunk of 843 bytes is not a whole number of 4-byte records"},
      {"PresetGoesBack.sf2", [&](std::string& f) { put16(f, chunk["phdr"] + 5 * 38 + 24, 0); },
       "the zone numbers of its preset headers go down at preset 6"},
      {"OneZoneTooMany.sf2",
       [&](std::string& f) {
         // "pbag" directly follows "phdr", so 8 bytes back from its records is the end of the
         // headers, and 38 more the start of the last one.
         const size_t last = chunk["pbag"] - 8 - 38 + 24;  // the closing header's zone number
         // Adds 1 across both bytes, so 210 becomes 211, one more than the zones that are there.
         put16(f, last,
               static_cast<uint16_t>(static_cast<uint8_t>(f[last]) + 256 * static_cast<uint8_t>(f[last + 1]) + 1));
       },
       "its \"pbag\" chunk holds 210 preset zones where the headers give 211"},
      {"GeneratorsGoBack.sf2", [&](std::string& f) { put16(f, chunk["ibag"] + 7 * 4, 0); },
       "the generator or modulator numbers of its instrument zones go down at zone 8"},
      {"NoSuchInstrument.sf2", [&](std::string& f) { put16(f, generator("pgen", 41) + 2, 60000); },
       "names instrument 60000, and there are only 210"},
      {"NoSuchSample.sf2", [&](std::string& f) { put16(f, generator("igen", 53) + 2, 60000); },
       "names sample 60000, and there are only 520"},
  };
  for (const auto& c : cases) {
    std::string damaged = font;
    c.Damage(damaged);
    const std::string path = Scratch(c.Name, damaged);
    // Guards the case itself: if FluidSynth took this font, refusing it would be wrong.
    EXPECT_FALSE(fluidTakes(path)) << c.Name << ": FluidSynth plays it";
    setenv("SKIRMORA_SOUNDFONT", path.c_str(), 1);
    const std::string error = ErrorOf([&] { audio_.DirectSoundCreate(""); });
    // rfind from position 0 can only match at the start, so the message must begin with these
    // words.
    EXPECT_EQ(error.rfind("the soundfont " + path + " has damaged presets (", 0), 0u) << error;
    EXPECT_NE(error.find(c.Problem), std::string::npos) << error;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << c.Name;
  }
  // The synthesizer uses the settings it was made with, so it goes first.
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
}

TEST_F(SdlMixer, NoSoundDeviceNamesTheDriverAndTheWayToPlaySilently) {
  // Replaces the dummy driver of SetUp, which puts it back for the next test. The standard font is
  // in use here, so the failure comes from the device and not from the font check.
  setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
  const std::string error = ErrorOf([&] { audio_.DirectSoundCreate(""); });
  EXPECT_NE(error.find("cannot open the sound device"), std::string::npos) << error;
  EXPECT_NE(error.find("\"nosuchdriver\""), std::string::npos) << error;
  EXPECT_NE(error.find("SDL_AUDIODRIVER=dummy"), std::string::npos) << error;
}

TEST_F(SdlMixer, ShutdownClosesTheDeviceAndABufferFromBeforeItRefusesToPlay) {
  auto sound = audio_.DirectSoundCreate("");
  auto buffer = sound->CreateSoundBufferFromFile((kData / "Sounds/Laser.wav").string(), desc_, format_);
  // The buffer outlives its device here. Playing it must give an error, not reach for a channel
  // that is gone.
  audio_.Shutdown();
  EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 0);
  EXPECT_NE(ErrorOf([&] { buffer->Play(DSBPLAY_DEFAULT); }).find("the sound device has been closed"),
            std::string::npos);
  // A new game opens it again.
  auto again = audio_.DirectSoundCreate("");
  auto fresh = again->CreateSoundBufferFromFile((kData / "Sounds/Laser.wav").string(), desc_, format_);
  fresh->Play(DSBPLAY_DEFAULT);
  // Only the new buffer sounds; the refused one has not come back with the device.
  EXPECT_EQ(Mix_Playing(-1), 1);
}

}  // namespace
}  // namespace skirmora
