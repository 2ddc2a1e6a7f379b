#pragma once
// The rules' state: everything a frame reads and writes and hands on to the
// next, as one value. Saving the game is a copy of it and going back is a
// copy the other way; nothing in it points anywhere. Settings, pictures,
// sounds, devices and clocks stay in Game around it.
#include <array>
#include <cstdint>
#include <type_traits>

#include "state/fields.h"
#include "state/one_based.h"
#include "state/records.h"

namespace skirmora {

// The game's rings of sound buffers, by what they play.
enum class Ring : int32_t { Laser, Rocket, LaserExp, RocketExp, ShipExp };
inline constexpr int32_t kRings = 5;
// How many buffers each ring has: copies of one sound heard at once.
inline constexpr std::array<int32_t, kRings> kRingSizes = {20, 20, 20, 20, 10};

struct WorldState {
  ShipTable Ships;
  OneBased<Spark, kSparkSlots> Sparks;
  int32_t SparkIndex = 0;
  // Each ring's buffer played last, 0 before its first play.
  std::array<int32_t, kRings> RingPositions{};
  // Where the game's random source stands (RandomSource says what it means).
  uint64_t RandomPosition = 0;
  // GetAngle's last angle in radians, read back for a zero-length direction.
  double LastAngle = 0;
  // Frames played since the ships were spawned.
  int64_t Frame = 0;
};

static_assert(std::is_trivially_copyable_v<WorldState>, "saving the game must be a plain copy");

// A hash of the whole state, every field of it.
inline uint64_t HashWorld(const WorldState& world) { return fields::HashLeaves(world); }

// The parts of the state a difference is named by, and a hash of each: what
// machines of one game compare to say where their games went apart.
inline constexpr size_t kWorldParts = 7;
inline constexpr std::array<const char*, kWorldParts> kWorldPartNames = {
    "ships", "projectiles", "sparks", "random source", "sound rings", "kept angle", "frame number"};
std::array<uint64_t, kWorldParts> HashParts(const WorldState& world);

// Where two states differ, as a check of the game against itself names it:
// "ships", "projectiles", "sparks", "random source", "sound rings", "kept
// angle", "frame number", or "state" for a field outside those; nullptr
// when they are the same to the bit.
const char* DifferingPart(const WorldState& a, const WorldState& b);

}  // namespace skirmora
