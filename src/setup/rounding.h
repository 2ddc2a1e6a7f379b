#pragma once
// "Converted to a whole number" and "rounded" in the rules mean half to even,
// the way the original run time converted reals; never std::round (half away
// from zero) nor a cast (truncation).
#include <cfenv>
#include <cmath>
#include <cstdint>

namespace skirmora {

// Under the default rounding mode (to nearest, ties to even).
inline double RoundHalfEven(double v) { return std::nearbyint(v); }

inline int32_t ToInt32(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Rounds to three decimals, half to even: ×1000, to a whole number, ÷1000.
inline double RoundTo3Decimals(double v) { return std::nearbyint(v * 1000.0) / 1000.0; }

}  // namespace skirmora
