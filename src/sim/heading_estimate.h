#pragma once
// The whole-degree heading GetAngle gives toward (dx, dy), estimated for two
// directions at once without the library arctangent, and marked sure only
// where the estimate cannot round otherwise than GetAngle's own steps.
//
// The arctangent costs more than the rest of a homing projectile's step,
// yet of its result only the rounding to whole degrees counts. The estimate
// below is within 1e-9 radians of the true arctangent (the library's is
// within a unit in the last place of it), and the steps after it (plus and
// minus pi, to degrees) differ from GetAngle's by a few units in the last
// place, so its degrees lie within 1e-7 of GetAngle's. Wherever they lie
// more than kSureMargin from a half degree, both round to the same whole
// degree. What lies nearer a half than that (a few directions in 100,000)
// is left to GetAngle itself.
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sim/rules.h"

namespace skirmora {

// 100 times the largest difference the estimate can make, in degrees.
inline constexpr double kSureMargin = 1e-5;

struct HeadingEstimate {
  int32_t Degrees;  // GetAngle's result rounded half to even, 0..360
  bool Sure;
};

#if defined(__SSE2__)
namespace estimate {

inline __m128d Select(__m128d mask, __m128d yes, __m128d no) {
  return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}
inline __m128d Abs(__m128d v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
inline __m128d Times(__m128d v, double c) { return _mm_mul_pd(v, _mm_set1_pd(c)); }
inline __m128d Plus(__m128d v, double c) { return _mm_add_pd(v, _mm_set1_pd(c)); }

}  // namespace estimate

// The arctangent of dy / dx in each half, to within 1e-9 (|dx| > 1e-8 in
// both). Folded by the symmetries of the arctangent to a ratio r with
// |r| <= tan(pi / 8), where atan(r) = r * p(r * r) with p a polynomial of
// the fifth degree fitted at the Chebyshev points of that range: within
// 2.3e-10 of the arctangent over all of it.
inline __m128d EstimateArctan(__m128d dy, __m128d dx) {
  using namespace estimate;
  const __m128d ax = Abs(dx);
  const __m128d ay = Abs(dy);
  const __m128d low = _mm_min_pd(ax, ay);
  const __m128d high = _mm_max_pd(ax, ay);
  // Past tan(pi / 8): atan(t) = pi / 4 + atan((t - 1) / (t + 1)), t = low / high.
  const __m128d past = _mm_cmpgt_pd(low, Times(high, 0.41421356237309503));
  const __m128d r = _mm_div_pd(Select(past, _mm_sub_pd(low, high), low), Select(past, _mm_add_pd(low, high), high));
  // p in Estrin's form: its parts in parallel rather than one long chain.
  const __m128d z = _mm_mul_pd(r, r);
  const __m128d z2 = _mm_mul_pd(z, z);
  const __m128d z4 = _mm_mul_pd(z2, z2);
  const __m128d p01 = Plus(Times(z, -0.3333330689280395), 0.9999999993712211);
  const __m128d p23 = Plus(Times(z, -0.14239532425151008), 0.1999818302788974);
  const __m128d p45 = Plus(Times(z, -0.06026300525492742), 0.10569826983606682);
  const __m128d p = _mm_add_pd(_mm_add_pd(p01, _mm_mul_pd(z2, p23)), _mm_mul_pd(z4, p45));
  __m128d a = _mm_add_pd(_mm_mul_pd(r, p), _mm_and_pd(past, _mm_set1_pd(M_PI / 4)));
  // Steeper than 45 degrees: atan(|dy / dx|) = pi / 2 - atan(|dx / dy|).
  a = Select(_mm_cmpgt_pd(ay, ax), _mm_sub_pd(_mm_set1_pd(M_PI / 2), a), a);
  // The sign of the quotient.
  return _mm_xor_pd(a, _mm_and_pd(_mm_xor_pd(dx, dy), _mm_set1_pd(-0.0)));
}

// The estimated headings of two directions. GetAngle turns its arctangent
// by pi, and back again for a direction to the right (dx > 0), or on by a
// second pi if that direction also points up (dy < 0): together a turn by
// pi to the left, by 2 pi up and right, none down and right.
inline void EstimateHeadingPair(double dx0, double dy0, double dx1, double dy1, HeadingEstimate& e0,
                                HeadingEstimate& e1) {
  using namespace estimate;
  const __m128d dx = _mm_set_pd(dx1, dx0);
  const __m128d dy = _mm_set_pd(dy1, dy0);
  const __m128d right = _mm_cmpgt_pd(dx, _mm_setzero_pd());
  const __m128d up = _mm_cmplt_pd(dy, _mm_setzero_pd());
  const __m128d turn = _mm_or_pd(_mm_andnot_pd(right, _mm_set1_pd(M_PI)), _mm_and_pd(_mm_and_pd(right, up), _mm_set1_pd(2 * M_PI)));
  const __m128d degrees = Times(_mm_add_pd(EstimateArctan(dy, dx), turn), 180 / M_PI);
  const __m128i whole = _mm_cvtpd_epi32(degrees);  // half to even, as ToInt32
  // Sure where the degrees lie more than the margin from a half, and only
  // where GetAngle takes an arctangent at all.
  const __m128d fromHalf = Abs(Plus(Abs(_mm_sub_pd(degrees, _mm_cvtepi32_pd(whole))), -0.5));
  const __m128d sure = _mm_and_pd(_mm_cmpgt_pd(fromHalf, _mm_set1_pd(kSureMargin)),
                                  _mm_cmpgt_pd(Abs(dx), _mm_set1_pd(1e-8)));
  const int mask = _mm_movemask_pd(sure);
  e0 = HeadingEstimate{_mm_cvtsi128_si32(whole), (mask & 1) != 0};
  e1 = HeadingEstimate{_mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1)), (mask & 2) != 0};
}
#endif

}  // namespace skirmora
