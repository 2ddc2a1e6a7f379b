#include "sim/exact_math.h"

#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "sim/mpfr_pool.h"
#include "state/rounding.h"

namespace skirmora {

using exact_detail::CosSinDD;
using exact_detail::DoubleDouble;

namespace {

using namespace exact_detail::tables;

// --- Error-free steps ---------------------------------------------------------
// Forced inline: as calls they cost more than their arithmetic. Each gives a rounded result and its exact rounding
// error. They hold under round-to-nearest without contraction (the build turns it off), away from overflow and
// underflow, which the ranges below keep far off.

[[gnu::always_inline]] inline DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// Only for |a| >= |b| (or a = 0).
[[gnu::always_inline]] inline DoubleDouble FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

[[gnu::always_inline]] inline DoubleDouble TwoProduct(double a, double b) {
  const double p = a * b;
#ifdef __FMA__
  return {p, std::fma(a, b, -p)};
#else
  // Each factor split into halves of 26 bits, whose products are exact.
  constexpr double kSplitter = 0x1p27 + 1;
  const double ca = kSplitter * a;
  const double ah = ca - (ca - a);
  const double al = a - ah;
  const double cb = kSplitter * b;
  const double bh = cb - (cb - b);
  const double bl = b - bh;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
#endif
}

// a b to about 2^-103 relative; the product of the two low parts is below that.
[[gnu::always_inline]] inline DoubleDouble Times(const DoubleDouble& a, const DoubleDouble& b) {
  const DoubleDouble p = TwoProduct(a.Hi, b.Hi);
  return FastTwoSum(p.Hi, p.Lo + (a.Hi * b.Lo + a.Lo * b.Hi));
}

// a + b to about 2^-104 of the larger.
[[gnu::always_inline]] inline DoubleDouble Plus(const DoubleDouble& a, const DoubleDouble& b) {
  const DoubleDouble s = TwoSum(a.Hi, b.Hi);
  return FastTwoSum(s.Hi, s.Lo + (a.Lo + b.Lo));
}

[[gnu::always_inline]] inline DoubleDouble Negated(const DoubleDouble& a) { return {-a.Hi, -a.Lo}; }

// v - fraction v^3 + tail for a small v (tail: the higher terms of an odd
// series, in double), with v^3 in double-double to about 2^-100:
// v^3 = vh^3 + 3 vh^2 vl + smaller terms. square is vh^2.
[[gnu::always_inline]] inline DoubleDouble OddSeries(const DoubleDouble& v, const DoubleDouble& square,
                                                     const DoubleDouble& fraction, double tail) {
  DoubleDouble cube = TwoProduct(square.Hi, v.Hi);
  cube.Lo += square.Lo * v.Hi + 3 * square.Hi * v.Lo;
  const DoubleDouble term = Times(cube, fraction);
  const DoubleDouble head = FastTwoSum(v.Hi, -term.Hi);
  return FastTwoSum(head.Hi, head.Lo + ((v.Lo - term.Lo) + tail));
}

// --- Rounding ------------------------------------------------------------------

[[gnu::always_inline]] inline double NextUp(double v) {
  const auto bits = std::bit_cast<int64_t>(v);
  return std::bit_cast<double>(v >= 0 ? bits + 1 : bits - 1);
}
[[gnu::always_inline]] inline double NextDown(double v) { return -NextUp(-v); }

// Whether every value within `error` of v.Hi + v.Lo (v as FastTwoSum leaves
// it, so v.Hi is the double nearest v.Hi + v.Lo) rounds to v.Hi: whether the
// interval stays clear of the halfway points to the neighbours of v.Hi. The
// halves of the gaps are exact; the sum |Lo| + error, rounded, may fall short
// of the true one by 2^-106 |Hi| at most, which each caller's error bound
// covers many times over.
[[gnu::always_inline]] inline bool RoundsToHi(const DoubleDouble& v, double error) {
  const double gap = v.Lo >= 0 ? NextUp(v.Hi) - v.Hi : v.Hi - NextDown(v.Hi);
  return std::fabs(v.Lo) + error < 0.5 * gap;
}

}  // namespace

// --- Cosine and sine -------------------------------------------------------------
//
// x = k pi/64 + r with |r| <= pi/128 (a hair more, as k comes from a rounded
// product); then with S, C the sine and cosine of k pi/64 from the table,
//   sin x = S cos r + C sin r,   cos x = C cos r - S sin r.
// The error budget, relative unless said:
// - r: x - k P1 is exact (P1 has 42 bits, |k| < 2^11, and Sterbenz's lemma
//   holds for k != 0); k P2 is exact; the rest rounds at about 2^-106 |r|,
//   and pi/64 - P1 - P2 - P3 is below 2^-146, so r is off by under
//   2^-105 |r| + 2^-134.
// - sin r = r - r^3/6 + r^5 (1/120 - r^2/5040 + ...), with r^3/6 in
//   double-double and the tail in double: the tail is below 2^-28 |r| and
//   good to 2^-50 of itself, the terms left out below 2^-96: under 2^-77.
// - cos r = 1 - r^2/2 + r^4 (1/24 - ...), r^2 in double-double, the tail
//   below 2^-26 and good to 2^-50 of itself: under 2^-75, near 1.
// - The table and the products add about 2^-103. The two products can
//   cancel by a factor of 2 at most (S and C sin r shrink together only near
//   a zero of the sine, where S is 0 exactly), so the result is good to
//   2^-73 of itself; trusted to kCosSinRelError, 2^-69, with room to spare.
// - Near a zero of the sine or cosine the result is about r, and the
//   absolute 2^-134 of r's error counts: kCosSinAbsError covers it.

CosSinDD exact_detail::FastCosSin(double x) {
  const double steps = RoundHalfEven(x * kStepsPerRadian);
  const DoubleDouble head = TwoSum(x - steps * kPiOver64Parts[0], -(steps * kPiOver64Parts[1]));
  const DoubleDouble r = TwoSum(head.Hi, head.Lo - steps * kPiOver64Parts[2]);

  const DoubleDouble square = TwoProduct(r.Hi, r.Hi);
  const double z = square.Hi;

  const double sinTail = r.Hi * z * z * (1.0 / 120 - z * (1.0 / 5040 - z * (1.0 / 362880 - z * (1.0 / 39916800))));
  const DoubleDouble sinR = OddSeries(r, square, kOneSixth, sinTail);

  // r^2 / 2 = square / 2 + r.Hi r.Lo, the rest below 2^-106.
  const double halfSquareLo = 0.5 * square.Lo + r.Hi * r.Lo;
  const double cosTail =
      z * z * (1.0 / 24 - z * (1.0 / 720 - z * (1.0 / 40320 - z * (1.0 / 3628800 - z * (1.0 / 479001600)))));
  DoubleDouble cosR = FastTwoSum(1, -0.5 * z);
  cosR = FastTwoSum(cosR.Hi, cosR.Lo + (cosTail - halfSquareLo));

  // The table repeats every 128 steps; & 127 also folds negative counts.
  const DoubleDouble(&step)[2] = kSinCosOfStep[static_cast<int32_t>(steps) & 127];
  const DoubleDouble& s = step[0];
  const DoubleDouble& c = step[1];
  return {.Cos = Plus(Times(c, cosR), Negated(Times(s, sinR))), .Sin = Plus(Times(s, cosR), Times(c, sinR))};
}

CosSin MpfrCosSin(double x) {
  UseMpfrPool();
  MPFR_DECL_INIT(v, 53);  // on the stack; MPFR's temporaries come from the pool
  MPFR_DECL_INIT(s, 53);
  MPFR_DECL_INIT(c, 53);
  mpfr_set_d(v, x, MPFR_RNDN);
  mpfr_sin_cos(s, c, v, MPFR_RNDN);
  return {.Cos = mpfr_get_d(c, MPFR_RNDN), .Sin = mpfr_get_d(s, MPFR_RNDN)};
}

CosSin ExactCosSin(double x) {
  using namespace exact_detail;
  const double magnitude = std::fabs(x);
  // Below 2^-27, cos x rounds to 1 and sin x to x (also for 0 and -0):
  // x^2/2 and x^2/6 lie under a quarter of the last place.
  if (magnitude < kMinFastAngle) return {.Cos = 1, .Sin = x};
  if (magnitude <= kMaxFastAngle) {
    const CosSinDD near = FastCosSin(x);
    const double cosError = kCosSinRelError * std::fabs(near.Cos.Hi) + kCosSinAbsError;
    const double sinError = kCosSinRelError * std::fabs(near.Sin.Hi) + kCosSinAbsError;
    if (RoundsToHi(near.Cos, cosError) && RoundsToHi(near.Sin, sinError)) {
      return {.Cos = near.Cos.Hi, .Sin = near.Sin.Hi};
    }
  }
  return MpfrCosSin(x);  // too near a halfway point to tell, far out, or not a number
}

// --- Arctangent ----------------------------------------------------------------
//
// With u = |t| or, for |t| > 1, u = 1/|t| (and atan |t| = pi/2 - atan u), and
// c = j/64 near u,
//   atan u = atan c + atan v,   v = (u - c) / (1 + u c),   |v| <= 1/128,
// where for u = 1/a (a = |t|) v is (1 - a c) / (a + c), so that only the
// quotient needs a division in double-double, and 1/a only to pick c. The
// numerator and denominator come exact or to 2^-106, the quotient to 2^-104.
// atan v = v - v^3/3 + v^5 (1/5 - v^2/7 + ...), v^3/3 in double-double,
// the tail (below 2^-30 |v|) in double, the terms left out below 2^-87 |v|.
// atan c and atan v can cancel by a factor of 2 at most, and pi/2 - atan u
// not at all (atan u <= pi/4): good to 2^-77; trusted to kArctanRelError,
// 2^-72.

DoubleDouble exact_detail::FastArctan(double t) {
  const double a = std::fabs(t);
  const bool inverted = a > 1;
  const double j = RoundHalfEven((inverted ? 1 / a : a) * 64);  // 0..64
  const double c = j * (1.0 / 64);

  DoubleDouble numerator{};
  DoubleDouble denominator{};
  if (j == 0 && !inverted) {
    numerator = {a, 0};
    denominator = {1, 0};
  } else if (inverted) {
    // 1 - a c: a c lies within [1/2, 2] (c is 0 or within 1/128 of 1/a, at
    // least 1/64), so the leading difference is exact.
    const DoubleDouble ac = TwoProduct(a, c);
    numerator = TwoSum(1 - ac.Hi, -ac.Lo);
    denominator = TwoSum(a, c);
  } else {
    // a - c is exact (Sterbenz: c/2 <= a <= 2c), and 1 + a c <= 2.
    numerator = {a - c, 0};
    const DoubleDouble ac = TwoProduct(a, c);
    denominator = FastTwoSum(1, ac.Hi);
    denominator = FastTwoSum(denominator.Hi, denominator.Lo + ac.Lo);
  }
  // The quotient from one reciprocal: q, then the remainder, whose leading
  // difference is exact, times the reciprocal again.
  const double reciprocal = 1 / denominator.Hi;
  const double q = numerator.Hi * reciprocal;
  const DoubleDouble qd = TwoProduct(q, denominator.Hi);
  const double remainder = (((numerator.Hi - qd.Hi) - qd.Lo) + numerator.Lo) - q * denominator.Lo;
  const DoubleDouble v = FastTwoSum(q, remainder * reciprocal);

  const DoubleDouble square = TwoProduct(v.Hi, v.Hi);
  const double z = square.Hi;
  const double tail = v.Hi * z * z * (1.0 / 5 - z * (1.0 / 7 - z * (1.0 / 9 - z * (1.0 / 11))));
  const DoubleDouble atanV = OddSeries(v, square, kOneThird, tail);

  DoubleDouble angle = Plus(kArctanOfStep[static_cast<int32_t>(j)], atanV);
  if (inverted) angle = Plus(kPiOver2, Negated(angle));
  return t < 0 ? Negated(angle) : angle;
}

double MpfrArctan(double t) {
  UseMpfrPool();
  MPFR_DECL_INIT(v, 53);
  mpfr_set_d(v, t, MPFR_RNDN);
  mpfr_atan(v, v, MPFR_RNDN);
  return mpfr_get_d(v, MPFR_RNDN);
}

double ExactArctan(double t) {
  using namespace exact_detail;
  const double a = std::fabs(t);
  // Below 2^-27, atan t rounds to t (t^3/3 lies under a quarter of the last
  // place); not a number stays one.
  if (!(a >= kMinFastRatio)) return t;
  // Beyond 2^54, pi/2 - 1/|t| rounds to pi/2, as does infinity.
  if (a > kMaxFastRatio) return std::copysign(kPiOver2.Hi, t);
  const DoubleDouble near = FastArctan(t);
  if (RoundsToHi(near, kArctanRelError * std::fabs(near.Hi))) return near.Hi;
  return MpfrArctan(t);
}

}  // namespace skirmora
