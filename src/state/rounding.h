#pragma once
// "Converted to a whole number" and "rounded" in the rules mean half to even;
// never std::round (half away from zero) nor a cast (truncation).
#include <cfenv>
#include <cmath>
#include <cstdint>

#include "platform/simd.h"

namespace skirmora {

// Under the default rounding mode (to nearest, ties to even), bit for bit
// what std::nearbyint gives, signed zeros included. Below 2^51 adding and
// taking away 1.5 * 2^52 does the rounding in two additions instead of a
// library call: the rules convert several thousand values a frame.
inline double RoundHalfEven(double v) {
  constexpr double kShift = 0x1.8p52;
  const double magnitude = std::fabs(v);
  if (!(magnitude < 0x1p51)) return std::nearbyint(v);
  return std::copysign((magnitude + kShift) - kShift, v);
}

// The processor's own converting instruction rounds by the current mode,
// half to even by default: the same whole number as the rounding above, in
// one instruction instead of five. Like the cast it stands for, only for
// values within the range of int32_t.
inline int32_t ToInt32(double v) {
#if SKIRMORA_SSE2
  return _mm_cvtsd_si32(_mm_set_sd(v));
#else
  return static_cast<int32_t>(RoundHalfEven(v));
#endif
}

// Rounds to three decimals, half to even: ×1000, to a whole number, ÷1000.
inline double RoundTo3Decimals(double v) { return RoundHalfEven(v * 1000.0) / 1000.0; }

}  // namespace skirmora
