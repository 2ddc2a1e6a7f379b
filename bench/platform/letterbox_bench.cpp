// The processor's share of presenting a frame in a window: the game's
// picture enlarged by a whole factor into the window's pixels, beside the
// row-by-row copy that full screen at the picture's own size has always
// made. Factor 1 must cost what that copy costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/letterbox.h"

namespace {

constexpr int kW = 1024;
constexpr int kH = 768;

std::vector<uint32_t> Picture() {
  std::vector<uint32_t> p(static_cast<size_t>(kW) * kH);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  return p;
}

void BM_RowCopy(benchmark::State& state) {
  const std::vector<uint32_t> picture = Picture();
  std::vector<uint32_t> target(picture.size());
  for (auto _ : state) {
    const uint32_t* from = picture.data();
    auto* row = reinterpret_cast<uint8_t*>(target.data());
    for (int y = 0; y < kH; ++y, row += kW * 4, from += kW) std::memcpy(row, from, kW * 4);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RowCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EnlargeWhole(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  const std::vector<uint32_t> picture = Picture();
  std::vector<uint32_t> target(picture.size() * static_cast<size_t>(factor * factor));
  for (auto _ : state) {
    skirmora::EnlargeWhole(picture.data(), kW, kH, reinterpret_cast<uint8_t*>(target.data()), kW * factor * 4, factor);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(target.size() * 4));
}
BENCHMARK(BM_EnlargeWhole)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
