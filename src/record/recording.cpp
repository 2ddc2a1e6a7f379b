/*
 * Turns a game recording into bytes and back: a header, then blocks of run-length-coded control
 * masks each carrying one hash, then an end record, with a CRC-32 closing the header, each block
 * and the end. On the writing side a Writer gathers frames with Add, and its caller must take each
 * full block with Seal before adding more, then call Finish once; Write drives that sequence for a
 * whole Recording. On the reading side Read goes through ReadAll, ReadHeader and ReadBlock, which
 * check length and checksum before using the fields and describe the first problem found as text.
 * HeaderProblem holds the limits on header values that both sides share.
 */
#include "record/recording.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <optional>

namespace skirmora::record {
namespace {

constexpr uint8_t kBlockTag = 'B';
constexpr uint8_t kEndTag = 'E';
// The magic, the format version and the length of what follows: what every
// version of the format begins with.
constexpr size_t kPreamble = kMagic.size() + 2 + 4;
// In order: rules, date, kind, ship count, help keys, key bindings, count of random values, the
// values, seed, version length, version text. It must follow HeaderOf field by field, since
// ReadHeader rejects any longer body.
constexpr size_t kLongestBody =
    8 + 8 + 1 + 1 + 1 + kShips * kControls + 1 + kMostRandomValues * 8 + 4 + 1 + kLongestVersion;
// Tag, frame count, way of ending, checksum: 10 bytes.
constexpr size_t kEndBytes = 1 + 4 + 1 + 4;
// All bits up to and including the Escape bit, so that bit must stay the highest of the control
// bits.
constexpr uint16_t kLargestMask = 2 * kEscapeBit - 1;

void Put8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
// Low byte first: 0x0102 goes out as 02 01. The comma sequences the two calls, and the wider
// writers build on this order.
void Put16(std::vector<uint8_t>& out, uint16_t v) { Put8(out, static_cast<uint8_t>(v)), Put8(out, v >> 8); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v)), Put16(out, static_cast<uint16_t>(v >> 16));
}
void Put64(std::vector<uint8_t>& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v)), Put32(out, static_cast<uint32_t>(v >> 32));
}

// Writes into a fixed buffer: a block is made without allocating.
class Fixed {
 public:
  explicit Fixed(std::span<uint8_t> out) : out_(out) {}
  // Nothing here checks for room: the buffer must hold all that is written to it.
  void U8(uint8_t v) { out_[n_++] = v; }
  void U16(uint16_t v) { U8(static_cast<uint8_t>(v)), U8(static_cast<uint8_t>(v >> 8)); }
  void U32(uint32_t v) { U16(static_cast<uint16_t>(v)), U16(static_cast<uint16_t>(v >> 16)); }
  void U64(uint64_t v) { U32(static_cast<uint32_t>(v)), U32(static_cast<uint32_t>(v >> 32)); }
  size_t Size() const { return n_; }
  // Covers what this writer has written so far, from the start of its own span, so it has to be
  // the last field.
  void Crc() { U32(Crc32(out_.first(n_))); }

 private:
  std::span<uint8_t> out_;
  size_t n_ = 0;
};

// Little-endian fields of bytes whose length is already checked.
class Cursor {
 public:
  Cursor(std::span<const uint8_t> in, size_t at) : in_(in), at_(at) {}
  uint8_t U8() { return in_[at_++]; }
  uint16_t U16() {
    // The low part is read in a statement of its own because the operands of | have no fixed order
    // of evaluation; two reads in one expression could swap the bytes.
    const uint16_t lo = U8();
    return static_cast<uint16_t>(lo | U8() << 8);
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | static_cast<uint32_t>(U16()) << 16;
  }
  uint64_t U64() {
    const uint64_t lo = U32();
    return lo | static_cast<uint64_t>(U32()) << 32;
  }
  size_t At() const { return at_; }
  size_t Left() const { return in_.size() - at_; }

 private:
  std::span<const uint8_t> in_;
  size_t at_;
};

uint32_t U32At(std::span<const uint8_t> in, size_t at) { return Cursor(in, at).U32(); }

// Pads with zeros to at least `digits` digits: 0x1A with 4 digits gives 0x001A. Longer values are
// not cut.
std::string Hex(uint64_t v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
}

std::string Byte(size_t at) { return "byte " + std::to_string(at); }

std::string Frames(uint32_t first, uint32_t last) {
  return "frames " + std::to_string(first) + " to " + std::to_string(last);
}

std::vector<uint8_t> HeaderOf(const Header& h) {
  std::vector<uint8_t> out(kMagic.begin(), kMagic.end());
  Put16(out, kFormatVersion);
  // Holds the place of the length, which is known only once the variable-length fields are
  // written.
  Put32(out, 0);  // the body's length, below
  const size_t start = out.size();
  Put64(out, h.Rules);
  Put64(out, static_cast<uint64_t>(h.Date));
  Put8(out, static_cast<uint8_t>(h.What));
  Put8(out, h.ShipCount);
  Put8(out, h.HelpKeys ? 1 : 0);
  for (const auto& ship : h.Bindings) {
    for (const uint8_t code : ship) Put8(out, code);
  }
  Put8(out, static_cast<uint8_t>(h.Random.size()));
  for (const double v : h.Random) Put64(out, std::bit_cast<uint64_t>(v));
  Put32(out, h.SeedBits);
  Put8(out, static_cast<uint8_t>(h.GameVersion.size()));
  out.insert(out.end(), h.GameVersion.begin(), h.GameVersion.end());
  // Taken before the checksum is appended, so the length counts the body alone; ReadHeader adds
  // the 4 bytes itself.
  const uint32_t length = static_cast<uint32_t>(out.size() - start);
  for (size_t i = 0; i < 4; ++i) out[kPreamble - 4 + i] = static_cast<uint8_t>(length >> (8 * i));
  // Covers everything from the magic on, the patched length included, so it must come after the
  // patch.
  Put32(out, Crc32(out));
  return out;
}

// The header from the start of `in`; `end` is where the blocks begin.
std::optional<std::string> ReadHeader(std::span<const uint8_t> in, Header& h, size_t& end) {
  if (in.empty()) return "not a recording: the file is empty";
  // Compares only as many bytes as there are: a file cut off inside a correct magic is reported as
  // truncated, not as something other than a recording.
  for (size_t i = 0; i < kMagic.size() && i < in.size(); ++i) {
    if (in[i] != static_cast<uint8_t>(kMagic[i])) {
      return "not a recording: it does not begin with " + std::string(kMagic);
    }
  }
  const auto truncated = [&in] { return "truncated at " + Byte(in.size()) + ", in its header"; };
  // The version first: another version's header may be laid out otherwise.
  if (in.size() < kMagic.size() + 2) return truncated();
  Cursor c(in, kMagic.size());
  const uint16_t version = c.U16();
  if (version != kFormatVersion) {
    return "made by a game that writes recordings of version " + std::to_string(version) + "; this one reads version " +
           std::to_string(kFormatVersion);
  }
  if (in.size() < kPreamble) return truncated();
  const uint32_t length = c.U32();
  // Bounded before it is used, so that a corrupted, huge length is called damage rather than a
  // truncated file.
  if (length > kLongestBody) {
    return "damaged: its header says it is " + std::to_string(length) + " bytes long, more than the " +
           std::to_string(kLongestBody) + " of any header";
  }
  end = kPreamble + length + 4;
  if (in.size() < end) return truncated();
  if (Crc32(in.first(end - 4)) != U32At(in, end - 4)) return "damaged: its header fails its check";

  // Fixed fields, then the random values and the version, each preceded by
  // its count; a count that runs past the length is a header that lies.
  constexpr size_t kFixed = 8 + 8 + 1 + 1 + 1 + kShips * kControls + 1;
  const auto unfilled = [length] {
    return "damaged: its fields do not fill its header of " + std::to_string(length) + " bytes";
  };
  // From here the fixed fields can be read without further checks, and Left() stays at 4 or more,
  // so the subtractions of 4 below cannot wrap.
  if (length < kFixed) return unfilled();
  c = Cursor(in.first(end), kPreamble);  // Left() now counts to the check's end
  h.Rules = c.U64();
  h.Date = static_cast<int64_t>(c.U64());
  const uint8_t kind = c.U8();
  // The value may still be out of range here; HeaderProblem rejects it at the end.
  h.What = static_cast<Kind>(kind);
  h.ShipCount = c.U8();
  const uint8_t help = c.U8();
  if (help > 1) return "damaged: its header says help keys " + std::to_string(help) + ", neither off (0) nor on (1)";
  h.HelpKeys = help == 1;
  for (auto& ship : h.Bindings) {
    for (uint8_t& code : ship) code = c.U8();
  }
  const size_t randoms = c.U8();
  if (randoms > kMostRandomValues) {
    return "damaged: its header holds " + std::to_string(randoms) + " random values, more than " +
           std::to_string(kMostRandomValues);
  }
  // The values, the 4-byte seed and the version's length byte must fit ahead of the checksum: 3
  // values need 3 * 8 + 4 + 1 = 29 bytes.
  if (c.Left() - 4 < randoms * 8 + 4 + 1) return unfilled();
  h.Random.resize(randoms);
  for (double& v : h.Random) v = std::bit_cast<double>(c.U64());
  h.SeedBits = c.U32();
  const size_t versionLength = c.U8();
  // Equality, not just enough room: the version text has to end exactly where the checksum begins.
  if (c.Left() - 4 != versionLength) return unfilled();
  h.GameVersion.clear();
  for (size_t i = 0; i < versionLength; ++i) h.GameVersion += static_cast<char>(c.U8());
  // Later reading relies on this: ReadBlock uses the ship count as the bound for indexing each
  // frame's controls.
  if (std::string problem = HeaderProblem(h); !problem.empty()) return "damaged: its header holds " + problem;
  return std::nullopt;
}

// One block from `at`, whose tag is read; frames from `first` on, appended.
std::optional<std::string> ReadBlock(std::span<const uint8_t> in, size_t at, uint32_t first, uint8_t ships,
                                     Recording& r, size_t& end) {
  const std::string where = "the block at " + Byte(at);
  // Its length first, from its counts of runs, so that the check comes
  // before anything in the block is believed.
  size_t n = at + 1 + 4 + 2;
  // Each ship takes one byte for its number of runs and 3 bytes a run. Two ships with 1 and 2 runs
  // make a block of 7 + 4 + 7 + 8 + 4 = 30 bytes. If a count lies past the end of the file the
  // loop stops, and adding the hash and checksum below makes the length test fail.
  for (uint8_t s = 0; s < ships && n < in.size(); ++s) n += 1 + 3 * size_t{in[n]};
  n += 8 + 4;
  if (n > in.size()) {
    return "truncated at " + Byte(in.size()) + ", in " + where + " (frame " + std::to_string(first) + " on)";
  }
  if (Crc32(in.subspan(at, n - at - 4)) != U32At(in, n - 4)) {
    return "damaged: " + where + " (frame " + std::to_string(first) + " on) fails its check";
  }
  end = n;

  Cursor c(in, at + 1);
  const uint32_t says = c.U32();
  const uint32_t count = c.U16();
  if (says != first) {
    return "damaged: " + where + " begins at frame " + std::to_string(says) + ", not " + std::to_string(first);
  }
  // Checked before the frames are resized, and before `last` is computed, which a count of 0 would
  // put below `first`.
  if (count < 1 || count > kBlockFrames) {
    return "damaged: " + where + " holds " + std::to_string(count) + " frames, not 1 to " +
           std::to_string(kBlockFrames);
  }
  const uint32_t last = first + count - 1;
  if (last > kMostFrames) {
    return "damaged: " + where + " runs to frame " + std::to_string(last) + ", past the " +
           std::to_string(kMostFrames) + " of the longest recording";
  }
  const size_t from = r.Frames.size();
  r.Frames.resize(from + count);
  for (uint8_t s = 0; s < ships; ++s) {
    const std::string whose = "damaged: ship " + std::to_string(s + 1) + "'s controls in " + Frames(first, last);
    const uint8_t runs = c.U8();
    uint32_t filled = 0;
    for (uint8_t k = 0; k < runs; ++k) {
      const uint16_t mask = c.U16();
      const uint8_t length = c.U8();
      if (mask > kLargestMask) return whose + " hold mask " + Hex(mask, 4) + ", wider than 11 bits";
      if (length == 0) return whose + " hold a run of no frames";
      // Each sequence of masks has one encoding only, the one Seal makes. With k > 0 at least one
      // frame is filled, as empty runs are refused, so the index stays in this block; a run may
      // repeat the last mask of the block before.
      if (k > 0 && r.Frames[from + filled - 1][s] == mask) return whose + " hold two runs of one mask in a row";
      if (filled + length > count) return whose + " run past the block";
      for (uint8_t f = 0; f < length; ++f) r.Frames[from + filled + f][s] = mask;
      filled += length;
    }
    // Too many frames are caught run by run above; this catches too few.
    if (filled != count) {
      return whose + " fill " + std::to_string(filled) + " of the block's " + std::to_string(count) + " frames";
    }
  }
  r.Hashes.push_back(c.U64());
  return std::nullopt;
}

// Reads the whole file into `r`, which may be left partly filled when a problem is returned.
std::optional<std::string> ReadAll(std::span<const uint8_t> in, Recording& r) {
  if (in.size() > kMostBytes) {
    return "oversized: " + std::to_string(in.size()) + " bytes, more than the " + std::to_string(kMostBytes) +
           " of the longest recording";
  }
  size_t at = 0;
  if (auto problem = ReadHeader(in, r.Head, at)) return problem;
  for (;;) {
    const uint32_t played = static_cast<uint32_t>(r.Frames.size());
    if (at == in.size()) {
      return "truncated at " + Byte(at) + ": no end after frame " + std::to_string(played);
    }
    if (in[at] == kEndTag) break;
    if (in[at] != kBlockTag) {
      return "damaged: neither a block nor the end at " + Byte(at) + ", after frame " + std::to_string(played);
    }
    // Blocks start at fixed multiples of kBlockFrames, so a short block is accepted only if the
    // end record follows it.
    if (played % kBlockFrames != 0) {
      return "damaged: a block at " + Byte(at) + " follows a short one, which only the last may be";
    }
    // `at` goes in by value as the block's start and by reference as its end, so success moves it
    // to the next tag.
    if (auto problem = ReadBlock(in, at, played + 1, r.Head.ShipCount, r, at)) return problem;
  }

  if (in.size() - at < kEndBytes) return "truncated at " + Byte(in.size()) + ", in its end at " + Byte(at);
  if (Crc32(in.subspan(at, kEndBytes - 4)) != U32At(in, at + kEndBytes - 4)) {
    return "damaged: its end at " + Byte(at) + " fails its check";
  }
  Cursor c(in, at + 1);
  const uint32_t frames = c.U32();
  const uint8_t ending = c.U8();
  // Finds whole blocks missing from the end of the sequence, which the blocks' own checksums
  // cannot show.
  if (frames != r.Frames.size()) {
    return "damaged: its end says " + std::to_string(frames) + " frames, its blocks hold " +
           std::to_string(r.Frames.size());
  }
  if (ending > 1) {
    return "damaged: its end says the game ended in way " + std::to_string(ending) +
           ", neither at its last frame (0) nor by Escape (1)";
  }
  if (at + kEndBytes != in.size()) {
    return "damaged: bytes after its end, from " + Byte(at + kEndBytes);
  }
  r.End = static_cast<Ending>(ending);
  // Escape ends the game where it is seen: in the last frame, and only there.
  for (size_t f = 0; f + 1 < r.Frames.size(); ++f) {
    if (HasEscape(r.Frames[f])) {
      return "damaged: Escape at frame " + std::to_string(f + 1) + ", before its last frame " +
             std::to_string(r.Frames.size());
    }
  }
  // The ending is stored twice, in the end record and in the last frame's controls, and the two
  // must agree. Without frames the only ending accepted is the one at the last frame.
  const bool escaped = !r.Frames.empty() && HasEscape(r.Frames.back());
  if (escaped != (r.End == Ending::Escape)) {
    return escaped ? "damaged: Escape at its last frame, yet its end says the frames ran out"
                   : "damaged: its end says Escape, yet its last frame has none";
  }
  return std::nullopt;
}

}  // namespace

// Returns an empty string for a usable header, otherwise a phrase that ReadHeader puts after "its
// header holds".
std::string HeaderProblem(const Header& h) {
  if (h.ShipCount < 2 || h.ShipCount > kShips) return std::to_string(h.ShipCount) + " ships, not 2 to 4";
  if (static_cast<uint8_t>(h.What) > static_cast<uint8_t>(Kind::Watcher)) {
    return "kind of game " + std::to_string(static_cast<uint8_t>(h.What)) + ", not 0 to 3";
  }
  if (h.Random.size() > kMostRandomValues) {
    return std::to_string(h.Random.size()) + " random values, more than " + std::to_string(kMostRandomValues);
  }
  for (size_t i = 0; i < h.Random.size(); ++i) {
    if (!(h.Random[i] >= 0 && h.Random[i] < 1)) {  // false for NaN too
      char value[32];
      // 17 significant digits are enough to tell any two doubles apart, so a value just below or
      // at 1 is shown as what it is.
      std::snprintf(value, sizeof value, "%.17g", h.Random[i]);
      return "random value " + std::to_string(i + 1) + ", " + value + ", not in [0, 1)";
    }
  }
  if (!h.Random.empty() && h.SeedBits != 0) return "random values and a seed both";
  // Infinities and NaNs have all exponent bits set: 0x7F800000 is refused, while 0x3F800000, which
  // is 1.0, passes.
  if (!std::isfinite(std::bit_cast<float>(h.SeedBits))) {
    return "the seed of bits " + Hex(h.SeedBits, 8) + ", not a finite float";
  }
  if (h.GameVersion.size() > kLongestVersion) {
    return "a game version of " + std::to_string(h.GameVersion.size()) + " bytes, more than " +
           std::to_string(kLongestVersion);
  }
  // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
  // unsigned they fail the second.
  for (const char ch : h.GameVersion) {
    // Printed in messages: no control characters, no bytes of other encodings.
    if (ch < 0x20 || ch > 0x7E) return "a game version with a byte that is not printable";
  }
  return {};
}

// Looks at the magic only; a true result says nothing about the version or whether the rest can be
// read.
bool LooksLikeRecording(std::span<const uint8_t> bytes) {
  return bytes.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), bytes.begin());
}

// The common reflected CRC-32, as zlib computes it; no bytes give 0. Changing it would make
// existing recordings fail their checks.
uint32_t Crc32(std::span<const uint8_t> bytes) {
  static constexpr auto kTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Eight shifts, one per bit of the index. For i = 128 seven plain shifts leave 1, and the
      // eighth gives 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (const uint8_t b : bytes) c = kTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

Writer::Writer(const Header& head) : header_(HeaderOf(head)), ships_(head.ShipCount) {
  // The header must already satisfy HeaderProblem, because its counts are written as single bytes;
  // the assertion is gone when NDEBUG is defined.
  assert(HeaderProblem(head).empty());
}

// Returns true when the block is full. Seal or Finish must then run before the next Add, which
// would otherwise write past the block.
bool Writer::Add(const Controls& controls) {
  assert(inBlock_ < kBlockFrames);
  block_[static_cast<size_t>(inBlock_++)] = controls;
  ++frames_;
  return inBlock_ == kBlockFrames;
}

// Encodes the gathered frames into out_ and empties the block. The span points into that buffer,
// which the next Seal or Finish overwrites, so its bytes must be used or copied first. With no
// frames waiting it returns nothing and drops the hash.
std::span<const uint8_t> Writer::Seal(uint64_t hash) {
  if (inBlock_ == 0) return {};
  Fixed w(out_);
  w.U8(kBlockTag);
  // Number of the block's first frame, counting from 1: with 125 frames added and 5 of them in
  // this block, 125 - 5 + 1 = 121. ReadBlock checks it against its own count.
  w.U32(frames_ - static_cast<uint32_t>(inBlock_) + 1);
  w.U16(static_cast<uint16_t>(inBlock_));
  // Only the ships in play are written. Masks 5, 5, 5, 0 become the runs (5, 3) and (0, 1), 7
  // bytes with the count. Run counts and lengths are single bytes, so kBlockFrames must not exceed
  // 255.
  for (size_t s = 0; s < ships_; ++s) {
    // Runs of equal masks: a player holds keys for many frames.
    const size_t runsAt = w.Size();
    // Filled in below, once the runs have been counted.
    w.U8(0);
    uint8_t runs = 0;
    for (int32_t f = 0; f < inBlock_;) {
      const uint16_t mask = block_[static_cast<size_t>(f)][s];
      assert(mask <= kLargestMask);
      int32_t n = 1;
      while (f + n < inBlock_ && block_[static_cast<size_t>(f + n)][s] == mask) ++n;
      w.U16(mask);
      w.U8(static_cast<uint8_t>(n));
      ++runs;
      f += n;
    }
    out_[runsAt] = runs;
  }
  w.U64(hash);
  w.Crc();
  inBlock_ = 0;
  return {out_.data(), w.Size()};
}

// Puts the remaining block, if there is one, and the end record side by side in out_, which
// therefore needs room for a full block plus kEndBytes.
std::span<const uint8_t> Writer::Finish(uint64_t hash, Ending ending) {
  const size_t sealed = Seal(hash).size();
  // A new writer over the rest of the buffer, so that the end's checksum leaves out the block
  // before it.
  Fixed w(std::span<uint8_t>(out_).subspan(sealed));
  w.U8(kEndTag);
  w.U32(frames_);
  w.U8(static_cast<uint8_t>(ending));
  w.Crc();
  return {out_.data(), sealed + w.Size()};
}

std::vector<uint8_t> Write(const Recording& r) {
  Writer writer(r.Head);
  std::vector<uint8_t> out(writer.HeaderBytes().begin(), writer.HeaderBytes().end());
  size_t block = 0;
  // Reads `block` at the time of the call, hence the increment after Seal. A recording with fewer
  // hashes than blocks gets 0 for the others.
  const auto hash = [&r, &block] { return block < r.Hashes.size() ? r.Hashes[block] : 0; };
  for (size_t f = 0; f < r.Frames.size(); ++f) {
    // The last block, full or not, goes out with the end.
    if (writer.Add(r.Frames[f]) && f + 1 < r.Frames.size()) {
      const auto bytes = writer.Seal(hash());
      out.insert(out.end(), bytes.begin(), bytes.end());
      ++block;
    }
  }
  const auto last = writer.Finish(hash(), r.End);
  out.insert(out.end(), last.begin(), last.end());
  return out;
}

// Parses into a local recording, so on failure the caller's stays as it was and only `error` is
// set; on success `error` is left alone.
bool Read(std::span<const uint8_t> bytes, Recording& recording, std::string& error) {
  Recording r;
  if (auto problem = ReadAll(bytes, r)) {
    error = std::move(*problem);
    return false;
  }
  recording = std::move(r);
  return true;
}

}  // namespace skirmora::record
