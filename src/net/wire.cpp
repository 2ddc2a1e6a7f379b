/*
 * Turns messages into bytes and back. Each message starts with four bytes: two of magic, the
 * protocol version and the kind. Encode picks the Encoder overload for the message, which writes
 * its fields through a Writer; Decode checks the header, and the exact size where the kind has
 * one, then reads the same fields in the same order through a Reader and checks their ranges.
 * Encoding checks nothing, so its caller must keep counts within their arrays. A change to one
 * side's order or widths needs the same change on the other and in the size constants.
 */
#include "net/wire.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace skirmora::net {
namespace {

constexpr uint8_t kMagic0 = 'S';
constexpr uint8_t kMagic1 = 'k';
constexpr size_t kHeader = 4;

// These numbers go on the wire, 1 to 6, and do not follow the order of the Message variant, so a
// kind cannot be taken from the variant's index.
enum class Kind : uint8_t { Hello = 1, Welcome, StartGame, Inputs, Abort, Introduce };

// Sizes by kind, header included.
constexpr size_t kHelloSize = kHeader + 8 + 4;
constexpr size_t kWelcomeSize = kHeader + 4;
// Adds up to 320 bytes: 4 of header, 4 single-byte fields, Frames, SeedBits, 40 bindings, 256 for
// the random values, 4 pilots and the path token.
constexpr size_t kStartSize = kHeader + 4 + 4 + 4 + kNetShips * kNetControls + kMaxRandomValues * 8 + kNetShips + 4;
constexpr size_t kIntroduceSize = kHeader + kNetShips * 6;
constexpr size_t kAbortSize = kHeader + 4 + 4 + kNetShips;
static_assert(kStartSize <= kMaxMessageSize);
// The longest controls: every ship with every run, every digest, and each
// frame number at its longest.
constexpr size_t kLongestVarint = 5;
// Comes to 492 of the 512 bytes allowed: 29 up to the known frames, 4 * 102 for the ships, 6 + 44
// for the digests and 5 for the last frame number. A run takes 3 bytes, a digest 4 + 7.
constexpr size_t kLongestInputs = kHeader + 4 + 1 + kNetShips * kLongestVarint +
                                  kNetShips * (kLongestVarint + 1 + kMostRuns * 3) + kLongestVarint + 1 +
                                  kMostDigests * (4 + 7) + kLongestVarint;
static_assert(kLongestInputs <= kMaxMessageSize);

// Little-endian, whatever the machine.
class Writer {
 public:
  Writer(Buffer& out, Kind kind) : out_(out) {
    // Zero below merely steps over bytes, so they must be cleared here; otherwise a reused buffer
    // would leak old content into them.
    out_.fill(0);
    U8(kMagic0), U8(kMagic1), U8(kProtocolVersion), U8(static_cast<uint8_t>(kind));
  }
  // There is no bounds check: the static_asserts above keep the longest message inside the buffer
  // as long as Runs and DigestCount respect their limits.
  void U8(uint8_t v) { out_[n_++] = v; }
  void U16(uint16_t v) { U8(static_cast<uint8_t>(v)), U8(static_cast<uint8_t>(v >> 8)); }
  void U32(uint32_t v) { U16(static_cast<uint16_t>(v)), U16(static_cast<uint16_t>(v >> 16)); }
  void U64(uint64_t v) { U32(static_cast<uint32_t>(v)), U32(static_cast<uint32_t>(v >> 32)); }
  void Zero(size_t n) { n_ += n; }
  // A frame number near `base`, as the zigzag varint of its distance.
  void Near(uint32_t frame, uint32_t base) {
    // Zigzag puts small distances either way into few bytes. From base 100, frame 103 gives z = 6
    // and frame 97 gives z = 5, one byte each; distances from -64 to 63 fit in one. Frame 0 from
    // base 1000 gives z = 1999, sent as CF 0F: the low seven bits first, the top bit set while
    // more follow.
    const int64_t d = static_cast<int64_t>(frame) - static_cast<int64_t>(base);
    uint64_t z = d < 0 ? (static_cast<uint64_t>(-d) << 1) - 1 : static_cast<uint64_t>(d) << 1;
    while (z >= 0x80) {
      U8(static_cast<uint8_t>(z | 0x80));
      z >>= 7;
    }
    U8(static_cast<uint8_t>(z));
  }
  size_t Size() const { return n_; }

 private:
  Buffer& out_;
  size_t n_ = 0;
};

class Reader {
 public:
  // Starts behind the header, which Decode has already checked.
  explicit Reader(std::span<const uint8_t> in) : in_(in), n_(kHeader) {}
  // Reading past the end gives zeros and marks the message short.
  uint8_t U8() {
    if (n_ >= in_.size()) {
      short_ = true;
      return 0;
    }
    return in_[n_++];
  }
  uint16_t U16() {
    // The low byte is read in a statement of its own, because the two sides of | may be evaluated
    // in either order. U32 and U64 do the same.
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
  // Unused bytes must be zero, so they can carry meaning in a later version.
  bool Zero(size_t n) {
    // Stops reading at the first byte that is not zero, so the position afterwards counts only
    // when the result is true.
    bool zero = true;
    for (size_t i = 0; i < n; ++i) zero = zero && U8() == 0;
    return zero;
  }
  bool Bool(bool& v) {
    const uint8_t b = U8();
    v = b == 1;
    return b <= 1;
  }
  // A frame number written by Writer::Near; false when it is out of range.
  bool Near(uint32_t base, uint32_t& frame) {
    // Five bytes carry 35 bits, enough for the distance between two 32-bit frames. Past the end U8
    // gives 0, which reads as distance 0 and can pass, so the caller must also ask Short.
    uint64_t z = 0;
    for (size_t i = 0; i < kLongestVarint; ++i) {
      const uint8_t b = U8();
      z |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) {
        if (i > 0 && b == 0) return false;  // a number in more bytes than Near writes it in
        // Undoes the zigzag: z = 5 gives -3, z = 6 gives 3.
        const int64_t d = (z & 1) != 0 ? -static_cast<int64_t>((z + 1) >> 1) : static_cast<int64_t>(z >> 1);
        const int64_t f = static_cast<int64_t>(base) + d;
        frame = static_cast<uint32_t>(f < 0 ? 0 : f);
        return f >= 0 && f <= kMaxFrame;
      }
    }
    // The fifth byte still announced another.
    return false;
  }
  bool Short() const { return short_; }
  bool AtEnd() const { return n_ == in_.size(); }

 private:
  std::span<const uint8_t> in_;
  size_t n_;
  bool short_ = false;
};

// One overload for each message type, so std::visit fails to compile when a type is added without
// one. Each returns the length written, header included.
struct Encoder {
  Buffer& out;
  size_t operator()(const Hello& m) const {
    Writer w(out, Kind::Hello);
    w.U64(m.Fingerprint);
    w.U8(m.Watch ? 1 : 0), w.Zero(3);
    return w.Size();
  }
  size_t operator()(const Welcome& m) const {
    Writer w(out, Kind::Welcome);
    w.U8(m.Ship), w.U8(m.ShipCount), w.Zero(2);
    return w.Size();
  }
  size_t operator()(const StartGame& m) const {
    Writer w(out, Kind::StartGame);
    w.U8(m.ShipCount), w.U8(m.HelpKeys ? 1 : 0), w.U8(m.InputDelay), w.U8(m.RandomCount);
    w.U32(m.Frames), w.U32(m.SeedBits);
    for (const auto& ship : m.Bindings) {
      for (const uint8_t code : ship) w.U8(code);
    }
    // All 32 values go out as their exact bits, whatever RandomCount says. Those past the count
    // must be 0.0, because the decoder demands zero bits there.
    for (const double v : m.Random) w.U64(std::bit_cast<uint64_t>(v));
    for (const uint8_t p : m.Pilots) w.U8(p);
    w.U32(m.PathToken);
    return w.Size();
  }
  size_t operator()(const Introduce& m) const {
    Writer w(out, Kind::Introduce);
    for (size_t s = 0; s < m.Address.size(); ++s) w.U32(m.Address[s]), w.U16(m.Port[s]);
    return w.Size();
  }
  size_t operator()(const Inputs& m) const {
    Writer w(out, Kind::Inputs);
    w.U32(m.Frame);
    // Bits 0 to 3 say which ships carry controls, bit 4 says digests follow. Ships 1 and 3 with
    // digests give 1 + 4 + 16 = 21.
    uint8_t present = m.DigestCount > 0 ? 1u << kNetShips : 0;
    for (size_t s = 0; s < m.Ships.size(); ++s) {
      if (m.Ships[s].Runs > 0) present = static_cast<uint8_t>(present | 1u << s);
    }
    w.U8(present);
    // The frame numbers are sent relative to Frame, which is why it goes out first.
    for (const uint32_t known : m.Known) w.Near(known, m.Frame);
    for (const ShipControls& ship : m.Ships) {
      if (ship.Runs == 0) continue;
      w.Near(ship.First, m.Frame);
      w.U8(ship.Runs);
      for (size_t r = 0; r < ship.Runs; ++r) w.U16(ship.Run[r].Mask), w.U8(ship.Run[r].Frames);
    }
    if (m.DigestCount > 0) {
      w.Near(m.DigestsFrom, m.Frame);
      w.U8(m.DigestCount);
      for (size_t d = 0; d < m.DigestCount; ++d) {
        w.U32(m.Digests[d].Whole);
        for (const uint8_t part : m.Digests[d].Parts) w.U8(part);
      }
    }
    // Written with or without digests, as the two travel in opposite directions.
    w.Near(m.DigestsKnown, m.Frame);
    return w.Size();
  }
  size_t operator()(const Abort& m) const {
    Writer w(out, Kind::Abort);
    w.U8(static_cast<uint8_t>(m.Reason)), w.U8(m.Ship), w.U8(m.Part), w.Zero(1), w.U32(m.Frame);
    for (const uint8_t group : m.Groups) w.U8(group);
    return w.Size();
  }
};

DecodeResult Result(bool ok) { return ok ? DecodeResult::Ok : DecodeResult::BadField; }

// Decode has checked the exact size, so no read here can run short. Each field is read even after
// a bad one, which keeps the position right, while `ok` stays false once it has turned false.
DecodeResult DecodeStart(Reader& r, StartGame& m) {
  m.ShipCount = r.U8();
  bool ok = m.ShipCount >= 2 && m.ShipCount <= kNetShips;
  ok = r.Bool(m.HelpKeys) && ok;
  m.InputDelay = r.U8();
  ok = ok && m.InputDelay <= kMaxInputDelay;
  m.RandomCount = r.U8();
  ok = ok && m.RandomCount <= kMaxRandomValues;
  m.Frames = r.U32();
  ok = ok && m.Frames <= kMaxFrame;
  m.SeedBits = r.U32();
  ok = ok && std::isfinite(std::bit_cast<float>(m.SeedBits));
  for (int32_t s = 0; s < kNetShips; ++s) {
    for (uint8_t& code : m.Bindings[static_cast<size_t>(s)]) {
      code = r.U8();
      // Ships that do not play have no bindings; those that do, a key for each control.
      ok = ok && (s < m.ShipCount ? code != 0 : code == 0);
    }
  }
  for (size_t i = 0; i < kMaxRandomValues; ++i) {
    const uint64_t bits = r.U64();
    m.Random[i] = std::bit_cast<double>(bits);
    // A NaN fails both comparisons and is refused. Unused values are compared by their bits, so
    // -0.0 there is refused as well.
    ok = ok && (i < m.RandomCount ? m.Random[i] >= 0 && m.Random[i] < 1 : bits == 0);
  }
  for (int32_t s = 0; s < kNetShips; ++s) {
    uint8_t& pilot = m.Pilots[static_cast<size_t>(s)];
    pilot = r.U8();
    // For a ship that plays 0 to 3 passes; for the others, 0 alone.
    ok = ok && pilot <= (s < m.ShipCount ? kPilotLevelCount : 0);
  }
  m.PathToken = r.U32();
  return Result(ok);
}

// The message has no fixed size, so this finds its end by reading, and tells a short message from
// a bad field.
DecodeResult DecodeInputs(Reader& r, Inputs& m) {
  m.Frame = r.U32();
  bool ok = m.Frame <= kMaxFrame;
  const uint8_t present = r.U8();
  // Five bits are in use, so 32 and above is refused.
  ok = ok && present < 1u << (kNetShips + 1);
  for (uint32_t& known : m.Known) ok = r.Near(m.Frame, known) && ok;
  for (size_t s = 0; s < m.Ships.size(); ++s) {
    if ((present & 1u << s) == 0) continue;
    ShipControls& ship = m.Ships[s];
    ok = r.Near(m.Frame, ship.First) && ok;
    ship.Runs = r.U8();
    ok = ok && ship.Runs >= 1 && ship.Runs <= kMostRuns && ship.First >= 1;
    // Must return before the loop: a count of up to 255 would write past the 32 runs. A count
    // missing from a cut-off message reads as 0 and is reported as a wrong size.
    if (!ok) return r.Short() ? DecodeResult::BadSize : DecodeResult::BadField;
    for (size_t n = 0; n < ship.Runs; ++n) {
      ship.Run[n].Mask = r.U16();
      ship.Run[n].Frames = r.U8();
      ok = ok && ship.Run[n].Mask <= kMaskBits && ship.Run[n].Frames >= 1;
    }
    // The last frame covered must be in range too: First = 100 with runs of 3 and 2 frames ends at
    // 104. The sum is taken in 64 bits so that it cannot wrap.
    ok = ok && ship.First + static_cast<uint64_t>(ship.Count()) - 1 <= kMaxFrame;
  }
  if ((present & 1u << kNetShips) != 0) {
    ok = r.Near(m.Frame, m.DigestsFrom) && ok;
    m.DigestCount = r.U8();
    ok = ok && m.DigestsFrom >= 1 && m.DigestCount >= 1 && m.DigestCount <= kMostDigests;
    // Same guard as for the runs: the count must be known to fit Digests before the loop fills it.
    if (!ok) return r.Short() ? DecodeResult::BadSize : DecodeResult::BadField;
    for (size_t d = 0; d < m.DigestCount; ++d) {
      m.Digests[d].Whole = r.U32();
      for (uint8_t& part : m.Digests[d].Parts) part = r.U8();
    }
    ok = ok && m.DigestsFrom + static_cast<uint64_t>(m.DigestCount) - 1 <= kMaxFrame;
  }
  ok = r.Near(m.Frame, m.DigestsKnown) && ok;
  // Wrong length wins over a bad field, since fields read past the end are made-up zeros.
  if (r.Short() || !r.AtEnd()) return DecodeResult::BadSize;
  return Result(ok);
}

}  // namespace

size_t Encode(const Message& message, Buffer& out) { return std::visit(Encoder{out}, message); }

DecodeResult Decode(std::span<const uint8_t> bytes, Message& message) {
  // Comes first so that the four header bytes can be indexed.
  if (bytes.size() < kHeader || bytes.size() > kMaxMessageSize) return DecodeResult::BadSize;
  if (bytes[0] != kMagic0 || bytes[1] != kMagic1) return DecodeResult::NotOurs;
  // Checked before kind and size, whose meaning may differ in another version, so such a peer is
  // reported as OtherVersion.
  if (bytes[2] != kProtocolVersion) return DecodeResult::OtherVersion;
  const auto kind = static_cast<Kind>(bytes[3]);
  const auto sized = [&](size_t wanted) { return bytes.size() == wanted; };
  Reader r(bytes);
  switch (kind) {
    case Kind::Hello: {
      if (!sized(kHelloSize)) return DecodeResult::BadSize;
      Hello m;
      m.Fingerprint = r.U64();
      bool ok = r.Bool(m.Watch);
      ok = r.Zero(3) && ok;
      message = m;
      return Result(ok);
    }
    case Kind::Welcome: {
      if (!sized(kWelcomeSize)) return DecodeResult::BadSize;
      Welcome m;
      // Ship 1 does not pass, being the host's own: with a ShipCount of 3, the values 0, 2 and 3
      // do.
      m.Ship = r.U8();
      m.ShipCount = r.U8();
      // Ship 0 welcomes a machine that watches.
      const bool ok = r.Zero(2) && m.ShipCount >= 2 && m.ShipCount <= kNetShips &&
                      (m.Ship == 0 || (m.Ship >= 2 && m.Ship <= m.ShipCount));
      message = m;
      return Result(ok);
    }
    case Kind::StartGame: {
      if (!sized(kStartSize)) return DecodeResult::BadSize;
      StartGame m;
      const DecodeResult result = DecodeStart(r, m);
      message = m;
      return result;
    }
    case Kind::Inputs: {
      Inputs m;
      const DecodeResult result = DecodeInputs(r, m);
      // A refused Inputs leaves `message` untouched. The other kinds store what they read even
      // when a field is bad, so the result must be looked at before the message.
      if (result == DecodeResult::Ok) message = m;
      return result;
    }
    case Kind::Introduce: {
      if (!sized(kIntroduceSize)) return DecodeResult::BadSize;
      Introduce m;
      bool ok = true;
      for (size_t s = 0; s < m.Address.size(); ++s) {
        m.Address[s] = r.U32();
        m.Port[s] = r.U16();
        // Ship 1 is the host itself; a place is an address and a port, or nothing.
        ok = ok && (m.Port[s] == 0 ? m.Address[s] == 0 : s > 0 && m.Address[s] != 0);
      }
      message = m;
      return Result(ok);
    }
    case Kind::Abort: {
      if (!sized(kAbortSize)) return DecodeResult::BadSize;
      Abort m;
      const uint8_t reason = r.U8();
      m.Reason = static_cast<AbortReason>(reason);
      m.Ship = r.U8();
      const bool outOfStep = m.Reason == AbortReason::OutOfStep;
      // Ship 0 passes only for OutOfStep, where no single machine may be to blame; the other
      // reasons must name one.
      bool ok = reason >= 1 && reason <= 4 && m.Ship >= (outOfStep ? 0 : 1) && m.Ship <= kNetShips;
      m.Part = r.U8();
      ok = ok && m.Part <= (outOfStep ? kDigestParts : 0);
      ok = r.Zero(1) && ok;
      m.Frame = r.U32();
      // Only a game out of step has groups.
      for (uint8_t& group : m.Groups) {
        group = r.U8();
        ok = ok && group <= (outOfStep ? kNetShips : 0);
      }
      message = m;
      return Result(ok && m.Frame <= kMaxFrame);
    }
  }
  // Reached when the kind byte matches none of the cases, as 0 or 7 would.
  return DecodeResult::BadKind;
}

}  // namespace skirmora::net
