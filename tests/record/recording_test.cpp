// Recordings' files: what Write makes reads back as the same recording and
// the same bytes, laid out byte for byte as the layout below states it; and
// whatever is wrong with a file (cut anywhere, any bit flipped, another
// version, fields out of range, too big) is refused with one line saying
// what and where.
#include "record/recording.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace skirmora::record {

// GoogleTest finds this by argument-dependent lookup, so it must be in Recording's own namespace
// and not in the unnamed one below. A failed comparison then prints one short line in place of a
// dump of the object.
void PrintTo(const Recording& r, std::ostream* out) {
  *out << r.Head.ShipCount << " ships, " << r.Frames.size() << " frames, " << r.Hashes.size() << " hashes, "
       << (r.End == Ending::Escape ? "Escape" : "last frame");
}

namespace {

// --- The layout, stated apart from the code that writes it ----------------

class Bytes {
 public:
  // The comma operator appends first and then yields *this, which lets calls be chained in the
  // order of the file's fields.
  Bytes& U8(uint8_t v) { return b.push_back(v), *this; }
  // Low byte first: 0x1234 is written as 34 12. U32 and U64 are built from halves in the same
  // order, so the layout does not depend on the machine's own byte order.
  Bytes& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
  Bytes& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
  Bytes& U64(uint64_t v) { return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32)); }
  // Writes the characters alone, with neither a length nor a terminator; where the layout has a
  // length, the caller writes it.
  Bytes& Text(std::string_view s) { return b.insert(b.end(), s.begin(), s.end()), *this; }
  // The CRC of everything from `from`, spoilt when asked.
  Bytes& Crc(size_t from, bool spoil) {
    // The sum is taken before its own four bytes are appended, so it never covers itself. Flipping
    // its lowest bit is enough to make it wrong for certain.
    return U32(Crc32(std::span<const uint8_t>(b).subspan(from)) ^ (spoil ? 1u : 0u));
  }
  std::vector<uint8_t> b;
};

// The defaults make a header that is accepted. Fields are plain integers, not the recording's own
// types, so that a test can also put in values no valid recording has, such as five ships or kind
// 4.
struct RawHeader {
  std::string Magic = "SKIRMREC";
  uint16_t Format = kFormatVersion;
  std::optional<uint32_t> Length;  // the fields' own if not given
  uint64_t Rules = 0x0123456789ABCDEFull;
  int64_t Date = 1767225600;
  uint8_t Kind = 1;
  uint8_t Ships = 3;
  uint8_t Help = 1;
  // Multiplying by 7 gives every binding a different byte, even where the value wraps past 255, so
  // two bindings swapped or shifted would show.
  std::array<uint8_t, kShips* kControls> Bindings = [] {
    std::array<uint8_t, kShips * kControls> b{};
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
  }();
  // Held as bits so that a test can place an exact pattern, such as a NaN.
  std::vector<uint64_t> Random = {std::bit_cast<uint64_t>(0.25), std::bit_cast<uint64_t>(0.5)};
  // Given only to make the count byte disagree with the values that follow it.
  std::optional<uint8_t> RandomCount;
  uint32_t Seed = 0;
  std::string Version = "2.0.0";
  std::vector<uint8_t> Extra;  // more within the length, after the fields
  bool BadCrc = false;
};

// One mask held for Length frames in a row. A byte is enough for the length, since a block has at
// most 75 frames.
struct Run {
  uint16_t Mask;
  uint8_t Length;
};

struct RawBlock {
  uint8_t Tag = 'B';
  uint32_t First = 1;
  uint16_t Count = 75;
  // One list of runs for each ship. The block does not store how many ships there are, so in a
  // good file this must match the header's count, and each list must add up to Count.
  std::vector<std::vector<Run>> Ships = {};
  uint64_t Hash = 0;
  bool BadCrc = false;
};

struct RawEnd {
  uint32_t Frames = 0;
  uint8_t How = 0;
  bool BadCrc = false;
};

struct RawFile {
  RawHeader Head;
  std::vector<RawBlock> Blocks;
  RawEnd End;
  std::vector<uint8_t> Tail;  // after the end
};

// Writes magic, format, length, fields and CRC. The length counts the fields alone: with the
// defaults 86 bytes, made of 19 up to the help byte, 40 bindings, 1 count, 16 of random values, 4
// of seed and 6 of version.
void Put(Bytes& out, const RawHeader& h) {
  out.Text(h.Magic).U16(h.Format);
  const size_t lengthAt = out.b.size();
  // Holds the place of the length, which is known only once the fields are written and is then
  // patched in below.
  out.U32(0);
  const size_t start = out.b.size();
  out.U64(h.Rules).U64(static_cast<uint64_t>(h.Date)).U8(h.Kind).U8(h.Ships).U8(h.Help);
  for (const uint8_t code : h.Bindings) out.U8(code);
  out.U8(h.RandomCount.value_or(static_cast<uint8_t>(h.Random.size())));
  for (const uint64_t v : h.Random) out.U64(v);
  out.U32(h.Seed).U8(static_cast<uint8_t>(h.Version.size())).Text(h.Version);
  out.b.insert(out.b.end(), h.Extra.begin(), h.Extra.end());
  const uint32_t length = h.Length.value_or(static_cast<uint32_t>(out.b.size() - start));
  for (size_t i = 0; i < 4; ++i) out.b[lengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
  // Runs from byte 0, so it covers the magic, the format and the length as well. It must come
  // after the patching, or it would be the sum of a zero length.
  out.Crc(0, h.BadCrc);
}

// Each run takes three bytes, two of mask and one of length, after a byte that counts the ship's
// runs. The CRC starts at the block's tag, so each block is checked by itself.
void Put(Bytes& out, const RawBlock& k) {
  const size_t start = out.b.size();
  out.U8(k.Tag).U32(k.First).U16(k.Count);
  for (const auto& runs : k.Ships) {
    out.U8(static_cast<uint8_t>(runs.size()));
    for (const Run& r : runs) out.U16(r.Mask).U8(r.Length);
  }
  out.U64(k.Hash).Crc(start, k.BadCrc);
}

// Ten bytes in all: 1 of tag, 4 of frame count, 1 for how the game ended and 4 of CRC.
void Put(Bytes& out, const RawEnd& e) {
  const size_t start = out.b.size();
  out.U8('E').U32(e.Frames).U8(e.How).Crc(start, e.BadCrc);
}

std::vector<uint8_t> Make(const RawFile& f) {
  Bytes out;
  Put(out, f.Head);
  for (const RawBlock& k : f.Blocks) Put(out, k);
  Put(out, f.End);
  out.b.insert(out.b.end(), f.Tail.begin(), f.Tail.end());
  return out.b;
}

// Where each part of the file begins: the blocks', then the end's.
std::vector<size_t> Offsets(const RawFile& f) {
  Bytes out;
  Put(out, f.Head);
  std::vector<size_t> at;
  // The offset is noted before the block is written. For Small() the results are 104, 144 and 178:
  // a header of 104 bytes with its frame and CRC, then blocks of 40 and 34 bytes.
  for (const RawBlock& k : f.Blocks) at.push_back(out.b.size()), Put(out, k);
  at.push_back(out.b.size());
  return at;
}

// A small game of three ships and 80 frames: a full block and a short one,
// runs of one and of many frames, a ship that holds nothing.
RawFile Small() {
  RawFile f;
  // Each ship's runs fill the block exactly, as in 10 + 64 + 1 = 75 for ship 3, and the second
  // block begins at frame 76, right after the first.
  f.Blocks = {
      {.First = 1,
       .Count = 75,
       .Ships = {{{0x009, 30}, {0x001, 45}}, {{0x000, 75}}, {{0x060, 10}, {0x000, 64}, {0x3FF, 1}}},
       .Hash = 0xA5A5A5A5DEADBEEFull},
      {.First = 76, .Count = 5, .Ships = {{{0x001, 5}}, {{0x008, 2}, {0x000, 3}}, {{0x000, 5}}}, .Hash = 42},
  };
  f.End = {.Frames = 80};
  return f;
}

// The same game ended by Escape in its last frame, on ship 1.
RawFile SmallEscaped() {
  RawFile f = Small();
  // The Escape bit makes the last frame's mask a different one, so the run of 5 becomes runs of 4
  // and 1.
  f.Blocks[1].Ships[0] = {{0x001, 4}, {0x001 | kEscapeBit, 1}};
  f.End.How = 1;
  return f;
}

// Builds the recording a raw file stands for without going through Read, so that the two can be
// compared. It checks nothing: the runs must not exceed their block's Count, or the writes below
// would go past the end of Frames.
Recording RecordingOf(const RawFile& f) {
  Recording r;
  r.Head.Rules = f.Head.Rules;
  r.Head.Date = f.Head.Date;
  r.Head.What = static_cast<Kind>(f.Head.Kind);
  r.Head.ShipCount = f.Head.Ships;
  r.Head.HelpKeys = f.Head.Help == 1;
  for (size_t i = 0; i < f.Head.Bindings.size(); ++i)
    r.Head.Bindings[i / kControls][i % kControls] = f.Head.Bindings[i];
  for (const uint64_t v : f.Head.Random) r.Head.Random.push_back(std::bit_cast<double>(v));
  r.Head.SeedBits = f.Head.Seed;
  r.Head.GameVersion = f.Head.Version;
  for (const RawBlock& k : f.Blocks) {
    const size_t from = r.Frames.size();
    // New frames start at zero, so ships beyond those in the game hold nothing.
    r.Frames.resize(from + k.Count);
    for (size_t s = 0; s < k.Ships.size(); ++s) {
      // Each ship starts again at the block's first frame; for the block of frame 76 that is index
      // 75.
      size_t at = from;
      for (const Run& run : k.Ships[s]) {
        for (uint8_t n = 0; n < run.Length; ++n) r.Frames[at++][s] = run.Mask;
      }
    }
    r.Hashes.push_back(k.Hash);
  }
  r.End = static_cast<Ending>(f.End.How);
  return r;
}

// --- Games to write ---------------------------------------------------------

struct Game {
  int Ships = 2;
  uint32_t Frames = 0;
  Ending End = Ending::LastFrame;
  std::vector<double> Random = {};
  uint32_t Seed = 0;
  uint32_t Hold = 6;  // frames a ship keeps its controls, on average; 1 changes them every frame
};

// The same recipe gives the same recording each time, as the generator below starts from a fixed
// value.
Recording Played(const Game& g) {
  Recording r;
  r.Head.GameVersion = "2.0.0";
  r.Head.Rules = 0xFEEDFACECAFEBEEFull;
  r.Head.Date = -86400;  // before 1970 is still a date
  r.Head.What = Kind::Watcher;
  r.Head.ShipCount = static_cast<uint8_t>(g.Ships);
  r.Head.HelpKeys = true;
  for (int s = 0; s < kShips; ++s) {
    // Ships are 13 apart and have ten controls each, so no two bindings are the same, and the
    // lowest is 255 - 39 - 9 = 207.
    for (int c = 0; c < kControls; ++c) r.Head.Bindings[s][c] = static_cast<uint8_t>(255 - 13 * s - c);
  }
  // A binding of 0 must come through as well.
  r.Head.Bindings[1][9] = 0;
  r.Head.Random = g.Random;
  r.Head.SeedBits = g.Seed;
  uint64_t x = 0x9E3779B97F4A7C15ull;
  // Lives outside the loop, so a ship keeps its mask until it is changed; this is what makes runs
  // longer than one frame.
  Controls held{};
  for (uint32_t f = 1; f <= g.Frames; ++f) {
    for (int s = 0; s < g.Ships; ++s) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      // Alternating two masks makes neighbouring frames differ for certain, where masks drawn at
      // random could repeat and join into one run.
      if (g.Hold == 1) {
        held[s] = static_cast<uint16_t>((f + s) % 2 == 0 ? 0x155 : 0x2AA);
      } else if ((x >> 33) % g.Hold == 0) {
        // Only bits below Escape are kept, so Escape cannot turn up in the middle of a game. The
        // higher bits of x are used, as the low ones of such a generator repeat quickly.
        held[s] = static_cast<uint16_t>((x >> 40) & (kEscapeBit - 1));
      }
    }
    r.Frames.push_back(held);
  }
  // Needs at least one frame, since back() of an empty vector is undefined.
  if (g.End == Ending::Escape) r.Frames.back()[0] |= kEscapeBit;
  r.End = g.End;
  // One hash for each block begun: 75 frames give one, 76 give two and none give none.
  for (uint32_t k = 0; k * kBlockFrames < g.Frames; ++k) r.Hashes.push_back(0x100000001B3ull * (k + 7));
  return r;
}

// Compares what == would miss, as 0.0 equals -0.0 although their bits differ.
std::vector<uint64_t> Bits(const std::vector<double>& values) {
  std::vector<uint64_t> bits;
  for (const double v : values) bits.push_back(std::bit_cast<uint64_t>(v));
  return bits;
}

// The frame counts lie on and around the 75 of a block. The last game has 32 random values, the
// most a header takes, among them -0.0, the smallest positive double and the largest one below 1.
const Game kGames[] = {
    {.Ships = 2, .Frames = 0},
    {.Ships = 2, .Frames = 1, .Random = {0.5}},
    {.Ships = 3, .Frames = 74, .Seed = std::bit_cast<uint32_t>(1234.5f)},
    {.Ships = 3, .Frames = 75, .Random = {0.1, 0.9}},
    {.Ships = 4, .Frames = 76, .Random = {0.3}},
    {.Ships = 4, .Frames = 600, .Seed = std::bit_cast<uint32_t>(-0.0f)},
    // Every mask a run of its own: the most runs a block holds.
    {.Ships = 4, .Frames = 151, .Random = {0.7}, .Hold = 1},
    {.Ships = 4, .Frames = 300, .Random = {0.2}, .Hold = 1000},
    {.Ships = 2, .Frames = 1, .End = Ending::Escape, .Random = {0.5}},
    {.Ships = 3, .Frames = 76, .End = Ending::Escape, .Seed = 0x3F800000},
    {.Ships = 4, .Frames = 150, .End = Ending::Escape, .Random = {0.25}},
    {.Ships = 2, .Frames = 20, .Random = {0.0,         -0.0, std::numeric_limits<double>::denorm_min(),
                                          1 - 0x1p-53, 0.1,  0.2,
                                          0.3,         0.4,  0.5,
                                          0.6,         0.7,  0.8,
                                          0.9,         0.11, 0.12,
                                          0.13,        0.14, 0.15,
                                          0.16,        0.17, 0.18,
                                          0.19,        0.21, 0.22,
                                          0.23,        0.24, 0.26,
                                          0.27,        0.28, 0.29,
                                          0.31,        0.32}},
};

TEST(Recording, WrittenReadsBackAsTheSameRecordingAndBytes) {
  for (const Game& g : kGames) {
    SCOPED_TRACE(std::to_string(g.Ships) + " ships, " + std::to_string(g.Frames) + " frames");
    const Recording r = Played(g);
    // Checked first, so that a header no file may hold is reported as such and not as a failure to
    // read.
    ASSERT_EQ(HeaderProblem(r.Head), "");
    const std::vector<uint8_t> bytes = Write(r);
    Recording back;
    std::string error;
    ASSERT_TRUE(Read(bytes, back, error)) << error;
    EXPECT_EQ(back, r);
    EXPECT_EQ(Bits(back.Head.Random), Bits(r.Head.Random));
    EXPECT_EQ(Write(back), bytes);
  }
}

// A game recorded as it is played, block by block, makes the same file as
// Write makes of the whole: whether or not the last block was sealed full.
TEST(Recording, WriterAsAGameGoesMakesWhatWriteMakes) {
  for (const uint32_t frames : {0u, 1u, 74u, 75u, 76u, 150u, 151u}) {
    for (const Ending end : {Ending::LastFrame, Ending::Escape}) {
      // Escape is marked in the last frame, and a game of no frames has none.
      if (frames == 0 && end == Ending::Escape) continue;
      SCOPED_TRACE(std::to_string(frames) + " frames");
      const Recording r = Played({.Ships = 4, .Frames = frames, .End = end, .Random = {0.5}});
      Writer w(r.Head);
      std::vector<uint8_t> out(w.HeaderBytes().begin(), w.HeaderBytes().end());
      for (size_t f = 0; f < r.Frames.size(); ++f) {
        // Add returns true when the frame fills its block, which must then be sealed with its own
        // hash before the next frame is added. Frame index 74 fills the first block, and 74 / 75
        // picks hash 0.
        if (w.Add(r.Frames[f])) {
          const auto block = w.Seal(r.Hashes[f / kBlockFrames]);
          out.insert(out.end(), block.begin(), block.end());
        }
      }
      EXPECT_EQ(w.Frames(), frames);
      // Finish writes what is not yet sealed, and then the end. With 76 frames that is a block of
      // one frame with the second hash; with 75 the block has already gone out through Seal and
      // must not appear twice.
      const auto last = w.Finish(r.Hashes.empty() ? 0 : r.Hashes.back(), end);
      out.insert(out.end(), last.begin(), last.end());
      EXPECT_EQ(out, Write(r));
    }
  }
}

// Reading back what was written cannot notice a change made to Write and Read alike. Comparing
// with bytes laid out by hand does, so a failure here means that the format has changed.
TEST(Recording, LayoutIsAsStated) {
  for (const RawFile& f : {Small(), SmallEscaped()}) {
    EXPECT_EQ(Write(RecordingOf(f)), Make(f));
  }
}

// --- Bad files --------------------------------------------------------------

void ExpectOneLine(const std::string& error) {
  // Anything below 0x20 would include a line break. The cast keeps bytes from 0x80 up from
  // counting as negative where char is signed.
  EXPECT_FALSE(error.empty());
  for (const char c : error) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << error;
}

// Gives a word in place of an error when the file is read, so that tests can compare the result
// either way.
std::string Refusal(const std::vector<uint8_t>& bytes) {
  Recording r;
  std::string error;
  if (Read(bytes, r, error)) return "accepted";
  ExpectOneLine(error);
  return error;
}

TEST(Recording, CutAnywhereIsRefusedAsTruncatedThere) {
  for (const RawFile& f : {Small(), SmallEscaped()}) {
    const std::vector<uint8_t> whole = Make(f);
    EXPECT_EQ(Refusal({}), "not a recording: the file is empty");
    // Starts at 1 because an empty file has a message of its own. A cut right between two parts,
    // as at byte 144 of Small(), is also truncated, since the end is still to come.
    for (size_t n = 1; n < whole.size(); ++n) {
      const std::string error = Refusal({whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n)});
      EXPECT_TRUE(error.starts_with("truncated at byte " + std::to_string(n))) << n << ": " << error;
    }
  }
}

TEST(Recording, AnyFlippedBitIsRefused) {
  for (const RawFile& f : {Small(), SmallEscaped()}) {
    const std::vector<uint8_t> whole = Make(f);
    for (size_t bit = 0; bit < whole.size() * 8; ++bit) {
      std::vector<uint8_t> flipped = whole;
      flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      // Only the refusal is checked, as the message depends on which field the bit falls in.
      EXPECT_NE(Refusal(flipped), "accepted") << "bit " << bit % 8 << " of byte " << bit / 8;
    }
  }
}

TEST(Recording, RefusesWhatIsWrongSayingWhatAndWhere) {
  // Offsets of the unchanged file. They hold in the cases below because no case that uses one
  // changes the size of anything before it.
  const std::vector<size_t> at = Offsets(Small());
  // Make works out lengths and CRCs after the change, so the file passes those checks and is
  // refused for the changed field itself, unless the case spoils a check on purpose.
  const auto with = [](auto change) {
    RawFile f = Small();
    change(f);
    return Make(f);
  };
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::string Says;
  } cases[] = {
      {"another file",
       {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "not a recording: it does not begin with SKIRMREC"},
      {"a later format", with([](RawFile& f) {
         // The extra bytes show that the version is judged before the fields, which another format
         // may lay out differently.
         f.Head.Format = 2, f.Head.Extra = {1, 2, 3};
       }),
       "made by a game that writes recordings of version 2; this one reads version 1"},
      {"an earlier format", with([](RawFile& f) { f.Head.Format = 0; }),
       "made by a game that writes recordings of version 0; this one reads version 1"},
      {"a header longer than any", with([](RawFile& f) { f.Head.Length = 100000; }),
       "damaged: its header says it is 100000 bytes long, more than the 385 of any header"},
      {"a header that fails its check", with([](RawFile& f) { f.Head.BadCrc = true; }),
       "damaged: its header fails its check"},
      {"a header with a byte too many", with([](RawFile& f) { f.Head.Extra = {0}; }),
       "damaged: its fields do not fill its header of 87 bytes"},
      {"a header whose random values run past it", with([](RawFile& f) { f.Head.RandomCount = 9; }),
       "damaged: its fields do not fill its header of 86 bytes"},
      {"one ship", with([](RawFile& f) { f.Head.Ships = 1; }), "damaged: its header holds 1 ships, not 2 to 4"},
      {"five ships", with([](RawFile& f) { f.Head.Ships = 5; }), "damaged: its header holds 5 ships, not 2 to 4"},
      {"a kind of game", with([](RawFile& f) { f.Head.Kind = 4; }),
       "damaged: its header holds kind of game 4, not 0 to 3"},
      {"help keys neither off nor on", with([](RawFile& f) { f.Head.Help = 2; }),
       "damaged: its header says help keys 2, neither off (0) nor on (1)"},
      {"too many random values", with([](RawFile& f) { f.Head.Random.assign(33, 0); }),
       "damaged: its header holds 33 random values, more than 32"},
      {"a random value of 1", with([](RawFile& f) { f.Head.Random[1] = std::bit_cast<uint64_t>(1.0); }),
       "damaged: its header holds random value 2, 1, not in [0, 1)"},
      {"a random NaN",
       with([](RawFile& f) { f.Head.Random[0] = std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN()); }),
       "damaged: its header holds random value 1, nan, not in [0, 1)"},
      {"a negative random value", with([](RawFile& f) { f.Head.Random[0] = std::bit_cast<uint64_t>(-0.5); }),
       "damaged: its header holds random value 1, -0.5, not in [0, 1)"},
      {"random values and a seed", with([](RawFile& f) { f.Head.Seed = 0x3F800000; }),
       "damaged: its header holds random values and a seed both"},
      {"an infinite seed", with([](RawFile& f) { f.Head.Random.clear(), f.Head.Seed = 0x7F800000; }),
       "damaged: its header holds the seed of bits 0x7F800000, not a finite float"},
      {"a long game version", with([](RawFile& f) { f.Head.Version.assign(65, '9'); }),
       "damaged: its header holds a game version of 65 bytes, more than 64"},
      {"a game version of two lines", with([](RawFile& f) { f.Head.Version = "2.0\n1"; }),
       "damaged: its header holds a game version with a byte that is not printable"},
      {"a block that fails its check", with([](RawFile& f) { f.Blocks[1].BadCrc = true; }),
       "damaged: the block at byte " + std::to_string(at[1]) + " (frame 76 on) fails its check"},
      {"a block out of place", with([](RawFile& f) { f.Blocks[1].First = 75; }),
       "damaged: the block at byte " + std::to_string(at[1]) + " begins at frame 75, not 76"},
      {"a block of no frames", with([](RawFile& f) { f.Blocks[1].Count = 0; }),
       "damaged: the block at byte " + std::to_string(at[1]) + " holds 0 frames, not 1 to 75"},
      {"a block of 76 frames", with([](RawFile& f) { f.Blocks[0].Count = 76; }),
       "damaged: the block at byte " + std::to_string(at[0]) + " holds 76 frames, not 1 to 75"},
      {"a mask of twelve bits", with([](RawFile& f) { f.Blocks[0].Ships[2][0].Mask = 0x800; }),
       "damaged: ship 3's controls in frames 1 to 75 hold mask 0x0800, wider than 11 bits"},
      {"a run of no frames", with([](RawFile& f) {
         // The other runs still add up to 5 frames, so the empty run is the only thing wrong.
         f.Blocks[1].Ships[1].insert(f.Blocks[1].Ships[1].begin(), {4, 0});
       }),
       "damaged: ship 2's controls in frames 76 to 80 hold a run of no frames"},
      {"a run split in two", with([](RawFile& f) {
         // 70 + 5 fills the block, but one run of 75 says the same. Allowing both would let one
         // recording have two different files.
         f.Blocks[0].Ships[1] = {{0, 70}, {0, 5}};
       }),
       "damaged: ship 2's controls in frames 1 to 75 hold two runs of one mask in a row"},
      {"runs past the block", with([](RawFile& f) { f.Blocks[1].Ships[0][0].Length = 6; }),
       "damaged: ship 1's controls in frames 76 to 80 run past the block"},
      {"runs short of the block", with([](RawFile& f) { f.Blocks[1].Ships[2][0].Length = 4; }),
       "damaged: ship 3's controls in frames 76 to 80 fill 4 of the block's 5 frames"},
      {"a short block before another", with([](RawFile& f) {
         // The copy follows on as frames 81 to 85 and the end counts 85, so all that is wrong is
         // the block of 5 frames before it.
         RawBlock more = f.Blocks[1];
         more.First = 81;
         f.Blocks.push_back(more);
         f.End.Frames = 85;
       }),
       "damaged: a block at byte " + std::to_string(at[2]) + " follows a short one, which only the last may be"},
      {"neither block nor end", with([](RawFile& f) { f.Blocks[1].Tag = 'X'; }),
       "damaged: neither a block nor the end at byte " + std::to_string(at[1]) + ", after frame 75"},
      {"an end that fails its check", with([](RawFile& f) { f.End.BadCrc = true; }),
       "damaged: its end at byte " + std::to_string(at[2]) + " fails its check"},
      {"an end that miscounts", with([](RawFile& f) { f.End.Frames = 81; }),
       "damaged: its end says 81 frames, its blocks hold 80"},
      {"an end of no known kind", with([](RawFile& f) { f.End.How = 2; }),
       "damaged: its end says the game ended in way 2, neither at its last frame (0) nor by Escape (1)"},
      {"bytes after the end", with([](RawFile& f) { f.Tail = {0}; }),
       "damaged: bytes after its end, from byte " + std::to_string(at[2] + 10)},
      {"Escape before the last frame", with([](RawFile& f) {
         f.Blocks[1].Ships[2] = {{kEscapeBit, 1}, {0, 4}};
       }),
       "damaged: Escape at frame 76, before its last frame 80"},
      {"an end by Escape without one", with([](RawFile& f) { f.End.How = 1; }),
       "damaged: its end says Escape, yet its last frame has none"},
      {"an Escape the end denies", with([](RawFile& f) { f = SmallEscaped(), f.End.How = 0; }),
       "damaged: Escape at its last frame, yet its end says the frames ran out"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal(c.Bytes), c.Says) << c.Name;
  }
}

TEST(Recording, RefusesMoreThanTheLongestRecording) {
  // The bytes do not begin with the magic either, so this message shows that the size is checked
  // first.
  EXPECT_EQ(Refusal(std::vector<uint8_t>(kMostBytes + 1, 'S')),
            "oversized: 67108865 bytes, more than the 67108864 of the longest recording");

  // Ten hours of frames are read; one frame more is not.
  Recording r = Played({.Ships = 2, .Frames = 0, .Random = {0.5}});
  // Unchanging masks keep the file small: 27 bytes a block, and 2700000 / 75 = 36000 blocks, or
  // 972000 bytes. The frame limit is thus met well before the byte limit.
  r.Frames.assign(kMostFrames, Controls{1, 2, 0, 0});
  r.Hashes.assign(kMostFrames / kBlockFrames, 9);
  Recording back;
  std::string error;
  EXPECT_TRUE(Read(Write(r), back, error)) << error;
  r.Frames.push_back({});
  // The extra frame begins a block of its own, which needs a hash.
  r.Hashes.push_back(9);
  const std::string says = Refusal(Write(r));
  EXPECT_TRUE(says.ends_with(" runs to frame 2700001, past the 2700000 of the longest recording")) << says;
}

TEST(Recording, RefusedLeavesTheRecordingAsItWas) {
  const Recording before = RecordingOf(Small());
  Recording r = before;
  std::string error;
  // This file differs from Small() and lacks only its last byte, so its header and blocks are
  // whole and the failure comes at the very end. A Read that filled r as it went would have
  // changed it by then.
  std::vector<uint8_t> bytes = Make(SmallEscaped());
  bytes.pop_back();
  EXPECT_FALSE(Read(bytes, r, error));
  EXPECT_EQ(r, before);
}

TEST(Recording, HeaderProblemKeepsWhatNoFileHolds) {
  const struct {
    const char* Name;
    // Plain function pointers will do, as the lambdas capture nothing.
    void (*Change)(Header&);
    std::string Says;
  } cases[] = {
      {"a good header", [](Header&) {}, ""},
      {"a kind no file names", [](Header& h) { h.What = static_cast<Kind>(7); }, "kind of game 7, not 0 to 3"},
      {"too many random values", [](Header& h) { h.Random.assign(256, 0.5); }, "256 random values, more than 32"},
      {"a NaN seed", [](Header& h) { h.SeedBits = 0x7FC00000; }, "the seed of bits 0x7FC00000, not a finite float"},
  };
  for (const auto& c : cases) {
    // A fresh header for each case, so no change carries over to the next. It has neither random
    // values nor a seed, which is allowed.
    Header h = Played({.Ships = 3}).Head;
    c.Change(h);
    EXPECT_EQ(HeaderProblem(h), c.Says) << c.Name;
  }
}

TEST(Recording, LooksLikeRecordingByItsMagicAlone) {
  const std::vector<uint8_t> whole = Make(Small());
  EXPECT_TRUE(LooksLikeRecording(whole));
  // Eight bytes, the whole magic, are enough; seven are not.
  EXPECT_TRUE(LooksLikeRecording({whole.begin(), whole.begin() + 8}));
  EXPECT_FALSE(LooksLikeRecording({whole.begin(), whole.begin() + 7}));
  const std::string scenario = "ships 2\nframes 10\n";
  EXPECT_FALSE(LooksLikeRecording({reinterpret_cast<const uint8_t*>(scenario.data()), scenario.size()}));
}

}  // namespace
}  // namespace skirmora::record
