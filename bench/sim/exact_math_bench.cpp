// The correctly rounded cosine-and-sine and arctangent the rules use, beside
// the C library's, on the arguments the game gives them: spark headings and
// GetAngle's quotients between points on the screen; and the estimate the
// spark step moves by.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sim/exact_math.h"
#include "sim/trig.h"
#include "state/random.h"

namespace {

using namespace skirmora;

constexpr int kArguments = 4096;

std::vector<double> SparkAngles() {
  SeededStream random;
  std::vector<double> x(kArguments);
  for (double& v : x) v = Radians(random.Next() * 359);
  return x;
}

std::vector<double> Quotients() {
  SeededStream random;
  std::vector<double> t(kArguments);
  for (double& v : t) v = (random.Next() * 1168 - 200) / (random.Next() * 1424 - 200 + 1e-3);
  return t;
}

void BM_ExactCosSin(benchmark::State& state) {
  const std::vector<double> x = SparkAngles();
  for (auto _ : state) {
    for (const double v : x) benchmark::DoNotOptimize(ExactCosSin(v));
  }
  state.SetItemsProcessed(state.iterations() * kArguments);
}
BENCHMARK(BM_ExactCosSin);

// What the spark step takes for a new spark.
void BM_EstimateCosSin(benchmark::State& state) {
  const std::vector<double> x = SparkAngles();
  for (auto _ : state) {
    for (const double v : x) benchmark::DoNotOptimize(EstimateCosSin(v));
  }
  state.SetItemsProcessed(state.iterations() * kArguments);
}
BENCHMARK(BM_EstimateCosSin);

void BM_LibraryCosSin(benchmark::State& state) {
  const std::vector<double> x = SparkAngles();
  for (auto _ : state) {
    for (const double v : x) benchmark::DoNotOptimize(CosSin{std::cos(v), std::sin(v)});
  }
  state.SetItemsProcessed(state.iterations() * kArguments);
}
BENCHMARK(BM_LibraryCosSin);

void BM_ExactArctan(benchmark::State& state) {
  const std::vector<double> t = Quotients();
  for (auto _ : state) {
    for (const double v : t) benchmark::DoNotOptimize(ExactArctan(v));
  }
  state.SetItemsProcessed(state.iterations() * kArguments);
}
BENCHMARK(BM_ExactArctan);

void BM_LibraryArctan(benchmark::State& state) {
  const std::vector<double> t = Quotients();
  for (auto _ : state) {
    for (const double v : t) benchmark::DoNotOptimize(std::atan(v));
  }
  state.SetItemsProcessed(state.iterations() * kArguments);
}
BENCHMARK(BM_LibraryArctan);

}  // namespace

BENCHMARK_MAIN();
