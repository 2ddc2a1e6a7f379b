#pragma once
// Cosine and sine of whole-degree headings, taken once and correctly rounded,
// so that a lookup costs nothing per frame and gives the same bits on every
// build.
#include <array>
#include <cmath>
#include <cstdint>

#include "sim/exact_math.h"

namespace skirmora {

// Headings 0..359, and up to 539 for the backward push (heading + 180).
inline constexpr int32_t kTrigDegrees = 540;

using TrigTable = std::array<CosSin, kTrigDegrees>;

// Degrees to radians as the rules write it: h pi / 180, rounded at each step.
inline double Radians(double degrees) { return degrees * M_PI / 180; }

// Built before main from the correctly rounded values, so a lookup reads a
// plain table, with no first-use check in the projectile loop.
extern const TrigTable kTrigTable;
inline const TrigTable& Trig() { return kTrigTable; }

inline double CosDeg(int32_t h) { return Trig()[static_cast<size_t>(h)].Cos; }
inline double SinDeg(int32_t h) { return Trig()[static_cast<size_t>(h)].Sin; }

}  // namespace skirmora
