#pragma once
// The figures of play that more than the rules need: the pilots fly by them
// too, and must never fly by a copy that has drifted from the rules.
#include <cstdint>

namespace skirmora {

// The screen, in pixels: a ship that flies past an edge comes on at the other.
inline constexpr int32_t kScreenWidth = 1024;
inline constexpr int32_t kScreenHeight = 768;

inline constexpr int32_t kTurn = 2;  // degrees a ship turns in a frame

// Pixels a projectile flies in a frame.
inline constexpr int32_t kLaserSpeed = 10;
inline constexpr int32_t kRocketSpeed = 5;

inline constexpr double kMuzzle = 35;    // a shot leaves this far ahead of the ship's centre
inline constexpr double kHitReach = 25;  // a projectile hits a ship this near its centre

}  // namespace skirmora
