/*
 * Feeds wave and MIDI files built in memory to CheckWaveFile and CheckMidiFile and tests what they
 * report and what they refuse. The accepting tests compare formats, offsets and durations with
 * numbers worked out by hand. The refusals are tables: each row builds its bytes and names a part
 * of the expected message, and one parameterised test per table runs the rows, with ErrorOf
 * turning the thrown PlatformError into text.
 */
#include "platform/sound_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/data_file.h"
#include "platform/errors.h"
#include "sound_bytes.h"

namespace skirmora {
namespace {

using testing::Bytes;
using testing::MakeMidi;
using testing::MakeWave;
using testing::OneNoteTrack;
using testing::WaveSpec;

// An empty result means that the check accepted the bytes. The refusal tests then fail, as the
// text lacks the file name at its start.
std::string ErrorOf(const std::function<void()>& check) {
  try {
    check();
  } catch (const PlatformError& e) {
    return e.what();
  }
  return "";
}

TEST(CheckWaveFile, ReadsTheFormatOfWellFormedFiles) {
  const WaveFileInfo mono = CheckWaveFile(MakeWave({}), "mono.wav");
  EXPECT_EQ(mono.Format.FormatTag, 1);
  EXPECT_EQ(mono.Format.Channels, 1);
  EXPECT_EQ(mono.Format.SamplesPerSec, 44100);
  EXPECT_EQ(mono.Format.AvgBytesPerSec, 88200);
  EXPECT_EQ(mono.Format.BlockAlign, 2);
  EXPECT_EQ(mono.Format.BitsPerSample, 16);
  // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header make 44; 100 mono
  // frames of 2 bytes make 200.
  EXPECT_EQ(mono.DataOffset, 44u);
  EXPECT_EQ(mono.DataBytes, 200u);

  // An odd-sized chunk before the format is skipped with its pad byte.
  WaveSpec listed;
  listed.ListChunkFirst = true;
  listed.Channels = 2;
  const WaveFileInfo stereo = CheckWaveFile(MakeWave(listed), "listed.wav");
  EXPECT_EQ(stereo.Format.Channels, 2);
  // The LIST chunk takes 8 + 5 + 1 = 14 bytes. A reader that missed the pad byte would look for
  // the next tag one byte early.
  EXPECT_EQ(stereo.DataOffset, 12u + 14u + 24u + 8u);
  EXPECT_EQ(stereo.DataBytes, 400u);

  WaveSpec extensible;
  // This tag says only that the real format code stands in the extension, so the PCM must be
  // recognised through it.
  extensible.FormatTag = 0xFFFE;
  extensible.Bits = 24;
  EXPECT_EQ(CheckWaveFile(MakeWave(extensible), "ext.wav").Format.BitsPerSample, 24);

  // SDL reads no chunk past the RIFF size, and stops at the end of the file
  // when the RIFF size claims more.
  Bytes trailing = MakeWave({});
  testing::Tag(trailing, "LIST");
  // The claimed size runs far past the file, so the check would fail if it looked at this header,
  // which lies beyond the RIFF size.
  testing::Le(trailing, 0xFFFFFFF0u, 4);
  EXPECT_EQ(CheckWaveFile(trailing, "trailing.wav").DataBytes, 200u);
  Bytes longer = MakeWave({});
  // Byte 6 is the third byte of the RIFF size: 236 grows to 236 + 0xFF0000, far more than the 244
  // bytes of the file.
  longer[6] = 0xFF;
  EXPECT_EQ(CheckWaveFile(longer, "longer.wav").DataBytes, 200u);
}

// Make builds the bytes when the test runs, and Problem is the part of the message to look for.
// Name becomes part of the test's name, so it must be unique in the table and hold only letters,
// digits or underscores.
struct BadWave {
  const char* Name;
  std::function<Bytes()> Make;
  const char* Problem;
};

Bytes WaveWith(const std::function<void(WaveSpec&)>& change) {
  WaveSpec s;
  change(s);
  return MakeWave(s);
}

// The rows that patch bytes rely on the default layout: RIFF size at byte 4, format chunk at 12
// with its body at 20, data chunk at 36, 244 bytes in all. Dropping the last byte leaves 199 of
// the 200 data bytes. A RIFF size of 4 + 24 = 28 ends right after the format chunk, at byte 36, so
// the data chunk lies outside it. In the extensible row, 20 + 24 is the first byte of the subtype.
class BadWaves : public ::testing::TestWithParam<BadWave> {};

TEST_P(BadWaves, AreRefusedNamingTheFileAndTheProblem) {
  const Bytes bytes = GetParam().Make();
  const std::string error = ErrorOf([&] { CheckWaveFile(bytes, "/d/Sounds/x.wav"); });
  // Searching back from position 0 can match only at the very start, so the message must begin
  // with the file name.
  EXPECT_EQ(error.rfind("/d/Sounds/x.wav: ", 0), 0u) << error;
  EXPECT_NE(error.find(GetParam().Problem), std::string::npos) << error;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    CheckWaveFile, BadWaves,
    ::testing::Values(
        BadWave{"Empty", [] { return Bytes{}; }, "not a RIFF WAVE file"},
        BadWave{"BigEndianRiff", [] { auto b = MakeWave({}); b[3] = 'X'; return b; }, "not a RIFF WAVE file"},
        BadWave{"RiffOfAnotherKind", [] { auto b = MakeWave({}); std::memcpy(&b[8], "AVI ", 4); return b; },
                "not a RIFF WAVE file"},
        BadWave{"NoFormat", [] { return WaveWith([](WaveSpec& s) { s.WithFormat = false; }); }, "no format chunk"},
        BadWave{"ShortFormat", [] { return WaveWith([](WaveSpec& s) { s.FormatBytes = 14; }); }, "malformed format"},
        BadWave{"Float", [] { return WaveWith([](WaveSpec& s) { s.FormatTag = 3; s.Bits = 32; }); },
                "not PCM (floating point)"},
        BadWave{"Adpcm", [] { return WaveWith([](WaveSpec& s) { s.FormatTag = 2; }); }, "not PCM (Microsoft ADPCM)"},
        BadWave{"ExtensibleFloat", [] { auto b = WaveWith([](WaveSpec& s) { s.FormatTag = 0xFFFE; }); b[20 + 24] = 3; return b; },
                "not PCM (extensible"},
        BadWave{"TwelveBits", [] { return WaveWith([](WaveSpec& s) { s.Bits = 12; }); }, "12 bits"},
        BadWave{"NoChannels", [] { return WaveWith([](WaveSpec& s) { s.Channels = 0; }); }, "channel count 0"},
        BadWave{"NoRate", [] { return WaveWith([](WaveSpec& s) { s.Rate = 0; }); }, "sample rate 0"},
        BadWave{"WrongBlockSize", [] { return WaveWith([](WaveSpec& s) { s.BlockAlign = 3; }); }, "inconsistent block size"},
        BadWave{"SamplesCutShort", [] { auto b = MakeWave({}); b.resize(b.size() - 1); return b; },
                "truncated: its \"data\" chunk needs 200 bytes, the file holds 199"},
        BadWave{"ChunkHeaderPastTheEnd", [] { auto b = MakeWave({}); b.resize(40); b[16] = 0xFF; return b; },
                "truncated: its \"fmt \" chunk"},
        BadWave{"NoSamples", [] { return WaveWith([](WaveSpec& s) { s.WithData = false; }); }, "no sample data"},
        BadWave{"DataPastTheRiffSize", [] { auto b = MakeWave({}); b[4] = 4 + 24; b[5] = 0; return b; },
                "no sample data within its RIFF size of 28 bytes"},
        BadWave{"RiffSizeBeforeAnyChunk", [] { auto b = MakeWave({}); b[4] = 4; b[5] = 0; return b; },
                "no format chunk within its RIFF size of 4 bytes"},
        BadWave{"FormatAfterData", [] { return WaveWith([](WaveSpec& s) { s.DataFirst = true; }); },
                "the format chunk follows the sample data"},
        BadWave{"TooManyChunks", [] {
                  auto b = MakeWave({});
                  Bytes junk;
                  // 10000 empty chunks of 8 bytes go in at byte 12, ahead of the format chunk,
                  // which becomes chunk 10001.
                  for (int i = 0; i < 10000; ++i) { testing::Tag(junk, "JUNK"); testing::Le(junk, 0, 4); }
                  b.insert(b.begin() + 12, junk.begin(), junk.end());
                  // The old RIFF size of 236 ends at byte 244, after 29 of these chunks, and would
                  // stop the walk long before the limit. The expected message shows that a size of
                  // 0 sets no such end.
                  b[4] = b[5] = b[6] = 0;
                  return b; }, "more than 10000 chunks before its samples"},
        BadWave{"NoSampleFrame", [] { return WaveWith([](WaveSpec& s) { s.Samples = 0; }); },
                "no whole sample frame: the data chunk holds 0 of the 2 bytes"},
        BadWave{"OneByteOfData", [] { return WaveWith([](WaveSpec& s) { s.DataBytes = 1; }); },
                "no whole sample frame: the data chunk holds 1 of the 2 bytes"},
        BadWave{"OneFrameAtTwiceThePlayRate", [] { return WaveWith([](WaveSpec& s) { s.Rate = 88200; s.Samples = 1; }); },
                "too short to play: 1 sample frames at 88200 Hz"},
        // SDL_mixer cuts a three-byte frame's length with a power-of-two mask.
        BadWave{"OneFrameOfThreeBytes", [] { return WaveWith([](WaveSpec& s) { s.Channels = 3; s.Bits = 8; s.Samples = 1; }); },
                "too short to play"}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

TEST(ReadDataFile, AMissingFileIsNamedWithTheReason) {
  const std::string error = ErrorOf([] { ReadDataFile("/no/such/Laser.wav", "sound file", kMaxSoundFileBytes); });
  EXPECT_EQ(error, "/no/such/Laser.wav: cannot open the sound file (No such file or directory)");
}

TEST(CheckMidiFile, ReadsTheHeaderAndFollowsTheTempoMap) {
  const MidiFileInfo one = CheckMidiFile(MakeMidi(0, 1, 96, {OneNoteTrack()}), "one.mid");
  EXPECT_EQ(one.Format, 0);
  EXPECT_EQ(one.Tracks, 1);
  EXPECT_EQ(one.Division, 96);
  // The note ends at delta 0x60 = 96, and the end-of-track event follows with delta 0.
  EXPECT_EQ(one.EndTick, 96u);
  EXPECT_DOUBLE_EQ(one.Seconds, 0.5);  // a quarter note at the default 120 bpm

  // Format 1: a conductor track halving the quarter note after 480 ticks, a
  // track in running status ending at 960, and after them a chunk of an
  // unknown kind, which no player reads.
  const Bytes conductor{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // 500000 us
                        0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // at 480: 250000 us
                        0x00, 0xFF, 0x2F, 0x00};
  // The delta 0x87 0x40 is 7 × 128 + 64 = 960: each byte carries seven bits, and a set top bit
  // says that more follow. Likewise the conductor's 0x83 0x60 is 3 × 128 + 96 = 480. Note-ons with
  // velocity 0 act as note-offs, which lets one status byte serve the whole run.
  const Bytes running{0x00, 0x90, 0x3C, 0x64, 0x00, 0x40, 0x64,  // second note in running status
                      0x87, 0x40, 0x3C, 0x00, 0x00, 0x40, 0x00,  // at 960, both off
                      0x00, 0xF0, 0x02, 0x7E, 0xF7,              // a SysEx
                      0x00, 0xFF, 0x2F, 0x00};
  Bytes file = MakeMidi(1, 2, 480, {conductor, running});
  // Both declared tracks come before this chunk; ahead of a track, an unknown chunk is refused, as
  // the table below shows.
  testing::Tag(file, "XFIH");
  testing::Be(file, 2, 4);
  file.push_back(0);
  file.push_back(0);
  const MidiFileInfo two = CheckMidiFile(file, "two.mid");
  EXPECT_EQ(two.Tracks, 2);
  EXPECT_EQ(two.EndTick, 960u);
  // 480 ticks at 0.5 s per quarter note and 480 at 0.25 s. The tempo stands in the first track and
  // governs the second, so the tracks must be timed together.
  EXPECT_DOUBLE_EQ(two.Seconds, 0.75);
}

struct BadMidi {
  const char* Name;
  std::function<Bytes()> Make;
  const char* Problem;
};

// Wraps the events as the only track, with a correct length and no end-of-track event added, so a
// row holds exactly the bytes it lists.
Bytes TrackOf(std::initializer_list<uint8_t> events) { return MakeMidi(0, 1, 96, {Bytes(events)}); }

// In the header rows b[7] is the low byte of the header length, normally 6. 0xE728 has its top bit
// set, which marks a division in SMPTE frames instead of ticks per quarter note. LongDelta sets
// the continuation bit in all four bytes a number may have, so a fifth would be needed.
// MetaPastTheTrack promises 0x10 = 16 bytes of data and holds one.
class BadMidis : public ::testing::TestWithParam<BadMidi> {};

TEST_P(BadMidis, AreRefusedNamingTheFileAndTheProblem) {
  const Bytes bytes = GetParam().Make();
  const std::string error = ErrorOf([&] { CheckMidiFile(bytes, "/d/Music/Music1.mid"); });
  EXPECT_EQ(error.rfind("/d/Music/Music1.mid: ", 0), 0u) << error;
  EXPECT_NE(error.find(GetParam().Problem), std::string::npos) << error;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    CheckMidiFile, BadMidis,
    ::testing::Values(
        BadMidi{"AWaveFile", [] { return MakeWave({}); }, "not a standard MIDI file"},
        BadMidi{"HeaderOnlyTag", [] { return Bytes{'M', 'T', 'h', 'd'}; }, "not a standard MIDI file"},
        BadMidi{"ShortHeader", [] { auto b = MakeMidi(0, 1, 96, {OneNoteTrack()}); b[7] = 4; return b; },
                "malformed MIDI header"},
        BadMidi{"LongHeader", [] { auto b = MakeMidi(0, 1, 96, {OneNoteTrack()}); b[7] = 8; b.insert(b.begin() + 14, 2, 0); return b; },
                "malformed MIDI header"},
        BadMidi{"FormatThree", [] { return MakeMidi(3, 1, 96, {OneNoteTrack()}); }, "unknown MIDI file format 3"},
        BadMidi{"NoTracks", [] { return MakeMidi(1, 0, 96, {}); }, "no tracks"},
        BadMidi{"FormatZeroWithTwo", [] { return MakeMidi(0, 2, 96, {OneNoteTrack(), OneNoteTrack()}); },
                "format 0 MIDI file with 2 tracks"},
        BadMidi{"ZeroDivision", [] { return MakeMidi(0, 1, 0, {OneNoteTrack()}); }, "time division of zero"},
        BadMidi{"SmpteDivision", [] { return MakeMidi(0, 1, 0xE728, {OneNoteTrack()}); }, "a SMPTE time division"},
        BadMidi{"FewerTracksThanDeclared", [] { return MakeMidi(1, 3, 96, {OneNoteTrack(), OneNoteTrack()}); },
                "declares 3 tracks and holds 2"},
        BadMidi{"ChunkBeforeATrack", [] {
                  // With an empty track list this is only the 14-byte header, which still declares
                  // one track.
                  Bytes b = MakeMidi(0, 1, 96, {});
                  b.insert(b.end(), {'X', 'F', 'I', 'H', 0, 0, 0, 0});
                  Bytes track = MakeMidi(0, 1, 96, {OneNoteTrack()});
                  // Skips the second file's header, 4 bytes of tag, 4 of length and 6 of fields,
                  // and puts its track chunk after the unknown one.
                  b.insert(b.end(), track.begin() + 14, track.end());
                  return b; }, "a \"XFIH\" chunk before track 1"},
        BadMidi{"TrackPastTheEnd", [] { auto b = MakeMidi(0, 1, 96, {OneNoteTrack()}); b.pop_back(); return b; },
                "truncated: its \"MTrk\" chunk needs 12 bytes, the file holds 11"},
        BadMidi{"DataWithoutStatus", [] { return TrackOf({0x00, 0x3C, 0x64}); }, "data byte without a status"},
        BadMidi{"StatusInsteadOfData", [] { return TrackOf({0x00, 0x90, 0x3C, 0x90}); }, "status byte where data belongs"},
        BadMidi{"EventCutShort", [] { return TrackOf({0x00, 0x90, 0x3C}); }, "track 1 is cut short"},
        BadMidi{"LongDelta", [] { return TrackOf({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x64}); },
                "number longer than four bytes"},
        BadMidi{"MetaPastTheTrack", [] { return TrackOf({0x00, 0xFF, 0x01, 0x10, 'a'}); }, "track 1 is cut short"},
        BadMidi{"ZeroTempo", [] { return TrackOf({0x00, 0xFF, 0x51, 0x03, 0, 0, 0}); }, "tempo of zero"},
        BadMidi{"SystemRealTime", [] { return TrackOf({0x00, 0xF8}); }, "unexpected status byte 0x00F8"},
        BadMidi{"Escape", [] { return TrackOf({0x00, 0xF7, 0x01, 0x7E}); }, "unexpected status byte 0x00F7"},
        BadMidi{"EndOfTrackWithData", [] { return TrackOf({0x00, 0xFF, 0x2F, 0x01, 0x00}); },
                "meta event 0x002F of 1 bytes instead of 0"},
        BadMidi{"FourByteTempo", [] { return TrackOf({0x00, 0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x00}); },
                "meta event 0x0051 of 4 bytes instead of 3"},
        BadMidi{"ShortTimeSignature", [] { return TrackOf({0x00, 0xFF, 0x58, 0x03, 4, 2, 24}); },
                "meta event 0x0058 of 3 bytes instead of 4"}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

}  // namespace
}  // namespace skirmora
