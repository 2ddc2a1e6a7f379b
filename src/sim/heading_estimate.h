#pragma once
// The whole-degree heading GetAngle gives toward (dx, dy), estimated for four
// directions at once without the full arctangent, and marked sure only
// where the estimate cannot round otherwise than GetAngle's own steps.
//
// The arctangent costs more than the rest of a homing projectile's step,
// yet of its result only the rounding to whole degrees counts. The estimate
// works in single precision, four lanes to a register: the arctangent in
// degrees, rounded, then GetAngle's turn by pi or 2 pi added as the whole
// 180 or 360 degrees it is (a whole number does not move a rounding).
// Every step of it is off by a few units in the last place of single
// precision at most, which at under 90 degrees sums to below 3e-5 degrees
// (the tests see below 1e-5); GetAngle's own steps after its arctangent
// differ from the exact degrees by far less. So wherever the estimate lies
// more than kSureMargin from a half degree, GetAngle rounds to the same
// whole degree. What lies nearer (two directions in a thousand) is left to
// GetAngle itself.
#include <cstdint>

#include "platform/simd.h"
#include "sim/rules.h"

namespace skirmora {

// Over 30 times the largest difference the estimate can make, in degrees.
inline constexpr float kSureMargin = 1e-3f;

static_assert(sizeof(Direction) == 2 * sizeof(double), "read as one pair of doubles");

#if SKIRMORA_SSE2
namespace estimate {

inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
inline __m128 Abs(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
inline __m128 Times(__m128 v, float c) { return _mm_mul_ps(v, _mm_set1_ps(c)); }
inline __m128 Plus(__m128 v, float c) { return _mm_add_ps(v, _mm_set1_ps(c)); }
// The masks of two comparisons of two doubles each, as four 32-bit lanes.
inline __m128 Pack(__m128d low, __m128d high) {
  return _mm_shuffle_ps(_mm_castpd_ps(low), _mm_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0));
}

}  // namespace estimate

// The arctangent of dy / dx in degrees, -90..90, in each lane. Folded by the
// symmetries of the arctangent to a ratio r with |r| <= tan(pi / 8), where
// atan(r) = r * p(r * r) with p a polynomial of the fourth degree fitted at
// the Chebyshev points of that range (within 4e-7 degrees over all of it).
inline __m128 EstimateArctanDegrees(__m128 dy, __m128 dx) {
  using namespace estimate;
  const __m128 ax = Abs(dx);
  const __m128 ay = Abs(dy);
  const __m128 low = _mm_min_ps(ax, ay);
  const __m128 high = _mm_max_ps(ax, ay);
  // Past tan(pi / 8): atan(t) = 45 degrees + atan((t - 1) / (t + 1)), t = low / high.
  const __m128 past = _mm_cmpgt_ps(low, Times(high, 0.41421356f));
  const __m128 r = _mm_div_ps(Select(past, _mm_sub_ps(low, high), low), Select(past, _mm_add_ps(low, high), high));
  const __m128 z = _mm_mul_ps(r, r);
  __m128 p = Plus(Times(z, 4.5700757f), -7.9345996f);
  p = Plus(_mm_mul_ps(p, z), 11.444306f);
  p = Plus(_mm_mul_ps(p, z), -19.098279f);
  p = Plus(_mm_mul_ps(p, z), 57.295778f);
  __m128 a = _mm_add_ps(_mm_mul_ps(r, p), _mm_and_ps(past, _mm_set1_ps(45)));
  // Steeper than 45 degrees: atan(|dy / dx|) = 90 degrees - atan(|dx / dy|).
  a = Select(_mm_cmpgt_ps(ay, ax), _mm_sub_ps(_mm_set1_ps(90), a), a);
  // The sign of the quotient.
  return _mm_xor_ps(a, _mm_and_ps(_mm_xor_ps(dx, dy), _mm_set1_ps(-0.0f)));
}

// The estimated headings toward four directions, as GetAngle's result
// rounded half to even and brought into 0..359, into heading[0..3]; returns
// which of the four are sure, one bit each. GetAngle turns its arctangent by
// pi, and back again for a direction to the right (dx > 0), or on by a
// second pi if that direction also points up (dy < 0): in all a turn of 180
// degrees to the left, 360 up and right, none down and right.
inline int EstimateHeadings(const Direction& to0, const Direction& to1, const Direction& to2, const Direction& to3,
                            int32_t* heading) {
  using namespace estimate;
  const __m128d d0 = _mm_loadu_pd(&to0.DX);
  const __m128d d1 = _mm_loadu_pd(&to1.DX);
  const __m128d d2 = _mm_loadu_pd(&to2.DX);
  const __m128d d3 = _mm_loadu_pd(&to3.DX);
  const __m128d dx01 = _mm_unpacklo_pd(d0, d1);
  const __m128d dy01 = _mm_unpackhi_pd(d0, d1);
  const __m128d dx23 = _mm_unpacklo_pd(d2, d3);
  const __m128d dy23 = _mm_unpackhi_pd(d2, d3);
  const __m128 dx = _mm_movelh_ps(_mm_cvtpd_ps(dx01), _mm_cvtpd_ps(dx23));
  const __m128 dy = _mm_movelh_ps(_mm_cvtpd_ps(dy01), _mm_cvtpd_ps(dy23));
  // The sides from the doubles: a tiny difference may have no sign in single precision.
  const __m128d zero = _mm_setzero_pd();
  const __m128i right = _mm_castps_si128(Pack(_mm_cmpgt_pd(dx01, zero), _mm_cmpgt_pd(dx23, zero)));
  const __m128i up = _mm_castps_si128(Pack(_mm_cmplt_pd(dy01, zero), _mm_cmplt_pd(dy23, zero)));

  const __m128 degrees = EstimateArctanDegrees(dy, dx);
  const __m128i whole = _mm_cvtps_epi32(degrees);  // half to even, as ToInt32
  const __m128i turn = _mm_or_si128(_mm_andnot_si128(right, _mm_set1_epi32(180)),
                                    _mm_and_si128(_mm_and_si128(right, up), _mm_set1_epi32(360)));
  const __m128i turned = _mm_add_epi32(whole, turn);  // 0..360
  const __m128i full = _mm_and_si128(_mm_cmpgt_epi32(turned, _mm_set1_epi32(359)), _mm_set1_epi32(360));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(heading), _mm_sub_epi32(turned, full));
  // Sure where the degrees lie more than the margin from a half, and only
  // where GetAngle takes an arctangent at all: |dx| > 1e-8 for certain.
  const __m128 fromHalf = Abs(Plus(Abs(_mm_sub_ps(degrees, _mm_cvtepi32_ps(whole))), -0.5f));
  const __m128 sure =
      _mm_and_ps(_mm_cmpgt_ps(fromHalf, _mm_set1_ps(kSureMargin)), _mm_cmpgt_ps(Abs(dx), _mm_set1_ps(1.01e-8f)));
  return _mm_movemask_ps(sure);
}
#endif

}  // namespace skirmora
