/*
 * Hashes the game state part by part, so that two states that went apart can be told by name.
 * HashParts fills its array in the order of kWorldPartNames, because DifferingPart uses one index
 * for both.
 */
#include "state/world.h"

namespace skirmora {
namespace {

using fields::HashLeaves;

// The ship table with every projectile slot emptied: the ships alone.
ShipTable WithoutProjectiles(ShipTable ships) {
  for (Ship& s : ships.Entries) s.Bullets = {};
  return ships;
}

// Multiplying by 31 makes the ships' order count.
uint64_t ProjectilesOf(const ShipTable& ships) {
  uint64_t h = 0;
  for (const Ship& s : ships.Entries) h = h * 31 + HashLeaves(s.Bullets);
  return h;
}

}  // namespace

std::array<uint64_t, kWorldParts> HashParts(const WorldState& w) {
  // Hashed without projectiles, so a differing projectile is named "projectiles", not "ships".
  return {HashLeaves(WithoutProjectiles(w.Ships)),
          ProjectilesOf(w.Ships),
          HashLeaves(w.Sparks) * 31 + static_cast<uint32_t>(w.SparkIndex),
          w.RandomPosition,
          HashLeaves(w.RingPositions),
          HashLeaves(w.LastAngle),
          static_cast<uint64_t>(w.Frame)};
}

const char* DifferingPart(const WorldState& a, const WorldState& b) {
  if (HashWorld(a) == HashWorld(b)) return nullptr;
  const auto pa = HashParts(a), pb = HashParts(b);
  for (size_t i = 0; i < kWorldParts; ++i) {
    if (pa[i] != pb[i]) return kWorldPartNames[i];
  }
  return "state";
}

}  // namespace skirmora
