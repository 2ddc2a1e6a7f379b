// One frame's fixed work — background copy, four health bars, the counter,
// the flip — against a plain copy of the 1024×768×4 back buffer. Goal: the
// frame costs at most 1.5 times the copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "setup/headless_game.h"
#include "sim/frame.h"

namespace {

using namespace skirmora;

void BM_BackBufferMemcpy(benchmark::State& state) {
  std::vector<uint32_t> from(1024 * 768, 0x102030), to(1024 * 768);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BackBufferMemcpy);

void BM_FrameFixedWork(benchmark::State& state) {
  HeadlessGame run;
  run.Launch({.ShipCount = 4, .ShowFPS = true});
  Game& g = run.State;
  for (int32_t i = 1; i <= 4; ++i) g.World.Ships[i].Health = 100;
  const RulesSettings settings = RulesOf(g);
  for (auto _ : state) {
    g.Output.Clear();
    Step step{g.World, settings, g.KeyState, &g.Output};
    for (int32_t i = 1; i <= 4; ++i) DrawHealthBar(step, i);
    PlayOutput(g, g.Output);
    FrameRateCounter(g);
    g.Primary->Flip(nullptr, 0);
    g.BackBuffer->BltFast(0, 0, *g.BackgroundSurf, Rect{}, DDBLTFAST_WAIT);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameFixedWork);

}  // namespace

BENCHMARK_MAIN();
