#include "state/world.h"

namespace skirmora {
namespace {

using fields::HashLeaves;

// The ship table with every projectile slot emptied: the ships alone.
ShipTable WithoutProjectiles(ShipTable ships) {
  for (Ship& s : ships.Entries) s.Bullets = {};
  return ships;
}

uint64_t ProjectilesOf(const ShipTable& ships) {
  uint64_t h = 0;
  for (const Ship& s : ships.Entries) h = h * 31 + HashLeaves(s.Bullets);
  return h;
}

}  // namespace

const char* DifferingPart(const WorldState& a, const WorldState& b) {
  if (HashWorld(a) == HashWorld(b)) return nullptr;
  if (HashLeaves(WithoutProjectiles(a.Ships)) != HashLeaves(WithoutProjectiles(b.Ships))) return "ships";
  if (ProjectilesOf(a.Ships) != ProjectilesOf(b.Ships)) return "projectiles";
  if (HashLeaves(a.Sparks) != HashLeaves(b.Sparks) || a.SparkIndex != b.SparkIndex) return "sparks";
  if (a.RandomPosition != b.RandomPosition) return "random source";
  if (a.RingPositions != b.RingPositions) return "sound rings";
  if (HashLeaves(a.LastAngle) != HashLeaves(b.LastAngle)) return "kept angle";
  if (a.Frame != b.Frame) return "frame number";
  return "state";
}

}  // namespace skirmora
