#pragma once
// The records every part of the game shares: ships with their projectile
// slots, sparks, and the ship table.
#include <cassert>
#include <cstdint>

#include "state/one_based.h"

namespace skirmora {

// What a projectile is, in Bullet::Kind: its picture and its hit sound.
inline constexpr int32_t kLaserKind = 0;
inline constexpr int32_t kRocketKind = 1;

struct Bullet {
  double X = 0;
  double Y = 0;
  int32_t Heading = 0;
  bool Alive = false;
  int32_t Speed = 0;
  int32_t Damage = 0;
  int32_t Kind = kLaserKind;
};

inline constexpr int32_t kBulletSlots = 150;
inline constexpr int32_t kSparkSlots = 150;
inline constexpr int32_t kMaxShips = 4;

struct Ship {
  int32_t BulletIndex = 0;
  double X = 0;
  double Y = 0;
  double VX = 0;
  double VY = 0;
  double Health = 0;
  int32_t Heading = 0;
  bool Alive = false;
  int32_t KeyLeft = 0;
  int32_t KeyRight = 0;
  int32_t KeyUp = 0;
  int32_t KeyDown = 0;
  int32_t KeyArmour = 0;
  int32_t KeyFire1 = 0;
  int32_t KeyFire2 = 0;
  int32_t KeyFire3 = 0;
  int32_t KeyHelp1 = 0;
  int32_t KeyHelp2 = 0;
  int32_t ExplosionX = 0;
  int32_t ExplosionY = 0;
  bool Exploding = false;
  double ExplosionFrame = 0;
  int32_t LaserCooldown = 0;
  int32_t RocketCooldown = 0;
  OneBased<Bullet, kBulletSlots> Bullets;
};

struct Spark {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Age = 0;
  int32_t Speed = 0;
  bool Alive = false;
  double Heading = 0;
  // Estimates of the cosine and sine of Heading, and the heading they were
  // taken for: a spark keeps its heading for life, so the spark step takes
  // them once (and the exact values where the estimates cannot decide).
  double HeadingCos = 1;
  double HeadingSin = 0;
  double TrigHeading = 0;
};

// The resizable 1-based ship table: at most four entries, 1..Count() valid.
// A plain aggregate, so the rules' state it sits in stays one copyable value
// whose fields can be walked; use Count, Resize and [] rather than its fields.
struct ShipTable {
  int32_t Count() const { return Used; }

  // Keeps the entries that remain; entries past the new end are gone, and
  // any that come back later start from zero.
  void Resize(int32_t count) {
    assert(count >= 0 && count <= kMaxShips);
    for (int32_t i = count + 1; i <= kMaxShips; ++i) Entries[i] = Ship{};
    Used = count;
  }

  Ship& operator[](int32_t i) {
    assert(i >= 1 && i <= Used);
    return Entries[i];
  }
  const Ship& operator[](int32_t i) const {
    assert(i >= 1 && i <= Used);
    return Entries[i];
  }

  OneBased<Ship, kMaxShips> Entries;
  int32_t Used = 0;
};

}  // namespace skirmora
