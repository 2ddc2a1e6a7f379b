#include "net/wire.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace skirmora::net {
namespace {

constexpr uint8_t kMagic0 = 'S';
constexpr uint8_t kMagic1 = 'k';
constexpr size_t kHeader = 4;

enum class Kind : uint8_t { Hello = 1, Welcome, StartGame, Controls, StateHash, Abort };

// Sizes by kind, header included.
constexpr size_t kHelloSize = kHeader + 8;
constexpr size_t kWelcomeSize = kHeader + 4;
constexpr size_t kStartSize = kHeader + 4 + 4 + 4 + kNetShips * kNetControls + kMaxRandomValues * 8 + kNetShips;
constexpr size_t kControlsSize = kHeader + 4 + kNetShips * 2 + 4;
constexpr size_t kHashSize = kHeader + 4 + 8;
constexpr size_t kAbortSize = kHeader + 4 + 4 + kNetShips;
static_assert(kStartSize <= kMaxMessageSize);

// Little-endian, whatever the machine.
class Writer {
 public:
  Writer(Buffer& out, Kind kind) : out_(out) {
    out_.fill(0);
    U8(kMagic0), U8(kMagic1), U8(kProtocolVersion), U8(static_cast<uint8_t>(kind));
  }
  void U8(uint8_t v) { out_[n_++] = v; }
  void U16(uint16_t v) { U8(static_cast<uint8_t>(v)), U8(static_cast<uint8_t>(v >> 8)); }
  void U32(uint32_t v) { U16(static_cast<uint16_t>(v)), U16(static_cast<uint16_t>(v >> 16)); }
  void U64(uint64_t v) { U32(static_cast<uint32_t>(v)), U32(static_cast<uint32_t>(v >> 32)); }
  void Zero(size_t n) { n_ += n; }
  size_t Size() const { return n_; }

 private:
  Buffer& out_;
  size_t n_ = 0;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in), n_(kHeader) {}
  uint8_t U8() { return in_[n_++]; }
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
  // Unused bytes must be zero, so they can carry meaning in a later version.
  bool Zero(size_t n) {
    bool zero = true;
    for (size_t i = 0; i < n; ++i) zero = zero && U8() == 0;
    return zero;
  }
  bool Bool(bool& v) {
    const uint8_t b = U8();
    v = b == 1;
    return b <= 1;
  }

 private:
  std::span<const uint8_t> in_;
  size_t n_;
};

struct Encoder {
  Buffer& out;
  size_t operator()(const Hello& m) const {
    Writer w(out, Kind::Hello);
    w.U64(m.Fingerprint);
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
    for (const double v : m.Random) w.U64(std::bit_cast<uint64_t>(v));
    for (const uint8_t p : m.Pilots) w.U8(p);
    return w.Size();
  }
  size_t operator()(const Controls& m) const {
    Writer w(out, Kind::Controls);
    w.U32(m.Frame);
    for (const uint16_t mask : m.Masks) w.U16(mask);
    w.U8(m.Escape ? 1 : 0), w.Zero(3);
    return w.Size();
  }
  size_t operator()(const StateHash& m) const {
    Writer w(out, Kind::StateHash);
    w.U32(m.Frame), w.U64(m.Value);
    return w.Size();
  }
  size_t operator()(const Abort& m) const {
    Writer w(out, Kind::Abort);
    w.U8(static_cast<uint8_t>(m.Reason)), w.U8(m.Ship), w.Zero(2), w.U32(m.Frame);
    for (const uint8_t group : m.Groups) w.U8(group);
    return w.Size();
  }
};

bool ValidFrame(uint32_t frame) { return frame >= 1 && frame <= kMaxFrame; }

DecodeResult Result(bool ok) { return ok ? DecodeResult::Ok : DecodeResult::BadField; }

DecodeResult DecodeStart(Reader& r, StartGame& m) {
  m.ShipCount = r.U8();
  bool ok = m.ShipCount >= 2 && m.ShipCount <= kNetShips;
  ok = r.Bool(m.HelpKeys) && ok;
  m.InputDelay = r.U8();
  ok = ok && m.InputDelay >= 1 && m.InputDelay <= kMaxInputDelay;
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
    ok = ok && (i < m.RandomCount ? m.Random[i] >= 0 && m.Random[i] < 1 : bits == 0);
  }
  for (int32_t s = 0; s < kNetShips; ++s) {
    uint8_t& pilot = m.Pilots[static_cast<size_t>(s)];
    pilot = r.U8();
    ok = ok && pilot <= (s < m.ShipCount ? kPilotLevelCount : 0);
  }
  return Result(ok);
}

}  // namespace

size_t Encode(const Message& message, Buffer& out) { return std::visit(Encoder{out}, message); }

DecodeResult Decode(std::span<const uint8_t> bytes, Message& message) {
  if (bytes.size() < kHeader || bytes.size() > kMaxMessageSize) return DecodeResult::BadSize;
  if (bytes[0] != kMagic0 || bytes[1] != kMagic1) return DecodeResult::NotOurs;
  if (bytes[2] != kProtocolVersion) return DecodeResult::OtherVersion;
  const auto kind = static_cast<Kind>(bytes[3]);
  const auto sized = [&](size_t wanted) { return bytes.size() == wanted; };
  Reader r(bytes);
  switch (kind) {
    case Kind::Hello: {
      if (!sized(kHelloSize)) return DecodeResult::BadSize;
      message = Hello{r.U64()};
      return DecodeResult::Ok;
    }
    case Kind::Welcome: {
      if (!sized(kWelcomeSize)) return DecodeResult::BadSize;
      Welcome m;
      m.Ship = r.U8();
      m.ShipCount = r.U8();
      const bool ok = r.Zero(2) && m.ShipCount >= 2 && m.ShipCount <= kNetShips && m.Ship >= 2 && m.Ship <= m.ShipCount;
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
    case Kind::Controls: {
      if (!sized(kControlsSize)) return DecodeResult::BadSize;
      Controls m;
      m.Frame = r.U32();
      bool ok = ValidFrame(m.Frame);
      for (uint16_t& mask : m.Masks) {
        mask = r.U16();
        ok = ok && mask < (1u << kNetControls);
      }
      ok = r.Bool(m.Escape) && ok;
      ok = r.Zero(3) && ok;
      message = m;
      return Result(ok);
    }
    case Kind::StateHash: {
      if (!sized(kHashSize)) return DecodeResult::BadSize;
      StateHash m;
      m.Frame = r.U32();
      m.Value = r.U64();
      message = m;
      return Result(ValidFrame(m.Frame));
    }
    case Kind::Abort: {
      if (!sized(kAbortSize)) return DecodeResult::BadSize;
      Abort m;
      const uint8_t reason = r.U8();
      m.Reason = static_cast<AbortReason>(reason);
      m.Ship = r.U8();
      const bool outOfStep = m.Reason == AbortReason::OutOfStep;
      bool ok = reason >= 1 && reason <= 3 && m.Ship >= (outOfStep ? 0 : 1) && m.Ship <= kNetShips;
      ok = r.Zero(2) && ok;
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
  return DecodeResult::BadKind;
}

}  // namespace skirmora::net
