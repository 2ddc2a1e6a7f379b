#include "record/recording.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace skirmora::record {
namespace {

constexpr std::string_view kMagic = "SKIRMREC";
constexpr uint8_t kBlockTag = 'B';
constexpr uint8_t kEndTag = 'E';
constexpr size_t kLongestVersion = 64;

void Put8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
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
  void U8(uint8_t v) { out_[n_++] = v; }
  void U16(uint16_t v) { U8(static_cast<uint8_t>(v)), U8(static_cast<uint8_t>(v >> 8)); }
  void U32(uint32_t v) { U16(static_cast<uint16_t>(v)), U16(static_cast<uint16_t>(v >> 16)); }
  void U64(uint64_t v) { U32(static_cast<uint32_t>(v)), U32(static_cast<uint32_t>(v >> 32)); }
  size_t Size() const { return n_; }
  void Crc(size_t from) { U32(Crc32(out_.subspan(from, n_ - from))); }

 private:
  std::span<uint8_t> out_;
  size_t n_ = 0;
};

class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> in) : in_(in) {}
  bool Has(size_t n) const { return in_.size() - at_ >= n; }
  uint8_t U8() { return at_ < in_.size() ? in_[at_++] : (short_ = true, 0); }
  uint16_t U16() {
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
  bool Short() const { return short_; }
  bool AtEnd() const { return at_ == in_.size(); }
  std::span<const uint8_t> From(size_t start) const { return in_.subspan(start, at_ - start); }

 private:
  std::span<const uint8_t> in_;
  size_t at_ = 0;
  bool short_ = false;
};

std::vector<uint8_t> HeaderOf(const Header& h) {
  std::vector<uint8_t> body;
  Put64(body, h.Rules);
  Put64(body, static_cast<uint64_t>(h.Date));
  Put8(body, static_cast<uint8_t>(h.What));
  Put8(body, h.ShipCount);
  Put8(body, h.HelpKeys ? 1 : 0);
  for (const auto& ship : h.Bindings) {
    for (const uint8_t code : ship) Put8(body, code);
  }
  Put8(body, static_cast<uint8_t>(h.Random.size()));
  for (const double v : h.Random) Put64(body, std::bit_cast<uint64_t>(v));
  Put32(body, h.SeedBits);
  Put8(body, static_cast<uint8_t>(h.GameVersion.size()));
  body.insert(body.end(), h.GameVersion.begin(), h.GameVersion.end());

  std::vector<uint8_t> out(kMagic.begin(), kMagic.end());
  Put16(out, kFormatVersion);
  Put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc32(body));
  return out;
}

std::string Where(const char* what, uint32_t frame) { return std::string(what) + " at frame " + std::to_string(frame); }

bool ReadHeader(Cursor& c, Header& h, std::string& error) {
  if (!c.Has(kMagic.size()) || std::memcmp(c.From(0).data(), kMagic.data(), 0) != 0) {  // length checked below
    error = "not a recording (too short for its header)";
    return false;
  }
  for (const char m : kMagic) {
    if (c.U8() != static_cast<uint8_t>(m)) {
      error = "not a recording (no recording's mark at its start)";
      return false;
    }
  }
  const uint16_t version = c.U16();
  if (c.Short()) {
    error = "truncated in its header";
    return false;
  }
  if (version != kFormatVersion) {
    error = "made by a game that writes recordings of version " + std::to_string(version) +
            "; this one reads version " + std::to_string(kFormatVersion);
    return false;
  }
  const uint32_t length = c.U32();
  if (length > 4096 || !c.Has(static_cast<size_t>(length) + 4)) {
    error =
        c.Has(static_cast<size_t>(length) + 4) ? "damaged: its header is longer than any" : "truncated in its header";
    return false;
  }
  const size_t start = c.At();
  h.Rules = c.U64();
  h.Date = static_cast<int64_t>(c.U64());
  const uint8_t kind = c.U8();
  h.ShipCount = c.U8();
  const uint8_t help = c.U8();
  for (auto& ship : h.Bindings) {
    for (uint8_t& code : ship) code = c.U8();
  }
  const uint8_t randoms = c.U8();
  bool ok = kind <= 3 && h.ShipCount >= 2 && h.ShipCount <= kShips && help <= 1 && randoms <= kMostRandomValues;
  h.What = static_cast<Kind>(kind);
  h.HelpKeys = help == 1;
  h.Random.clear();
  for (size_t i = 0; ok && i < randoms; ++i) {
    const double v = std::bit_cast<double>(c.U64());
    ok = v >= 0 && v < 1;  // false for NaN too
    h.Random.push_back(v);
  }
  h.SeedBits = c.U32();
  ok = ok && std::isfinite(std::bit_cast<float>(h.SeedBits));
  const uint8_t versionLength = c.U8();
  ok = ok && versionLength <= kLongestVersion && c.At() + versionLength - start == length;
  if (ok) {
    h.GameVersion.clear();
    for (size_t i = 0; i < versionLength; ++i) h.GameVersion += static_cast<char>(c.U8());
  }
  if (!ok || c.At() - start != length) {
    error = "damaged: its header holds fields out of range";
    return false;
  }
  if (Crc32(c.From(start)) != c.U32()) {
    error = "damaged: its header fails its check";
    return false;
  }
  return true;
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (const uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

Writer::Writer(const Header& head) : header_(HeaderOf(head)), ships_(head.ShipCount) {}

bool Writer::Add(const Controls& controls) {
  block_[static_cast<size_t>(inBlock_++)] = controls;
  ++frames_;
  return inBlock_ == kBlockFrames;
}

std::span<const uint8_t> Writer::Seal(uint64_t hash) {
  Fixed w(out_);
  if (inBlock_ == 0) return {};
  w.U8(kBlockTag);
  w.U32(frames_ - static_cast<uint32_t>(inBlock_) + 1);
  w.U16(static_cast<uint16_t>(inBlock_));
  for (size_t s = 0; s < ships_; ++s) {
    // Runs of equal masks: a player holds keys for many frames.
    const size_t runsAt = w.Size();
    w.U8(0);
    uint8_t runs = 0;
    for (int32_t f = 0; f < inBlock_;) {
      const uint16_t mask = block_[static_cast<size_t>(f)][s];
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
  w.Crc(0);
  inBlock_ = 0;
  return {out_.data(), w.Size()};
}

std::span<const uint8_t> Writer::Finish(uint64_t hash, Ending ending) {
  const size_t sealed = Seal(hash).size();
  Fixed w(std::span<uint8_t>(out_).subspan(sealed));
  w.U8(kEndTag);
  w.U32(frames_);
  w.U8(static_cast<uint8_t>(ending));
  w.Crc(0);
  return {out_.data(), sealed + w.Size()};
}

std::vector<uint8_t> Write(const Recording& r) {
  Writer writer(r.Head);
  std::vector<uint8_t> out(writer.HeaderBytes().begin(), writer.HeaderBytes().end());
  size_t block = 0;
  for (size_t f = 0; f < r.Frames.size(); ++f) {
    if (writer.Add(r.Frames[f]) && f + 1 < r.Frames.size()) {
      const auto bytes = writer.Seal(block < r.Hashes.size() ? r.Hashes[block] : 0);
      out.insert(out.end(), bytes.begin(), bytes.end());
      ++block;
    }
  }
  const auto last = writer.Finish(block < r.Hashes.size() ? r.Hashes[block] : 0, r.End);
  out.insert(out.end(), last.begin(), last.end());
  return out;
}

bool Read(std::span<const uint8_t> bytes, Recording& r, std::string& error) {
  if (bytes.size() > kMostBytes) {
    error = "oversized: " + std::to_string(bytes.size()) + " bytes, more than any recording";
    return false;
  }
  Cursor c(bytes);
  r = Recording{};
  if (!ReadHeader(c, r.Head, error)) return false;
  for (;;) {
    const uint32_t frame = static_cast<uint32_t>(r.Frames.size()) + 1;
    if (c.AtEnd()) {
      error = "truncated: it ends at frame " + std::to_string(frame - 1) + " without its end";
      return false;
    }
    const size_t start = c.At();
    const uint8_t tag = c.U8();
    if (tag == kEndTag) {
      const uint32_t frames = c.U32();
      const uint8_t ending = c.U8();
      const bool sound = !c.Short() && Crc32(c.From(start)) == c.U32() && !c.Short();
      if (!sound) {
        error = c.Short() ? "truncated in its end" : "damaged: its end fails its check";
        return false;
      }
      if (frames != r.Frames.size() || ending > 1) {
        error = "damaged: its end says " + std::to_string(frames) + " frames, its blocks hold " +
                std::to_string(r.Frames.size());
        return false;
      }
      if (!c.AtEnd()) {
        error = "damaged: bytes after its end";
        return false;
      }
      r.End = static_cast<Ending>(ending);
      return true;
    }
    if (tag != kBlockTag) {
      error = "damaged: no block where frame " + std::to_string(frame) + " should begin";
      return false;
    }
    const uint32_t first = c.U32();
    const uint16_t count = c.U16();
    if (c.Short() || first != frame || count < 1 || count > kBlockFrames || frame - 1 + count > kMostFrames) {
      error = c.Short() ? Where("truncated", frame) : Where("damaged: a block out of place", frame);
      return false;
    }
    const size_t at = r.Frames.size();
    r.Frames.resize(at + count);
    for (size_t s = 0; s < r.Head.ShipCount; ++s) {
      const uint8_t runs = c.U8();
      uint32_t filled = 0;
      for (uint8_t n = 0; n < runs && !c.Short(); ++n) {
        const uint16_t mask = c.U16();
        const uint8_t length = c.U8();
        if (mask >= 2 * kEscapeBit || length == 0 || filled + length > count) {
          error = Where("damaged: controls out of range in the block", frame);
          return false;
        }
        for (uint8_t k = 0; k < length; ++k) r.Frames[at + filled + k][s] = mask;
        filled += length;
      }
      if (c.Short() || filled != count) {
        error =
            c.Short() ? Where("truncated", frame) : Where("damaged: a ship's controls do not fill the block", frame);
        return false;
      }
    }
    const uint64_t hash = c.U64();
    const uint32_t crc = c.U32();
    if (c.Short()) {
      error = Where("truncated", frame);
      return false;
    }
    if (Crc32(c.From(start).first(c.At() - start - 4)) != crc) {
      error = Where("damaged: the block fails its check", frame);
      return false;
    }
    r.Hashes.push_back(hash);
  }
}

}  // namespace skirmora::record
