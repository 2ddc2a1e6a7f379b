#pragma once
// Cosine, sine and arctangent, correctly rounded: each result is the double
// nearest to the true value of the function at the given double. That is the
// one result no compiler, optimisation, C library or processor can change, so
// every build plays the same game to the bit. The C library's functions are
// off by a unit in the last place now and then, and the compiler folds
// constant calls with its own correctly rounded arithmetic, so neither may
// feed the rules.
//
// A fast evaluation in double-double arithmetic with a known error bound
// gives the result whenever the bound shows which double is nearest; in the
// few cases in a hundred thousand where the true value lies too near the
// halfway point between two doubles to tell, MPFR decides.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "platform/simd.h"
#include "sim/double_double.h"
#include "sim/exact_math_tables.h"
#include "state/rounding.h"

// The rules need every operation rounded once to double, as SSE2 does.
#if FLT_EVAL_METHOD != 0
#error "the rules need double arithmetic without extended precision"
#endif
#ifdef __FAST_MATH__
#error "the rules need IEEE arithmetic; build without -ffast-math"
#endif

namespace skirmora {

// An angle's cosine beside its sine: a move reads both at once.
struct CosSin {
  double Cos;
  double Sin;
};

// cos x and sin x, x in radians.
CosSin ExactCosSin(double x);

// cos x and sin x in plain double arithmetic, each within kCosSinEstimateError
// of the true value for |x| <= 32 (not a number beyond): for where only a
// rounding of the result counts, with the exact values to decide when the
// estimate lies too near the rounding's boundary.
inline constexpr double kCosSinEstimateError = 0x1p-48;
inline CosSin EstimateCosSin(double x);

// atan t, in radians, -pi/2..pi/2.
double ExactArctan(double t);

// The same through MPFR alone: the slow path, and what the tests compare with.
CosSin MpfrCosSin(double x);
double MpfrArctan(double t);

// The fast evaluations before their rounding, with the bounds they are
// trusted to, so that the tests can hold them to those bounds.
namespace exact_detail {

struct CosSinDD {
  DoubleDouble Cos;
  DoubleDouble Sin;
};

// Within kCosSinRelError |value| + kCosSinAbsError of the true cos x and sin x,
// for kMinFastAngle <= |x| <= kMaxFastAngle.
inline constexpr double kMinFastAngle = 0x1p-27;
inline constexpr double kMaxFastAngle = 32;
inline constexpr double kCosSinRelError = 0x1p-69;
inline constexpr double kCosSinAbsError = 0x1p-124;
CosSinDD FastCosSin(double x);

// Within kArctanRelError |value| of the true atan t, for
// kMinFastRatio <= |t| <= kMaxFastRatio.
inline constexpr double kMinFastRatio = 0x1p-27;
inline constexpr double kMaxFastRatio = 0x1p54;
inline constexpr double kArctanRelError = 0x1p-72;
DoubleDouble FastArctan(double t);

}  // namespace exact_detail

// Inline for the spark step, which takes many at once. ExactCosSin's
// reduction without its third part, the polynomials in double and
// the table's leading halves. r is off by at most 2^-53 |r| + 2^-80, sin r
// and cos r by a few units of 2^-53 (the terms left out are below 2^-61),
// the table by 2^-53, the products and their sum by three halves of 2^-53:
// below 2^-50 in all, trusted to kCosSinEstimateError, 2^-48.
inline CosSin EstimateCosSin(double x) {
  using namespace exact_detail::tables;
  if (!(std::fabs(x) <= exact_detail::kMaxFastAngle)) return {.Cos = NAN, .Sin = NAN};
  const double steps = RoundHalfEven(x * kStepsPerRadian);
  const double r = (x - steps * kPiOver64Parts[0]) - steps * kPiOver64Parts[1];
  const double z = r * r;
  const double sinR = r + r * z * (-1.0 / 6 + z * (1.0 / 120 - z * (1.0 / 5040)));
  const double cosR = 1 + z * (-0.5 + z * (1.0 / 24 - z * (1.0 / 720 - z * (1.0 / 40320))));
  const exact_detail::DoubleDouble(&step)[2] = kSinCosOfStep[static_cast<int32_t>(steps) & 127];
  const double s = step[0].Hi;
  const double c = step[1].Hi;
  return {.Cos = c * cosR - s * sinR, .Sin = s * cosR + c * sinR};
}

#if SKIRMORA_SSE2
// EstimateCosSin of two angles at once, step for step the same, so with the
// same bits; both within the same range.
inline void EstimateCosSinPair(const double (&x)[2], CosSin (&out)[2]) {
  using namespace exact_detail::tables;
  if (!(std::fabs(x[0]) <= exact_detail::kMaxFastAngle && std::fabs(x[1]) <= exact_detail::kMaxFastAngle)) {
    out[0] = EstimateCosSin(x[0]);
    out[1] = EstimateCosSin(x[1]);
    return;
  }
  const __m128d v = _mm_loadu_pd(x);
  // Half to even by the default rounding mode, as RoundHalfEven.
  const __m128i whole = _mm_cvtpd_epi32(_mm_mul_pd(v, _mm_set1_pd(kStepsPerRadian)));
  const __m128d steps = _mm_cvtepi32_pd(whole);
  const __m128d r = _mm_sub_pd(_mm_sub_pd(v, _mm_mul_pd(steps, _mm_set1_pd(kPiOver64Parts[0]))),
                               _mm_mul_pd(steps, _mm_set1_pd(kPiOver64Parts[1])));
  const __m128d z = _mm_mul_pd(r, r);
  const auto times = [](__m128d a, __m128d b) { return _mm_mul_pd(a, b); };
  const auto plus = [](double c, __m128d a) { return _mm_add_pd(_mm_set1_pd(c), a); };
  const auto minus = [](double c, __m128d a) { return _mm_sub_pd(_mm_set1_pd(c), a); };
  // r + r z (-1/6 + z (1/120 - z / 5040)) and 1 + z (-1/2 + z (1/24 - z (1/720 - z / 40320))).
  const __m128d sinR =
      _mm_add_pd(r, times(times(r, z), plus(-1.0 / 6, times(z, minus(1.0 / 120, times(z, _mm_set1_pd(1.0 / 5040)))))));
  const __m128d cosR = plus(
      1,
      times(z, plus(-0.5, times(z, minus(1.0 / 24, times(z, minus(1.0 / 720, times(z, _mm_set1_pd(1.0 / 40320)))))))));
  const int32_t j0 = _mm_cvtsi128_si32(whole) & 127;
  const int32_t j1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1)) & 127;
  const __m128d s = _mm_set_pd(kSinCosOfStep[j1][0].Hi, kSinCosOfStep[j0][0].Hi);
  const __m128d c = _mm_set_pd(kSinCosOfStep[j1][1].Hi, kSinCosOfStep[j0][1].Hi);
  const __m128d cosX = _mm_sub_pd(times(c, cosR), times(s, sinR));
  const __m128d sinX = _mm_add_pd(times(s, cosR), times(c, sinR));
  _mm_storeu_pd(&out[0].Cos, _mm_unpacklo_pd(cosX, sinX));
  _mm_storeu_pd(&out[1].Cos, _mm_unpackhi_pd(cosX, sinX));
}
#endif

}  // namespace skirmora
