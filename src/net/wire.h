#pragma once
// The messages machines exchange in a network game, and their bytes. Every
// message but the controls has a fixed size for its kind, and the controls
// carry their own counts; the decoder takes nothing on trust: sizes,
// version, kind, every count and field's range and the unused bytes are
// checked before a message is handed on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

namespace skirmora::net {

// Raised whenever a message's layout or the rules of play between machines change.
inline constexpr uint8_t kProtocolVersion = 4;
inline constexpr uint16_t kDefaultPort = 26112;
// Frames between reading a machine's keys and playing them. Each machine
// picks its own from the round trip it measures and changes it one frame at
// a time; the start gives the first.
inline constexpr int32_t kInputDelay = 2;
inline constexpr int32_t kMaxInputDelay = 3;
inline constexpr size_t kMaxRandomValues = 32;
inline constexpr uint8_t kPilotLevelCount = 3;
inline constexpr int32_t kNetShips = 4;
inline constexpr int32_t kNetControls = 10;
// Watching machines a host takes besides its players.
inline constexpr int32_t kMaxWatchers = 8;
// No message is longer; anything longer is not ours.
inline constexpr size_t kMaxMessageSize = 512;
inline constexpr uint32_t kMaxFrame = 0x7FFFFFFF;

// A ship's controls in one frame: bit c is control c in the Options list
// order, and kEscapeBit says its machine pressed Escape, which ends the game
// before that frame plays.
inline constexpr uint16_t kEscapeBit = 1u << kNetControls;
inline constexpr uint16_t kMaskBits = (1u << (kNetControls + 1)) - 1;
using Masks = std::array<uint16_t, kNetShips>;  // ships 1..4 at 0..3

// Client to host, first thing after the connection: the rules it plays, and
// whether it only watches.
struct Hello {
  uint64_t Fingerprint = 0;
  bool Watch = false;
};

// Host to client: the ship it flies, 0 for a machine that watches.
struct Welcome {
  uint8_t Ship = 0;  // 2..ShipCount, or 0
  uint8_t ShipCount = 0;
};

// Host to all: everything the game starts from.
struct StartGame {
  uint8_t ShipCount = 2;
  bool HelpKeys = false;
  uint8_t InputDelay = kInputDelay;  // the first; each machine then picks its own
  uint32_t Frames = 0;               // frames to play, 0 for no end
  uint32_t SeedBits = 0;             // the bits of the float the generator is seeded with
  // The host's bindings: every machine composes the snapshot with these.
  std::array<std::array<uint8_t, kNetControls>, kNetShips> Bindings{};
  uint8_t RandomCount = 0;  // scripted random values in place of the seed
  std::array<double, kMaxRandomValues> Random{};
  // Computer pilots, by ship: 0 none, else the level's index + 1. Every
  // machine seats the same pilots, so each computes the same presses.
  std::array<uint8_t, kNetShips> Pilots{};
  // What a machine of this game gives when it opens a direct path to
  // another: a stranger does not know it.
  uint32_t PathToken = 0;
};

// Host to each client that plays: where the other players' machines are, as
// the host sees them, so that they may send each other their controls
// directly; by ship, a zero port for none.
struct Introduce {
  std::array<uint32_t, kNetShips> Address{};
  std::array<uint16_t, kNetShips> Port{};
};

// Equal masks of consecutive frames.
struct ControlRun {
  uint16_t Mask = 0;
  uint8_t Frames = 0;  // 1..255
};
inline constexpr size_t kMostRuns = 32;

// A ship's controls for the frames from First on.
struct ShipControls {
  uint32_t First = 0;
  uint8_t Runs = 0;  // 0: none carried
  std::array<ControlRun, kMostRuns> Run{};
  uint32_t Count() const {
    uint32_t n = 0;
    for (size_t r = 0; r < Runs; ++r) n += Run[r].Frames;
    return n;
  }
};

// A confirmed frame's state, whole and by part (state/world.h), shortened:
// enough to tell two games apart and say where.
inline constexpr size_t kDigestParts = 7;
struct Digest {
  uint32_t Whole = 0;
  std::array<uint8_t, kDigestParts> Parts{};
  bool operator==(const Digest&) const = default;
};
inline constexpr size_t kMostDigests = 4;

// What machines send each other many times a second, unreliable and
// unsequenced: every control the receiver is not known to have, what the
// sender has, and (client to host) the digests of its confirmed frames. A
// lost datagram costs nothing, the next carries it all again.
struct Inputs {
  uint32_t Frame = 0;  // the frame the sender shows now, 0 before the first
  // The sender has every control of ship s + 1 up to Known[s].
  std::array<uint32_t, kNetShips> Known{};
  std::array<ShipControls, kNetShips> Ships{};
  // Digests of the frames from DigestsFrom on.
  uint32_t DigestsFrom = 0;
  uint8_t DigestCount = 0;
  std::array<Digest, kMostDigests> Digests{};
  // Host to client: it has that client's digests up to this frame.
  uint32_t DigestsKnown = 0;
};

// Silent: the host lost the connection to the machine named; LostHost: the
// machine named lost its connection to the host.
enum class AbortReason : uint8_t { Left = 1, Silent = 2, OutOfStep = 3, LostHost = 4 };

// Ends the game on every machine; `Ship` names the machine (its first ship).
// Out of step, Ship is the one machine against all the others, 0 when no
// majority tells which is wrong, and Groups says which machines agree: by a
// machine's first ship, the same number for the same game (0: no machine).
// Part is the first part of the state that differs (kWorldPartNames + 1),
// 0 when the digests do not tell.
struct Abort {
  AbortReason Reason = AbortReason::Left;
  uint8_t Ship = 0;
  uint32_t Frame = 0;
  std::array<uint8_t, kNetShips> Groups{};
  uint8_t Part = 0;
};

using Message = std::variant<Hello, Welcome, StartGame, Inputs, Abort, Introduce>;

enum class DecodeResult {
  Ok,
  BadSize,       // shorter or longer than its kind, or no kind at all
  NotOurs,       // not the game's magic
  OtherVersion,  // well formed header of another protocol version
  BadKind,
  BadField,  // a field out of range or an unused byte set
};

using Buffer = std::array<uint8_t, kMaxMessageSize>;

// Writes the message into `out`; returns its length.
size_t Encode(const Message& message, Buffer& out);
DecodeResult Decode(std::span<const uint8_t> bytes, Message& message);

}  // namespace skirmora::net
