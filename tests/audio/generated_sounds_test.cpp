// The sounds and music the generator put into the Data folder, judged as a
// player would hear them: lengths, levels with headroom for many copies at
// once, clean starts and ends, and music long enough with its instruments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/data_file.h"
#include "platform/sound_files.h"

namespace skirmora {
namespace {

namespace fs = std::filesystem;

const fs::path kData = SKIRMORA_TEST_DATA_DIR;

struct Effect {
  const char* File;
  double MinSeconds, MaxSeconds;
};

class GeneratedEffects : public ::testing::TestWithParam<Effect> {};

// The format is asserted first, because the arithmetic below holds only for 16-bit samples at
// 44100 a second.
TEST_P(GeneratedEffects, HaveTheirLengthHeadroomAndNoClicks) {
  const std::string path = (kData / "Sounds" / GetParam().File).string();
  const std::vector<uint8_t> bytes = ReadDataFile(path, "sound file", kMaxSoundFileBytes);
  const WaveFileInfo info = CheckWaveFile(bytes, path);
  ASSERT_EQ(info.Format.BitsPerSample, 16);
  ASSERT_EQ(info.Format.SamplesPerSec, 44100);
  ASSERT_LE(info.Format.Channels, 2);

  // Counts the samples of both channels in a stereo file, so the length divides by the channels:
  // 17640 bytes of mono are 8820 samples, or 0.2 seconds.
  const size_t count = info.DataBytes / 2;
  const double seconds = static_cast<double>(count / static_cast<size_t>(info.Format.Channels)) / 44100;
  EXPECT_GE(seconds, GetParam().MinSeconds);
  EXPECT_LE(seconds, GetParam().MaxSeconds);

  double peak = 0;
  double sum = 0;
  const auto sample = [&](size_t i) {
    // Joins the bytes low one first; the cast to 16 bits brings the sign back. Bytes 00 C0 give
    // 0xC000, which is -16384, or -0.5 of full scale.
    return static_cast<int16_t>(bytes[info.DataOffset + 2 * i] | (bytes[info.DataOffset + 2 * i + 1] << 8)) / 32768.0;
  };
  for (size_t i = 0; i < count; ++i) {
    peak = std::max(peak, std::abs(sample(i)));
    sum += sample(i) * sample(i);
  }
  // Decibels below full scale: the bounds of -13 and -8.5 allow a peak of about 0.22 to 0.38. A
  // silent file gives minus infinity and fails the lower bound.
  const double peakDb = 20 * std::log10(peak);
  // The sum is of squares, so a factor of 10 here equals 20 on the root mean square.
  const double rmsDb = 10 * std::log10(sum / static_cast<double>(count));
  EXPECT_GE(peakDb, -13.0);
  EXPECT_LE(peakDb, -8.5);
  EXPECT_GE(rmsDb, -40.0) << "too quiet to be heard over the music";
  // Silence at both ends: a restarted or cut-off copy does not click.
  EXPECT_LT(std::abs(sample(0)), 0.01);
  // Stricter than the start: at most 32 steps of 32768, against 327 for the first sample.
  EXPECT_LT(std::abs(sample(count - 1)), 0.001);
}

INSTANTIATE_TEST_SUITE_P(Data, GeneratedEffects,
                         ::testing::Values(Effect{"Laser.wav", 0.15, 0.25}, Effect{"Rocket.wav", 0.6, 1.6},
                                           Effect{"LaserExp.wav", 0.15, 0.6}, Effect{"RocketExp.wav", 0.6, 1.6},
                                           Effect{"ShipExp.wav", 1.5, 2.5}),
                         [](const auto& info) { return fs::path(info.param.File).stem().string(); });

// Channel (1-16) -> programs used on it, and the channels that play notes.
struct MidiUse {
  std::map<int, std::set<int>> Programs;
  std::set<int> NoteChannels;
};

// Walks the chunks after the 14-byte file header, event by event. It does not check bounds inside
// a track, so it needs the bytes of a whole, well-formed file.
MidiUse ScanMidi(const std::vector<uint8_t>& b) {
  MidiUse use;
  size_t at = 14;
  while (at + 8 <= b.size()) {
    // Stored high byte first, and without the chunk's own 8 bytes of name and length.
    const size_t length = (b[at + 4] << 24) | (b[at + 5] << 16) | (b[at + 6] << 8) | b[at + 7];
    size_t i = at + 8;
    const size_t end = i + length;
    uint8_t status = 0;
    while (i < end) {
      while (b[i] & 0x80) ++i;  // delta time
      // The loop stops at the last byte of the delta time, the one with its high bit clear, and
      // this steps over it: 83 60 is one delta of 480 ticks.
      ++i;
      // Running status: an event that starts with a data byte reuses the status of the event
      // before it.
      if (b[i] >= 0x80) status = b[i++];
      if (status == 0xFF) {
        // Here i is at the meta's type, with its length next: for FF 51 03 and three data bytes it
        // moves on by 2 + 3.
        i += 2 + b[i + 1];  // short metas only in this file
        continue;
      }
      const int channel = (status & 0x0F) + 1;
      if ((status & 0xF0) == 0xC0) use.Programs[channel].insert(b[i]);
      // A note-on with velocity 0 is a note-off, so it does not count as playing.
      if ((status & 0xF0) == 0x90 && b[i + 1] > 0) use.NoteChannels.insert(channel);
      // Program change and channel pressure carry one data byte, the other channel messages two.
      i += (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
    }
    at = end;
  }
  return use;
}

TEST(GeneratedMusic, IsALongStandardMidiPieceForDrumsBassLeadAndPad) {
  const std::string path = (kData / "Music/Music1.mid").string();
  const std::vector<uint8_t> bytes = ReadDataFile(path, "music file", kMaxMusicFileBytes);
  const MidiFileInfo info = CheckMidiFile(bytes, path);
  EXPECT_EQ(info.Format, 1);
  EXPECT_GE(info.Seconds, 90.0);
  EXPECT_LE(info.Seconds, 150.0);
  // Whole bars of 4/4 at 480 ticks a quarter: the repeat falls on a downbeat.
  EXPECT_EQ(info.Division, 480);
  EXPECT_EQ(info.EndTick % 1920, 0u);

  const MidiUse use = ScanMidi(bytes);
  EXPECT_TRUE(use.NoteChannels.count(10)) << "drums on channel 10";
  // Passes when a channel that plays notes also selects a program of the family's eight, counted
  // from 0 as in the file. Channel 10 is left out, since a program there picks a drum kit. A miss
  // does not end the test, so the other families are still looked for.
  const auto playsFamily = [&](int first, const char* family) {
    for (const auto& [channel, programs] : use.Programs) {
      if (channel == 10 || !use.NoteChannels.count(channel)) continue;
      for (int p : programs) {
        if (p >= first && p < first + 8) return;
      }
    }
    ADD_FAILURE() << "no " << family << " (General MIDI programs " << first << "-" << first + 7 << ")";
  };
  playsFamily(32, "bass");
  playsFamily(80, "synth lead");
  playsFamily(88, "synth pad");
}

TEST(GeneratedSounds, TheGeneratorWritesTheSameBytesEveryTime) {
  // The process id keeps test runs at the same time apart; the removal below clears what an
  // earlier run with the same id left behind.
  const fs::path again = fs::temp_directory_path() / ("skirmora-soundgen-" + std::to_string(getpid()));
  fs::remove_all(again);
  ASSERT_EQ(std::system((std::string("'") + SKIRMORA_SOUNDGEN + "' '" + again.string() + "'").c_str()), 0);
  for (const char* file : {"Sounds/Laser.wav", "Sounds/Rocket.wav", "Sounds/LaserExp.wav", "Sounds/RocketExp.wav",
                           "Sounds/ShipExp.wav", "Music/Music1.mid"}) {
    EXPECT_EQ(ReadDataFile((again / file).string(), "file", kMaxSoundFileBytes),
              ReadDataFile((kData / file).string(), "file", kMaxSoundFileBytes))
        << file;
  }
  fs::remove_all(again);
}

}  // namespace
}  // namespace skirmora
