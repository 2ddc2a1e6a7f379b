// The rules' trigonometry against MPFR, whose results are correctly rounded
// by construction: the whole-degree table entry by entry, a million spark
// headings and a million arctangents of the kinds the game takes, the far
// edges, the cases nearest a halfway point, and the fast evaluations held to
// the error bounds their rounding relies on.
#include "sim/exact_math.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "sim/mpfr_pool.h"
#include "sim/rules.h"
#include "sim/trig.h"
#include "state/random.h"

namespace skirmora {
namespace {

using exact_detail::DoubleDouble;

enum class Fn { Sin, Cos, Atan };

const char* Name(Fn fn) { return fn == Fn::Sin ? "sin" : fn == Fn::Cos ? "cos" : "atan"; }

// fn(x) to `bits` bits, rounded to nearest, into `out`.
void Evaluate(Fn fn, double x, mpfr_ptr out) {
  MPFR_DECL_INIT(v, 53);
  mpfr_set_d(v, x, MPFR_RNDN);
  switch (fn) {
    case Fn::Sin: mpfr_sin(out, v, MPFR_RNDN); break;
    case Fn::Cos: mpfr_cos(out, v, MPFR_RNDN); break;
    case Fn::Atan: mpfr_atan(out, v, MPFR_RNDN); break;
  }
}

// The correctly rounded double, computed here independently of the game's own MPFR path.
double Reference(Fn fn, double x) {
  MPFR_DECL_INIT(r, 53);
  Evaluate(fn, x, r);
  return mpfr_get_d(r, MPFR_RNDN);
}

// |v - fn(x)|, from 200 bits.
double ErrorOf(Fn fn, double x, const DoubleDouble& v) {
  MPFR_DECL_INIT(exact, 200);
  Evaluate(fn, x, exact);
  mpfr_sub_d(exact, exact, v.Hi, MPFR_RNDN);
  mpfr_sub_d(exact, exact, v.Lo, MPFR_RNDN);
  return std::fabs(mpfr_get_d(exact, MPFR_RNDN));
}

bool SameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// Counts (and names the first few of) the arguments whose result is not the reference.
class Mismatches {
 public:
  void Check(Fn fn, double x, double got) {
    const double want = Reference(fn, x);
    if (SameBits(got, want)) return;
    if (++count_ <= 5) ADD_FAILURE() << Name(fn) << "(" << std::hexfloat << x << ") = " << got << ", not " << want;
  }
  void Check(double x, const CosSin& got) {
    Check(Fn::Cos, x, got.Cos);
    Check(Fn::Sin, x, got.Sin);
  }
  int Count() const { return count_; }

 private:
  int count_ = 0;
};

// Uniform in [low, high), from the game's own generator.
double Uniform(SeededStream& random, double low, double high) { return low + random.Next() * (high - low); }

TEST(ExactMath, DegreeTableIsCorrectlyRounded) {
  Mismatches wrong;
  for (int32_t h = 0; h < kTrigDegrees; ++h) wrong.Check(Radians(h), {CosDeg(h), SinDeg(h)});
  EXPECT_EQ(wrong.Count(), 0);
}

// Headings r x 359 as a spark burst draws them, in radians as the spark step takes them.
TEST(ExactMath, MillionSparkHeadingsAreCorrectlyRounded) {
  SeededStream random(1.0f);
  Mismatches wrong;
  for (int n = 0; n < 1'000'000; ++n) {
    const double x = Radians(random.Next() * 359);
    wrong.Check(x, ExactCosSin(x));
  }
  EXPECT_EQ(wrong.Count(), 0);
}

// GetAngle's quotients dy / dx between points on and around the screen, and
// ratios over the whole range the fast evaluation covers.
TEST(ExactMath, MillionArctangentsAreCorrectlyRounded) {
  SeededStream random(2.0f);
  Mismatches wrong;
  for (int n = 0; n < 500'000; ++n) {
    const double dx = Uniform(random, -200, 1224) - Uniform(random, 0, 1024);
    const double dy = Uniform(random, -200, 968) - Uniform(random, 0, 768);
    if (!AngleNeedsArctan(dx)) continue;
    wrong.Check(Fn::Atan, dy / dx, ExactArctan(dy / dx));
  }
  for (int n = 0; n < 500'000; ++n) {
    const double t = std::ldexp(Uniform(random, -1, 1), static_cast<int>(Uniform(random, -30, 58)));
    wrong.Check(Fn::Atan, t, ExactArctan(t));
  }
  EXPECT_EQ(wrong.Count(), 0);
}

TEST(ExactMath, FarEdges) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kSmallest = std::numeric_limits<double>::denorm_min();
  // Either side of each switch between the ways of evaluating, the zeros,
  // the points nearest the zeros of sine and cosine, and what is not a number.
  const double angles[] = {0,           -0.0,
                           kSmallest,   1e-300,
                           0x1p-27,     std::nextafter(0x1p-27, 0),
                           -0x1p-27,    M_PI / 2,
                           M_PI,        3 * M_PI / 2,
                           2 * M_PI,    -M_PI,
                           32,          -32,
                           32.00000001, 1e6,
                           1e300,       kInf,
                           -kInf,       kNaN,
                           M_PI / 128,  M_PI / 128 * 3,
                           -M_PI / 128, Radians(539)};
  Mismatches wrong;
  for (const double x : angles) wrong.Check(x, ExactCosSin(x));
  const double ratios[] = {0,         -0.0,
                           kSmallest, 1e-300,
                           0x1p-27,   std::nextafter(0x1p-27, 0),
                           -0x1p-27,  1,
                           -1,        1.0 / 128,
                           0.5,       std::nextafter(1.0, 2),
                           0x1p54,    std::nextafter(0x1p54, kInf),
                           -0x1p54,   1e300,
                           kInf,      -kInf,
                           kNaN,      1e-8,
                           -1e8};
  for (const double t : ratios) wrong.Check(Fn::Atan, t, ExactArctan(t));
  EXPECT_EQ(wrong.Count(), 0);
}

// Found by search: each result lies within 2^-21 of a unit in the last place
// of a halfway point between two doubles, far nearer than the fast
// evaluation can tell apart, so MPFR must decide them.
TEST(ExactMath, NearestToHalfwaySettledByMpfr) {
  struct Case {
    Fn F;
    double X;
  };
  const Case cases[] = {
      {Fn::Sin, 0x1.fb0191ae9df28p+1},  {Fn::Sin, 0x1.5c49a392620dbp+0},  {Fn::Cos, 0x1.ec7238fbb9e5ep+1},
      {Fn::Cos, 0x1.7fe977094e844p+0},  {Fn::Cos, 0x1.786fdcbb59ccep+2},  {Fn::Cos, 0x1.816b4c952b3abp+1},
      {Fn::Atan, -0x1.30d7d2265e8dp+1}, {Fn::Atan, 0x1.1180da4ac5df9p+2}, {Fn::Atan, -0x1.fc39a31a45b9cp-6},
      {Fn::Atan, 0x1.b739ba8c97e28p+2},
  };
  Mismatches wrong;
  for (const Case& c : cases) {
    const double got = c.F == Fn::Atan  ? ExactArctan(c.X)
                       : c.F == Fn::Cos ? ExactCosSin(c.X).Cos
                                        : ExactCosSin(c.X).Sin;
    wrong.Check(c.F, c.X, got);
  }
  EXPECT_EQ(wrong.Count(), 0);
}

// The rounding test is only as good as the error bounds: hold the fast
// evaluations to an eighth of them, where the reduction and the tables are
// at their worst (the ends of each step, next to the zeros) as well as on
// ordinary arguments.
TEST(ExactMath, FastEvaluationsStayWellWithinTheirBounds) {
  using namespace exact_detail;
  SeededStream random(3.0f);
  double worstCosSin = 0;  // error over the bound
  for (int n = 0; n < 100'000; ++n) {
    double x = Uniform(random, 0, kMaxFastAngle);
    if (n % 2 == 1) {
      // The end of a step of pi / 64, or next to a multiple of pi / 2.
      const double step = n % 4 == 1 ? 0.5 : 0;
      const double k = std::floor(Uniform(random, 0, n % 4 == 1 ? 650 : 20)) * (n % 4 == 1 ? 1 : 32);
      x = (k + step) * (M_PI / 64) + Uniform(random, -1e-12, 1e-12);
    }
    if (!(std::fabs(x) >= kMinFastAngle)) continue;
    const CosSinDD v = FastCosSin(x);
    worstCosSin =
        std::max(worstCosSin, ErrorOf(Fn::Cos, x, v.Cos) / (kCosSinRelError * std::fabs(v.Cos.Hi) + kCosSinAbsError));
    worstCosSin =
        std::max(worstCosSin, ErrorOf(Fn::Sin, x, v.Sin) / (kCosSinRelError * std::fabs(v.Sin.Hi) + kCosSinAbsError));
  }
  double worstEstimate = 0;  // of kCosSinEstimateError
  for (int n = 0; n < 100'000; ++n) {
    const double x = Uniform(random, -kMaxFastAngle, kMaxFastAngle);
    const CosSin v = EstimateCosSin(x);
#if SKIRMORA_SSE2
    // The spark step's two at a time: the very same bits.
    CosSin pair[2];
    EstimateCosSinPair({x, -x}, pair);
    ASSERT_TRUE(SameBits(pair[0].Cos, v.Cos) && SameBits(pair[0].Sin, v.Sin)) << std::hexfloat << x;
    ASSERT_TRUE(SameBits(pair[1].Cos, EstimateCosSin(-x).Cos) && SameBits(pair[1].Sin, EstimateCosSin(-x).Sin));
#endif
    worstEstimate = std::max({worstEstimate, ErrorOf(Fn::Cos, x, {v.Cos, 0}) / kCosSinEstimateError,
                              ErrorOf(Fn::Sin, x, {v.Sin, 0}) / kCosSinEstimateError});
  }
  double worstArctan = 0;
  for (int n = 0; n < 100'000; ++n) {
    double t = std::ldexp(Uniform(random, 0.5, 1), static_cast<int>(Uniform(random, -26, 55)));
    // The ends of the steps of 1/64, and next to 1, from both sides.
    if (n % 2 == 1) t = (std::floor(Uniform(random, 0, 64)) + 0.5) / 64 + Uniform(random, -1e-9, 1e-9);
    if (n % 4 == 3) t = 1 / t;
    const DoubleDouble v = FastArctan(t);
    worstArctan = std::max(worstArctan, ErrorOf(Fn::Atan, t, v) / (kArctanRelError * std::fabs(v.Hi)));
  }
  EXPECT_LT(worstCosSin, 1.0 / 8);
  EXPECT_LT(worstArctan, 1.0 / 8);
  EXPECT_LT(worstEstimate, 1.0 / 8);
  RecordProperty("worst_estimate_error_of_bound", std::to_string(worstEstimate));
  RecordProperty("worst_cos_sin_error_of_bound", std::to_string(worstCosSin));
  RecordProperty("worst_arctan_error_of_bound", std::to_string(worstArctan));
}

// Once warm, MPFR takes its working space from the pool: even the rare frame
// that needs it must not allocate.
TEST(ExactMath, MpfrPathAllocatesNothingOnceWarm) {
  MpfrCosSin(1);  // the first calls may fill MPFR's caches
  MpfrArctan(1);
  const size_t misses = MpfrPoolMisses();
  const size_t served = MpfrPoolServed();
  for (int n = 0; n < 1000; ++n) {
    for (const double x : {0x1.fb0191ae9df28p+1, 0x1.ec7238fbb9e5ep+1, 1e-3, 6.0, 31.9, 1e6}) {
      MpfrCosSin(x);
      MpfrArctan(x * (n + 1));
    }
  }
  EXPECT_EQ(MpfrPoolMisses(), misses);
  EXPECT_GT(MpfrPoolServed(), served) << "MPFR did not use the pool";
}

}  // namespace
}  // namespace skirmora
