#pragma once
// A game kept as what it needs to be played again exactly: its settings,
// its random numbers, and each frame's controls, with a hash of the whole
// rules' state every second to check that a playing again is the same game.
//
// The file: a header, then one block a second (75 frames: every ship's
// controls as runs of equal masks, and the hash of the state after the
// block's last frame), then an end saying how the game ended. The header,
// each block and the end carry a CRC-32 of all their bytes, so any one
// flipped bit is seen. A file of another format version is refused by name;
// a truncated, damaged or oversized one is refused saying where, never half
// read. Whatever Read accepts, Write makes again byte for byte: a file has
// one way of saying each game.
//
// A game that ends with Escape keeps the frame Escape was seen in as its
// last frame, with kEscapeBit in its machine's first ship's mask; that frame
// is not played, as the game never plays it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skirmora::record {

inline constexpr uint16_t kFormatVersion = 1;
// The mark every recording begins with; a file without it is no recording.
inline constexpr std::string_view kMagic = "SKIRMREC";
inline constexpr int32_t kShips = 4;
inline constexpr int32_t kControls = 10;
// Frames a block holds, and how often the state is hashed: a second.
inline constexpr int32_t kBlockFrames = 75;
// Bit kEscapeBit of a mask: its machine pressed Escape then.
inline constexpr uint16_t kEscapeBit = 1u << kControls;
// No recording is longer: ten hours of play, at most some 33 MB.
inline constexpr size_t kMostBytes = 64u << 20;
inline constexpr uint32_t kMostFrames = 75u * 3600u * 10u;
inline constexpr size_t kMostRandomValues = 32;
inline constexpr size_t kLongestVersion = 64;

// Every ship's controls in one frame: bit c is control c of the Options
// list, ships 1..4 at 0..3; ships that do not play press nothing.
using Controls = std::array<uint16_t, kShips>;

enum class Ending : uint8_t { LastFrame = 0, Escape = 1 };
// What kind of game was recorded; it changes nothing of the playing again.
enum class Kind : uint8_t { HotSeat = 0, Host = 1, Client = 2, Watcher = 3 };

struct Header {
  std::string GameVersion;  // printable ASCII, at most kLongestVersion bytes
  uint64_t Rules = 0;       // the rules' fingerprint
  int64_t Date = 0;         // seconds since 1970, UTC
  Kind What = Kind::HotSeat;
  uint8_t ShipCount = 2;
  bool HelpKeys = false;
  // The keys each ship's controls are bound to: the frames' masks are
  // pressed through these. 0 for no key.
  std::array<std::array<uint8_t, kControls>, kShips> Bindings{};
  // The random numbers: scripted values, or (with none) the seeded
  // generator's seed as a float's bits, 0 then.
  std::vector<double> Random;
  uint32_t SeedBits = 0;
  bool operator==(const Header&) const = default;
};

struct Recording {
  Header Head;
  std::vector<Controls> Frames;  // frame f at f - 1
  // The hash of the whole rules' state after frame kBlockFrames * (k + 1),
  // and after the last frame played, at k.
  std::vector<uint64_t> Hashes;
  Ending End = Ending::LastFrame;
  bool operator==(const Recording&) const = default;
};

inline bool HasEscape(const Controls& controls) {
  for (const uint16_t mask : controls) {
    if ((mask & kEscapeBit) != 0) return true;
  }
  return false;
}

// What keeps a header out of a file, as "7 ships, not 2 to 4"; empty when
// it can be written. Read refuses a file whose header has one.
std::string HeaderProblem(const Header& head);

// Makes a file's bytes a block at a time, allocating nothing once made: a
// frame's controls go in as they are played, and each full block (and the
// end) comes out ready to be written. The bytes given out stay valid until
// the next Seal or Finish.
class Writer {
 public:
  // `head` must have no HeaderProblem.
  explicit Writer(const Header& head);
  // The header's bytes, written first.
  std::span<const uint8_t> HeaderBytes() const { return {header_.data(), header_.size()}; }
  // Adds a frame; true when a block is full and waits for Seal, which must
  // come before the next Add.
  bool Add(const Controls& controls);
  // Closes the block with the hash of the state after its last frame.
  std::span<const uint8_t> Seal(uint64_t hash);
  // The end: the last block (if any frames are open, with `hash`, the state
  // after the last frame played) and the trailer.
  std::span<const uint8_t> Finish(uint64_t hash, Ending ending);
  uint32_t Frames() const { return frames_; }

 private:
  static constexpr size_t kBlockBytes = 1 + 4 + 2 + kShips * (1 + kBlockFrames * 3) + 8 + 4;
  static constexpr size_t kEndBytes = 1 + 4 + 1 + 4;
  std::vector<uint8_t> header_;
  std::array<Controls, kBlockFrames> block_{};
  int32_t inBlock_ = 0;
  uint8_t ships_;
  uint32_t frames_ = 0;
  std::array<uint8_t, kBlockBytes + kEndBytes> out_{};
};

// Reads a whole file's bytes; on failure `error` says what is wrong and
// where, on one line, and `recording` is left as it was.
bool Read(std::span<const uint8_t> bytes, Recording& recording, std::string& error);
// A recording as bytes, as Writer makes them. Its header must have no
// HeaderProblem, its masks stay within their ship count, and it has a hash
// a block, as Read gives them.
std::vector<uint8_t> Write(const Recording& recording);

// True when the bytes begin as a recording does, however damaged the rest.
bool LooksLikeRecording(std::span<const uint8_t> bytes);

// The IEEE CRC-32 of the bytes.
uint32_t Crc32(std::span<const uint8_t> bytes);

}  // namespace skirmora::record
