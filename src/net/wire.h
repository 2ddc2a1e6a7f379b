#pragma once
// The messages machines exchange in a network game, and their bytes. Every
// message has a fixed size for its kind; the decoder takes nothing on trust:
// sizes, version, kind, every field's range and the unused bytes are checked
// before a message is handed on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

namespace skirmora::net {

// Raised whenever a message's layout or the lockstep rules change.
inline constexpr uint8_t kProtocolVersion = 3;
inline constexpr uint16_t kDefaultPort = 26112;
// Frames between reading a machine's keys and playing them: enough to hide
// a LAN's round trip at 75 frames a second, short enough not to be felt.
inline constexpr int32_t kInputDelay = 2;
inline constexpr int32_t kMaxInputDelay = 3;
// Every machine hashes the game after every this many frames (one second).
inline constexpr int32_t kHashInterval = 75;
inline constexpr size_t kMaxRandomValues = 32;
inline constexpr uint8_t kPilotLevelCount = 3;
inline constexpr int32_t kNetShips = 4;
inline constexpr int32_t kNetControls = 10;
// No message is longer; anything longer is not ours.
inline constexpr size_t kMaxMessageSize = 512;
inline constexpr uint32_t kMaxFrame = 0x7FFFFFFF;

// Client to host, first thing after the connection: the rules it plays.
struct Hello {
  uint64_t Fingerprint = 0;
};

// Host to client: the ship it flies.
struct Welcome {
  uint8_t Ship = 0;  // 2..ShipCount
  uint8_t ShipCount = 0;
};

// Host to all: everything the game starts from.
struct StartGame {
  uint8_t ShipCount = 2;
  bool HelpKeys = false;
  uint8_t InputDelay = kInputDelay;
  uint32_t Frames = 0;    // frames to play, 0 for no end
  uint32_t SeedBits = 0;  // the bits of the float the generator is seeded with
  // The host's bindings: every machine composes the snapshot with these.
  std::array<std::array<uint8_t, kNetControls>, kNetShips> Bindings{};
  uint8_t RandomCount = 0;  // scripted random values in place of the seed
  std::array<double, kMaxRandomValues> Random{};
  // Computer pilots, by ship: 0 none, else the level's index + 1. Every
  // machine seats the same pilots, so each computes the same presses.
  std::array<uint8_t, kNetShips> Pilots{};
};

// A frame's controls: client to host its own ships', host to all every ship's.
// Bit c of a mask is control c in the Options list order.
struct Controls {
  uint32_t Frame = 0;
  std::array<uint16_t, kNetShips> Masks{};  // ship 1..4 at 0..3
  bool Escape = false;
};

// The hash of the game after frame `Frame`.
struct StateHash {
  uint32_t Frame = 0;
  uint64_t Value = 0;
};

enum class AbortReason : uint8_t { Left = 1, Silent = 2, OutOfStep = 3 };

// Ends the game on every machine; `Ship` names the machine (its first ship).
// Out of step, Ship is the one machine against all the others, 0 when no
// majority tells which is wrong, and Groups says which machines agree: by a
// machine's first ship, the same number for the same game (0: no machine).
struct Abort {
  AbortReason Reason = AbortReason::Left;
  uint8_t Ship = 0;
  uint32_t Frame = 0;
  std::array<uint8_t, kNetShips> Groups{};
};

using Message = std::variant<Hello, Welcome, StartGame, Controls, StateHash, Abort>;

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
