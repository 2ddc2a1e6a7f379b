#pragma once
// What a frame shows and plays, in the order it does so: the step of the
// rules writes it, and the platform plays it afterwards (PlayOutput). Fixed
// in size, so a frame allocates nothing, and free of pointers, so a frame
// can be stepped without a single picture or sound loaded.
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#include "state/records.h"
#include "state/world.h"

namespace skirmora {

enum class Effect : uint8_t {
  Ship,       // ship Ship turned to Detail degrees
  Laser,      // a laser of ship Ship, turned to Detail degrees
  Rocket,     // a rocket of ship Ship, turned to Detail degrees
  Explosion,  // cell Detail of the explosion strip
  Spark,      // a spark
  Bar,        // ship Ship's health bar, Detail pixels wide
  BarFrame,   // the frame around a health bar
  Sound,      // buffer Detail of ring Ship (a Ring)
};

struct OutputItem {
  int32_t X = 0;  // where a picture's top left corner goes
  int32_t Y = 0;
  int32_t Detail = 0;
  Effect What = Effect::Spark;
  uint8_t Ship = 0;
};

// The most a frame can make: each ship its picture, 150 projectiles, an
// explosion and a bar in two parts, and every spark; a sound for each
// projectile that hits, two shots a ship and two deaths a ship (one before
// it comes back, one after).
inline constexpr size_t kMostDraws = kMaxShips * (1 + kBulletSlots + 1 + 2) + kSparkSlots;
inline constexpr size_t kMostSounds = kMaxShips * kBulletSlots + kMaxShips * 2 + kMaxShips * 2;

class FrameOutput {
 public:
  void Clear() { count_ = 0; }

  void Draw(Effect what, int32_t x, int32_t y, int32_t ship = 0, int32_t detail = 0) {
    Add({x, y, detail, what, static_cast<uint8_t>(ship)});
  }
  void Play(Ring ring, int32_t buffer) { Add({0, 0, buffer, Effect::Sound, static_cast<uint8_t>(ring)}); }

  std::span<const OutputItem> Items() const { return {items_.data(), count_}; }

 private:
  void Add(const OutputItem& item) {
    assert(count_ < items_.size());
    if (count_ < items_.size()) items_[count_++] = item;
  }

  std::array<OutputItem, kMostDraws + kMostSounds> items_;
  size_t count_ = 0;
};

}  // namespace skirmora
