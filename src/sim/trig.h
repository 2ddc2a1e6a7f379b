#pragma once
// Cosine and sine of whole-degree headings, computed once with the same
// expression the rules would evaluate each time, so a lookup gives the very
// same bits as the call and costs nothing per frame.
#include <array>
#include <cmath>
#include <cstdint>

namespace skirmora {

// Headings 0..359, and up to 539 for the backward push (heading + 180).
inline constexpr int32_t kTrigDegrees = 540;

// A heading's cosine beside its sine: a move reads both at once.
struct CosSin {
  double Cos;
  double Sin;
};
using TrigTable = std::array<CosSin, kTrigDegrees>;

inline const TrigTable& Trig() {
  static const TrigTable table = [] {
    TrigTable t{};
    for (int32_t h = 0; h < kTrigDegrees; ++h) {
      const double radians = h * M_PI / 180;
      t[static_cast<size_t>(h)] = CosSin{std::cos(radians), std::sin(radians)};
    }
    return t;
  }();
  return table;
}

inline double CosDeg(int32_t h) { return Trig()[static_cast<size_t>(h)].Cos; }
inline double SinDeg(int32_t h) { return Trig()[static_cast<size_t>(h)].Sin; }

}  // namespace skirmora
