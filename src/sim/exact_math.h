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

}  // namespace skirmora
