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
CosSin EstimateCosSin(double x);

// atan t, in radians, -pi/2..pi/2.
double ExactArctan(double t);

// The same through MPFR alone: the slow path, and what the tests compare with.
CosSin MpfrCosSin(double x);
double MpfrArctan(double t);

// The fast evaluations before their rounding, with the bounds they are
// trusted to, so that the tests can hold them to those bounds.
namespace exact_detail {

// A value as the sum of two doubles, Lo below half a unit in the last place of Hi.
struct DoubleDouble {
  double Hi;
  double Lo;
};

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

}  // namespace skirmora
