// Every file of Data, damaged in each way a file can be damaged, stops the
// set-up with a PlatformError that names the file and what is wrong with it.
// The real set-up runs on the headless platform over a copy of the generated
// Data folder in which exactly one file is damaged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/bmp_file.h"
#include "platform/data_file.h"
#include "platform/errors.h"
#include "setup/headless_game.h"

namespace skirmora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::TempDir;

// Crosses a table of files with a table of damages, keeping the pairs whose kinds match, and runs
// one test per pair. Each test makes its own copy of the folder, damages one file by rewriting its
// bytes or putting something else in its place, then launches the game and checks the error it
// throws. A last test feeds well-formed pictures of unexpected sizes and checks the scaled
// surfaces. The kinds are separate bits, so one damage can apply to several of them.
enum Kind : unsigned { kBitmap = 1, kWave = 2, kMidi = 4 };

struct DataFile {
  const char* Path;  // below Data/
  Kind Type;
};

const DataFile kFiles[] = {
    {"Loading.bmp", kBitmap},
    {"Ships/Ship1live.bmp", kBitmap},
    {"Ships/Ship1.bmp", kBitmap},
    {"Weapons/Laser1.bmp", kBitmap},
    {"Weapons/Rocket1.bmp", kBitmap},
    {"Ships/Ship2live.bmp", kBitmap},
    {"Ships/Ship2.bmp", kBitmap},
    {"Weapons/Laser2.bmp", kBitmap},
    {"Weapons/Rocket2.bmp", kBitmap},
    {"Ships/Ship3live.bmp", kBitmap},
    {"Ships/Ship3.bmp", kBitmap},
    {"Weapons/Laser3.bmp", kBitmap},
    {"Weapons/Rocket3.bmp", kBitmap},
    {"Ships/Ship4live.bmp", kBitmap},
    {"Ships/Ship4.bmp", kBitmap},
    {"Weapons/Laser4.bmp", kBitmap},
    {"Weapons/Rocket4.bmp", kBitmap},
    {"Ships/ShipLiveAll.bmp", kBitmap},
    {"Exp.bmp", kBitmap},
    {"Spark.bmp", kBitmap},
    {"Background.bmp", kBitmap},
    {"Sounds/Laser.wav", kWave},
    {"Sounds/LaserExp.wav", kWave},
    {"Sounds/Rocket.wav", kWave},
    {"Sounds/RocketExp.wav", kWave},
    {"Sounds/ShipExp.wav", kWave},
    {"Music/Music1.mid", kMidi},
};

void Put16(Bytes& b, size_t at, uint32_t v) { testing::Put16(b, at, v); }
void Put32(Bytes& b, size_t at, uint32_t v) { testing::Put32(b, at, v); }
// Reads little-endian, as bitmap and wave files store their numbers. The top byte is made unsigned
// before the shift because it would otherwise reach the sign bit of an int.
uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Big-endian counterpart, needed for the chunk lengths of MIDI files.
uint32_t Get32Be(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Offset of the body of a wave file's chunk `tag`, walking the RIFF chunks.
size_t WaveChunk(const Bytes& b, const char* tag, uint32_t* length = nullptr) {
  // The first chunk follows the 12 bytes of "RIFF", length and "WAVE". The loop condition keeps
  // the 8-byte chunk header inside the buffer.
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t n = Get32(b, at + 4);
    if (std::memcmp(&b[at], tag, 4) == 0) {
      if (length != nullptr) *length = n;
      return at + 8;
    }
    // Chunks are padded to an even length and the pad byte is not counted in n: a body of 5 bytes
    // moves on by 8 + 5 + 1 = 14.
    at += 8 + n + (n & 1);
  }
  throw std::runtime_error(std::string("the generated wave file has no ") + tag + " chunk");
}

// A damage rewrites the file's bytes, or puts something else in its place.
struct Damage {
  const char* Name;
  unsigned Applies;  // Kind bits
  // Null when Replace does the work, or when the test must choose the wrong magic by the file's
  // kind.
  void (*Apply)(Bytes&);
  const char* Problem;  // what the message must say, as a case-blind pattern
  // When set, this works on the path itself and Apply is ignored.
  void (*Replace)(const fs::path&, Kind) = nullptr;
};

// Serves as a marker: the test compares Apply with this function and deletes the file, since no
// change to the bytes could make a file missing.
void Remove(Bytes&) {}
void Empty(Bytes& b) { b.clear(); }
// Ten bytes are too few for the header of any of the three formats; the min keeps a shorter file
// from growing.
void CutHeader(Bytes& b) { b.resize(std::min<size_t>(b.size(), 10)); }
void CutBitmapPixels(Bytes& b) {
  // Offset 10 of a bitmap holds where its pixels start. The headers stay whole and half the pixels
  // go: with pixels at 54 in a file of 3126 bytes, 54 + 3072 / 2 = 1590 bytes remain.
  const size_t pixels = Get32(b, 10);
  b.resize(pixels + (b.size() - pixels) / 2);
}
void CutSamples(Bytes& b) {
  uint32_t n = 0;
  const size_t data = WaveChunk(b, "data", &n);
  // The chunk header still declares n bytes, so the file contradicts itself: a body at 44 with n =
  // 1000 ends at 544.
  b.resize(data + n / 2);
}
void CutTrack(Bytes& b) {
  // The header chunk's own length is at offset 4; the usual 6 puts the first track at 14. The cut
  // keeps that track's 8-byte header and half of what follows it.
  const size_t track = 8 + Get32Be(b, 4);  // after the header chunk
  b.resize(track + 8 + (b.size() - track - 8) / 2);
}
void BitmapMagic(Bytes& b) { b[0] = 'X', b[1] = 'X'; }
void WaveMagic(Bytes& b) { std::memcpy(b.data(), "JUNK", 4); }
// A genuine MIDI chunk tag, but one that cannot open a file.
void MidiMagic(Bytes& b) { std::memcpy(b.data(), "MTrk", 4); }
// Width and height in the bitmap header; the pixel data is left as it was.
void HugeBitmap(Bytes& b) { Put32(b, 18, 100000), Put32(b, 22, 100000); }
void BitmapDepth(Bytes& b) { Put16(b, 28, 7); }
void BitmapCompression(Bytes& b) { Put32(b, 30, 1); }  // run-length encoded
// Format tag 3 means floating-point samples, where PCM is 1.
void WaveFloat(Bytes& b) { Put16(b, WaveChunk(b, "fmt "), 3); }
// Bits per sample sit 14 bytes into the format chunk, the channel count 2 bytes into it.
void WaveDepth(Bytes& b) { Put16(b, WaveChunk(b, "fmt ") + 14, 12); }
void WaveChannels(Bytes& b) { Put16(b, WaveChunk(b, "fmt ") + 2, 1000); }
void MidiTracks(Bytes& b) { b[10] = 0xFF, b[11] = 0xFF; }  // 65535 declared
void Folder(const fs::path& f, Kind) { fs::remove(f), fs::create_directory(f); }
void Pipe(const fs::path& f, Kind) {
  fs::remove(f);
  if (::mkfifo(f.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + f.string() + ": " + std::strerror(errno));
}
// The link leads to a device that never runs out of bytes, so reading it to the end would not
// finish.
void Device(const fs::path& f, Kind) { fs::remove(f), fs::create_symlink("/dev/zero", f); }
// Sparse, so it costs no disk.
void Oversized(const fs::path& f, Kind k) {
  // One byte over the limit for the kind. The original bytes stay in front, so the size is what is
  // wrong with the file.
  fs::resize_file(f, 1 + (k == kBitmap ? kMaxPictureFileBytes : k == kWave ? kMaxSoundFileBytes : kMaxMusicFileBytes));
}
void NotMidi(Bytes& b) {
  // The array ends in a null character, which the length below leaves out.
  static const char kText[] = "This is a text file that somebody renamed to .mid by mistake.\n";
  b.assign(kText, kText + sizeof kText - 1);
}

// Order of the alternatives in a pattern does not matter, but a row needs an Apply, a Replace, or
// neither, which means the wrong magic for the kind.
const Damage kDamages[] = {
    {"Missing", kBitmap | kWave | kMidi, Remove, "cannot open.*no such file"},
    {"Empty", kBitmap | kWave | kMidi, Empty, "empty|not a"},
    {"TruncatedHeader", kBitmap | kWave | kMidi, CutHeader, "truncated|too short|not a"},
    {"TruncatedPixels", kBitmap, CutBitmapPixels, "truncated"},
    {"TruncatedSamples", kWave, CutSamples, "truncated"},
    {"TruncatedTrack", kMidi, CutTrack, "truncated"},
    {"WrongMagic", kBitmap | kWave | kMidi, nullptr, "not a"},
    {"AbsurdDimensions", kBitmap, HugeBitmap, "absurd.*100000"},
    {"UnsupportedBitDepth", kBitmap, BitmapDepth, "bit depth 7"},
    {"UnsupportedCompression", kBitmap, BitmapCompression, "compression"},
    {"FloatSamples", kWave, WaveFloat, "not PCM"},
    {"UnsupportedSampleSize", kWave, WaveDepth, "12 bits"},
    {"AbsurdChannelCount", kWave, WaveChannels, "channel count 1000"},
    {"TooManyTracks", kMidi, MidiTracks, "65535 tracks"},
    {"NotMidiAtAll", kMidi, NotMidi, "not a standard MIDI file"},
    {"Folder", kBitmap | kWave | kMidi, nullptr, "not a regular file \\(a folder\\)", Folder},
    {"NamedPipe", kBitmap | kWave | kMidi, nullptr, "not a regular file \\(a named pipe\\)", Pipe},
    {"Device", kBitmap | kWave | kMidi, nullptr, "not a regular file \\(a device\\)", Device},
    {"Oversized", kBitmap | kWave | kMidi, nullptr, "too large.*at most", Oversized},
};

struct Case {
  DataFile File;
  Damage Hurt;
};
// GoogleTest finds this by its name and the argument's namespace, and uses it to describe the
// parameter when a test fails.
void PrintTo(const Case& c, std::ostream* os) { *os << c.File.Path << " " << c.Hurt.Name; }

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const DataFile& f : kFiles) {
    for (const Damage& d : kDamages) {
      // With 21 bitmaps, 5 waves and 1 MIDI file, taking 12, 12 and 11 damages, this gives 252 +
      // 60 + 11 = 323 cases.
      if ((d.Applies & f.Type) != 0) cases.push_back({f, d});
    }
  }
  return cases;
}

// GoogleTest accepts only letters, digits and underscores here, and names must be unique:
// "Ships/Ship1.bmp" with Missing becomes Ships_Ship1_bmp_Missing.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.File.Path;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name + "_" + info.param.Hurt.Name;
}

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Should a reader wait on a named pipe for a writer, this writer comes by and
// leaves at once, so the reader sees an empty file and the test fails instead
// of hanging.
class PipeWriter {
 public:
  explicit PipeWriter(fs::path pipe)
      : thread_([this, pipe = std::move(pipe)] {
          while (!done_) {
            // Without O_NONBLOCK the open would block until a reader came, and the loop could not
            // notice done_. With it, the open fails at once while nobody reads.
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  // The flag must be set before thread_ is destroyed, because that destructor joins and the loop
  // ends only on the flag.
  ~PipeWriter() { done_ = true; }

 private:
  // Declared before thread_, so it is initialised before the thread first reads it and outlives
  // the thread.
  std::atomic<bool> done_ = false;
  std::jthread thread_;
};

// A private copy of the generated Data folder, and the game's set-up run on it.
class DataCopy {
 public:
  DataCopy() { fs::copy(SKIRMORA_GENERATED_DATA, dir_.Path() / "Data", fs::copy_options::recursive); }
  fs::path File(const std::string& relative) const { return dir_.Path() / "Data" / relative; }

  // START for four hot-seat ships on this copy, so that every file is read.
  Game& Launch() {
    run_ = std::make_unique<HeadlessGame>(HeadlessPlatform::Options{
        .LoadPictureFiles = true, .CheckSoundFiles = true, .ProgramFolder = dir_.Path().string()});
    run_->Launch({.ShipCount = 4});
    return run_->State;
  }

 private:
  // Declared before run_, so the game is destroyed before the folder it was launched on.
  TempDir dir_;
  std::unique_ptr<HeadlessGame> run_;
};

class DamagedDataFile : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedDataFile, StopsTheSetUpNamingTheFileAndTheProblem) {
  const Case& c = GetParam();
  DataCopy data;
  const fs::path file = data.File(c.File.Path);
  // Catches a path in kFiles that the generated folder lacks; otherwise Missing could pass without
  // having damaged anything.
  ASSERT_TRUE(fs::is_regular_file(file)) << "the generated Data has no " << c.File.Path;
  // Lives outside the branches so that the writer keeps running during the launch below.
  std::optional<PipeWriter> writer;
  if (c.Hurt.Replace != nullptr) {
    c.Hurt.Replace(file, c.File.Type);
    if (c.Hurt.Replace == Pipe) writer.emplace(file);
  } else if (c.Hurt.Apply == Remove) {
    fs::remove(file);
  } else {
    Bytes bytes = ReadAll(file);
    auto apply = c.Hurt.Apply;
    // Only WrongMagic arrives here with a null Apply.
    if (apply == nullptr) apply = c.File.Type == kBitmap ? BitmapMagic : c.File.Type == kWave ? WaveMagic : MidiMagic;
    apply(bytes);
    testing::WriteFile(file, bytes);
  }

  try {
    data.Launch();
    FAIL() << "the set-up accepted " << c.File.Path << " damaged by " << c.Hurt.Name;
  } catch (const PlatformError& e) {
    const std::string message = e.what();
    const std::string prefix = file.string() + ": ";
    // Searching backwards from position 0 can match only there, so this tests for a prefix.
    ASSERT_EQ(message.rfind(prefix, 0), 0u) << "the message does not start with the file's path: " << message;
    // The path is cut off first, so that words in the folder's or file's name cannot satisfy the
    // pattern.
    EXPECT_TRUE(std::regex_search(message.substr(prefix.size()),
                                  std::regex(c.Hurt.Problem, std::regex::icase | std::regex::ECMAScript)))
        << "the message does not say \"" << c.Hurt.Problem << "\": " << message;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFileEveryDamage, DamagedDataFile, ::testing::ValuesIn(AllCases()), CaseName);

// A picture of another size than the one asked for is scaled to it, up or
// down, and the game starts.
TEST(ResizedPicture, IsScaledToTheRequestedSize) {
  DataCopy data;
  // Left half red, right half blue, at twice and at half the requested size.
  auto halves = [](int32_t w, int32_t h) {
    testing::BmpSpec s;
    s.Width = w;
    s.Height = h;
    for (int32_t y = 0; y < h; ++y) {
      // At w = 64, columns 0 to 31 are red and 32 to 63 blue.
      for (int32_t x = 0; x < w; ++x) s.Pixels.push_back(x < w / 2 ? 0xFF0000u : 0x0000FFu);
    }
    return testing::MakeBmp(s);
  };
  testing::WriteFile(data.File("Ships/Ship1.bmp"), halves(64, 64));
  testing::WriteFile(data.File("Background.bmp"), halves(32, 32));
  // Shrinks in width and grows in height at once, from 4800 by 60 to 2400 by 120.
  testing::WriteFile(data.File("Exp.bmp"), halves(4800, 60));

  // A pointer, because the assignment happens inside the macro and a reference could not be bound
  // there.
  Game* launched = nullptr;
  ASSERT_NO_THROW(launched = &data.Launch());
  const Game& game = *launched;
  struct Expect {
    const Surface* S;
    int32_t W, H;
  };
  for (const Expect& e : {Expect{game.ShipSprite[1].get(), 32, 32}, Expect{game.TileSurf.get(), 128, 128},
                          Expect{game.ExpSurf.get(), 2400, 120}}) {
    ASSERT_NE(e.S, nullptr);
    EXPECT_EQ(e.S->Width(), e.W);
    EXPECT_EQ(e.S->Height(), e.H);
    // The mask drops the top byte, leaving the colour alone to be compared.
    EXPECT_EQ(e.S->Pixels()[0] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(e.S->Pixels()[e.W - 1] & 0xFFFFFFu, 0x0000FFu);
    // The two pixels either side of the middle of the bottom row show that the edge stays sharp
    // and in place: for 32 by 32, index 31 * 32 + 15 = 1007 is red and 1008 is blue.
    EXPECT_EQ(e.S->Pixels()[static_cast<size_t>(e.H - 1) * e.W + e.W / 2 - 1] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(e.S->Pixels()[static_cast<size_t>(e.H - 1) * e.W + e.W / 2] & 0xFFFFFFu, 0x0000FFu);
  }
}

}  // namespace
}  // namespace skirmora
