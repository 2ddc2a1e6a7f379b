#pragma once
// The pieces of the projectile engine (projectile_engine.cpp) that the tests
// hold to the rules one by one.
#include <cstdint>

#include "platform/simd.h"
#include "sim/targets.h"
#include "state/records.h"

namespace skirmora {

#if SKIRMORA_SSE2
// The places of the ships to home on, each in both halves of a register.
struct TargetLanes {
  int32_t Count = 0;
  __m128d X[kMaxShips];
  __m128d Y[kMaxShips];
};

inline TargetLanes InLanes(const Targets& targets) {
  TargetLanes lanes;
  lanes.Count = targets.Count;
  for (size_t c = 0; c < static_cast<size_t>(targets.Count); ++c) {
    lanes.X[c] = _mm_set1_pd(targets.X[c]);
    lanes.Y[c] = _mm_set1_pd(targets.Y[c]);
  }
  return lanes;
}

// AimAtNearest for two projectiles at once, one in each half of a register,
// without branches: the same squares, roots (sqrtpd rounds as std::sqrt
// does), comparisons and rounded best distance, so the same target. The
// test of the square against the best distance squared is left out: the
// root is correctly rounded and the best distance a whole number, so a
// square at or above its square has a root at or above it, and the test of
// the root alone decides the same.
inline void AimPairAtNearest(const Bullet& b0, const Bullet& b1, const TargetLanes& targets, Aim& a0, Aim& a1) {
  const __m128d x = _mm_set_pd(b1.X, b0.X);
  const __m128d y = _mm_set_pd(b1.Y, b0.Y);
  __m128d best = _mm_set1_pd(kProjectileSearchStart);
  __m128d found = _mm_setzero_pd();
  __m128d bestDX = _mm_setzero_pd();
  __m128d bestDY = _mm_setzero_pd();
  for (int32_t n = 0; n < targets.Count; ++n) {
    const size_t c = static_cast<size_t>(n);
    const __m128d dx = _mm_sub_pd(targets.X[c], x);
    const __m128d dy = _mm_sub_pd(targets.Y[c], y);
    const __m128d d = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
    const __m128d nearer = _mm_cmplt_pd(d, best);
    const __m128d rounded = _mm_cvtepi32_pd(_mm_cvtpd_epi32(d));
    best = _mm_or_pd(_mm_and_pd(nearer, rounded), _mm_andnot_pd(nearer, best));
    found = _mm_or_pd(found, nearer);
    bestDX = _mm_or_pd(_mm_and_pd(nearer, dx), _mm_andnot_pd(nearer, bestDX));
    bestDY = _mm_or_pd(_mm_and_pd(nearer, dy), _mm_andnot_pd(nearer, bestDY));
  }
  const int mask = _mm_movemask_pd(found);
  const __m128d highDX = _mm_unpackhi_pd(bestDX, bestDX);
  const __m128d highDY = _mm_unpackhi_pd(bestDY, bestDY);
  a0 = (mask & 1) != 0 ? Aim{true, {_mm_cvtsd_f64(bestDX), _mm_cvtsd_f64(bestDY)}} : Aim{false, {0, 0}};
  a1 = (mask & 2) != 0 ? Aim{true, {_mm_cvtsd_f64(highDX), _mm_cvtsd_f64(highDY)}} : Aim{false, {0, 0}};
}
#endif

}  // namespace skirmora
