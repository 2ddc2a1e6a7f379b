// The two costs of the graphics: turning every sprite at set-up, and drawing
// the busiest frame the game can have. Run with repetitions; the medians and
// their ratios are printed at the end of the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gfx/initdx.h"
#include "gfx/parallel.h"
#include "gfx/rotate.h"
#include "platform/headless/headless_platform.h"
#include "platform/surface.h"

namespace skirmora {
namespace {

constexpr uint32_t kMagenta = 0xFF00FF;
constexpr int32_t kShips = 4;

std::unique_ptr<Surface> Filled(int32_t w, int32_t h, uint32_t colour) {
  auto s = std::make_unique<Surface>(w, h);
  s->BltColorFill(Rect{}, colour);
  return s;
}

// Opaque random pixels inside an ellipse, key colour outside, like drawn art.
std::unique_ptr<Surface> Sprite(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  auto s = std::make_unique<Surface>(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const double u = (x + 0.5) / w * 2 - 1;
      const double v = (y + 0.5) / h * 2 - 1;
      s->Pixels()[y * w + x] = (u * u + v * v <= 1.0) ? (rng() & 0xFFFFFF) : kMagenta;
    }
  }
  return s;
}

// --- Set-up: all turns of four ships ------------------------------------------

struct TurnSet {
  std::vector<std::unique_ptr<Surface>> Sources;
  std::vector<std::unique_ptr<Surface>> Turned;
  std::vector<RotationJob> Jobs;

  TurnSet() {
    struct Kind {
      int32_t W, H, OffsetX, OffsetY;
    } kinds[] = {{32, 32, 6, 6}, {7, 40, 13, 4}, {11, 40, 13, 5}};
    for (const Kind& k : kinds) {
      const size_t first = Sources.size();
      for (int32_t i = 0; i < kShips; ++i) {
        Sources.push_back(Sprite(k.W, k.H, 100 + static_cast<uint32_t>(Sources.size())));
      }
      for (int32_t a = 0; a < 360; ++a) {
        for (int32_t i = 0; i < kShips; ++i) {
          Turned.push_back(Filled(45, 45, kMagenta));
          Jobs.push_back({Sources[first + static_cast<size_t>(i)].get(), Turned.back().get(), a, k.OffsetX, k.OffsetY});
        }
      }
    }
  }
};

TurnSet& Turns() {
  static TurnSet set;
  return set;
}

void BM_TurnAllSprites(benchmark::State& state) {
  TurnSet& t = Turns();
  const int32_t threads = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    RunRotations(t.Jobs, threads);
    benchmark::ClobberMemory();
  }
  state.counters["turns"] = static_cast<double>(t.Jobs.size());
}
BENCHMARK(BM_TurnAllSprites)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TurnAllSpritesReference(benchmark::State& state) {
  TurnSet& t = Turns();
  for (auto _ : state) {
    for (const RotationJob& j : t.Jobs) {
      RotateSurfaceReference(const_cast<Surface&>(*j.Source), *j.Destination, j.Angle, j.OffsetX, j.OffsetY,
                             kCopyEveryPixel);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TurnAllSpritesReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole set-up of four ships on the headless platform: surfaces made on
// this thread, turns on SetUpThreads() threads, keys, background.
void BM_InitDX(benchmark::State& state) {
  for (auto _ : state) {
    HeadlessPlatform sys;
    Game g(sys);
    g.ShipCount = kShips;
    InitDX(g, sys.GameWindow());
    benchmark::DoNotOptimize(g.RocketSurf[kShips][359].get());
  }
  state.counters["threads"] = SetUpThreads();
}
BENCHMARK(BM_InitDX)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Play: the busiest frame against one copy of the back buffer -------------

// A picture read, not written: its writable pixels would count as a change
// and make the frame treat the background as new every time.
const Surface& Unchanged(const Surface& s) { return s; }

// The surfaces as InitDX leaves them for four ships, made the same way and
// in the same order (blank pictures: every sprite pixel opaque, the most to
// copy), and every object the busiest frame draws.
struct Scene {
  HeadlessPlatform Sys;
  Game G{Sys};
  struct Thing {
    int32_t X, Y, Heading, Ship;
  };
  std::vector<Thing> Projectiles, Ships, Sparks;
  std::vector<Thing> StartProjectiles, StartShips, StartSparks;
  // Steps per degree of heading, in 1/256 pixel, and the sub-pixel rests.
  std::vector<int32_t> StepX, StepY;
  std::vector<int32_t> RestX, RestY;

  explicit Scene(HeadlessPlatform::Options pictures = {}) : Sys(std::move(pictures)) {
    G.ShipCount = kShips;
    InitDX(G, Sys.GameWindow());
    std::mt19937 rng(5);
    for (int32_t k = 0; k < 1024 * 768; ++k) G.BackgroundSurf->Pixels()[k] = rng() & 0xFFFFFF;
    // Every projectile slot of every ship in flight, all on screen.
    for (int32_t n = 0; n < kShips * 150; ++n) {
      Projectiles.push_back({static_cast<int32_t>(rng() % 979), static_cast<int32_t>(rng() % 723),
                             static_cast<int32_t>(rng() % 360), 1 + n % kShips});
    }
    for (int32_t i = 1; i <= kShips; ++i) {
      Ships.push_back({150 + 724 * ((i - 1) % 2), 150 + 468 * ((i - 1) / 2), static_cast<int32_t>(rng() % 360), i});
    }
    for (int32_t s = 0; s < 150; ++s) {
      Sparks.push_back({static_cast<int32_t>(rng() % 1021), static_cast<int32_t>(rng() % 765), 0, 0});
    }
    StartProjectiles = Projectiles;
    StartShips = Ships;
    StartSparks = Sparks;
    for (int32_t a = 0; a < 360; ++a) {
      StepX.push_back(static_cast<int32_t>(std::lround(256 * std::cos(a * M_PI / 180))));
      StepY.push_back(static_cast<int32_t>(std::lround(256 * std::sin(a * M_PI / 180))));
    }
  }

  // Back to the scene as it was made, so each case starts from the same one.
  void Reset() {
    Projectiles = StartProjectiles;
    Ships = StartShips;
    Sparks = StartSparks;
    RestX.assign(Projectiles.size() + Ships.size() + Sparks.size(), 0);
    RestY.assign(RestX.size(), 0);
  }

  // Moves a thing `speed` pixels along its heading, wrapping inside [lo, hi).
  void Advance(Thing& t, size_t rest, int32_t speed, int32_t loX, int32_t hiX, int32_t loY, int32_t hiY) {
    const auto wrap = [](int32_t v, int32_t lo, int32_t hi) {
      return v < lo ? v + (hi - lo) : v >= hi ? v - (hi - lo) : v;
    };
    const int32_t fx = RestX[rest] + speed * StepX[static_cast<size_t>(t.Heading)];
    const int32_t fy = RestY[rest] + speed * StepY[static_cast<size_t>(t.Heading)];
    t.X = wrap(t.X + fx / 256, loX, hiX);
    t.Y = wrap(t.Y + fy / 256, loY, hiY);
    RestX[rest] = fx % 256;
    RestY[rest] = fy % 256;
  }

  // The worst case between two frames: every projectile homes 7 degrees
  // (half of them each way) and flies on, lasers 10 pixels, rockets 5; the
  // ships turn 5 degrees and thrust 3, circling where they began; the sparks
  // drift. So every frame turns to pictures other than the last frame's,
  // spread over all 360 turns of every row, and draws them at new places,
  // each whole on screen.
  void Step() {
    size_t rest = 0;
    for (size_t k = 0; k < Projectiles.size(); ++k) {
      Thing& p = Projectiles[k];
      p.Heading = (p.Heading + (k % 3 == 0 ? 353 : 7)) % 360;
      Advance(p, rest++, (k / kShips) % 2 == 0 ? 10 : 5, 21, 1000, 21, 744);
    }
    for (Thing& s : Ships) {
      s.Heading = (s.Heading + 5) % 360;
      Advance(s, rest++, 3, 60, 964, 60, 708);
    }
    for (size_t k = 0; k < Sparks.size(); ++k) {
      Thing& s = Sparks[k];
      s.Heading = static_cast<int32_t>((k * 47) % 360);
      Advance(s, rest++, 1 + static_cast<int32_t>(k % 7), 0, 1021, 0, 765);
    }
  }

  // One frame as the loop draws it: each ship's projectiles, the ship, its
  // explosion and health bar; the sparks; the flip; the background restore.
  void Frame(int32_t frame) {
    constexpr int32_t keyed = DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY;
    const Rect sprite{0, 0, 45, 45};
    const int32_t barX[] = {20, 604, 20, 604};
    const int32_t barY[] = {20, 20, 748, 748};
    Surface& back = *G.BackBuffer;
    for (int32_t i = 1; i <= kShips; ++i) {
      // As the projectile loop draws: each picture's surface fetched two
      // projectiles ahead, its pixels one ahead.
      const auto spriteOf = [&](size_t k) -> const Surface& {
        auto& turns = (k / kShips) % 2 == 0 ? G.LaserSurf[i] : G.RocketSurf[i];
        return *turns[static_cast<size_t>(Projectiles[k].Heading)];
      };
      const size_t first = static_cast<size_t>(i - 1);
      for (size_t k = first; k < Projectiles.size(); k += kShips) {
        const Thing& p = Projectiles[k];
        if (k + 2 * kShips < Projectiles.size()) spriteOf(k + 2 * kShips).PrefetchObject();
        if (k + kShips < Projectiles.size()) back.FetchAhead(spriteOf(k + kShips));
        back.BltFast(p.X - 21, p.Y - 21, spriteOf(k), sprite, keyed);
      }
      const Thing& s = Ships[static_cast<size_t>(i - 1)];
      back.BltFast(s.X - 22, s.Y - 22, *G.ShipSurf[i][static_cast<size_t>(s.Heading)], sprite, keyed);
      const int32_t c = (frame / 4 + 5 * i) % 20;
      back.BltFast(s.X - 60 + (i % 2 == 1 ? 100 : -100), s.Y - 60, *G.ExpSurf, Rect{120 * c, 0, 120 * c + 120, 120},
                   keyed);
      back.BltFast(barX[i - 1], barY[i - 1], *G.ShipLive[i], Rect{0, 0, 400, 15}, DDBLTFAST_WAIT);
      back.BltFast(barX[i - 1], barY[i - 1], *G.ShipLiveAll, Rect{0, 0, 400, 15}, keyed);
    }
    for (const Thing& s : Sparks) back.BltFast(s.X, s.Y, *G.SparkSurf, Rect{0, 0, 3, 3}, DDBLTFAST_WAIT);
    G.Primary->Flip(nullptr, 0);
    back.BltFast(0, 0, *G.BackgroundSurf, Rect{}, DDBLTFAST_WAIT);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// The same frame with the game's own generated pictures, mostly transparent
// around the beams and missiles: the busiest frame the game itself can draw.
Scene& TheGameArtScene() {
  static Scene scene(HeadlessPlatform::Options{.LoadPictureFiles = true, .ProgramFolder = SKIRMORA_GAME_DIR});
  return scene;
}

// The busiest frame in earnest: headings and places change every frame (the
// move itself is not timed).
void BM_BusiestFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  scene.Reset();
  int32_t frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Step();
    state.ResumeTiming();
    scene.Frame(frame++);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BusiestFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A stand-in, not the busiest frame: the same 600 pictures at the same places
// every frame, so they stay in the caches.
void BM_StaticFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  scene.Reset();
  int32_t frame = 0;
  for (auto _ : state) {
    scene.Frame(frame++);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StaticFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BackBufferMemcpy(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    std::memcpy(scene.G.BackBuffer->Pixels(), Unchanged(*scene.G.BackgroundSurf).Pixels(), size_t{1024} * 768 * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BackBufferMemcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The two side by side in every iteration, so that both see the same load of
// the machine: the median of the per-iteration ratios.
void BM_BusiestFrameOverMemcpy(benchmark::State& state) {
  Scene& scene = state.range(0) == 0 ? TheScene() : TheGameArtScene();
  const bool moving = state.range(1) != 0;
  scene.Reset();
  std::vector<double> ratios;
  ratios.reserve(1 << 16);
  int32_t frame = 0;
  for (auto _ : state) {
    if (moving) scene.Step();
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(scene.G.BackBuffer->Pixels(), Unchanged(*scene.G.BackgroundSurf).Pixels(), size_t{1024} * 768 * 4);
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    scene.Frame(frame++);
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    const double copy = std::chrono::duration<double>(t1 - t0).count();
    const double drawn = std::chrono::duration<double>(t2 - t1).count();
    if (ratios.size() < ratios.capacity()) ratios.push_back(drawn / copy);
    state.SetIterationTime(drawn);
  }
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
  state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
// art 0: blank pictures, every sprite pixel opaque; 1: the generated game art.
// moving 1: headings and places change every frame, the busiest frame;
// moving 0: the static stand-in.
BENCHMARK(BM_BusiestFrameOverMemcpy)
    ->ArgNames({"art", "moving"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

// One keyed 45×45 sprite, and the same copy tested pixel by pixel.
void BM_KeyedSprite(benchmark::State& state) {
  Scene& scene = TheScene();
  const Surface& ship = *scene.G.ShipSurf[1][45];
  for (auto _ : state) {
    scene.G.BackBuffer->BltFast(500, 300, ship, Rect{0, 0, 45, 45}, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_KeyedSprite)->Unit(benchmark::kNanosecond)->UseRealTime();

void BM_KeyedSpritePerPixel(benchmark::State& state) {
  Scene& scene = TheScene();
  const Surface& ship = *scene.G.ShipSurf[1][45];
  uint32_t* back = scene.G.BackBuffer->Pixels();
  for (auto _ : state) {
    for (int32_t y = 0; y < 45; ++y) {
      for (int32_t x = 0; x < 45; ++x) {
        const uint32_t p = ship.Pixel(x, y);
        if (p < kMagenta || p > kMagenta) back[(300 + y) * 1024 + 500 + x] = p;
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_KeyedSpritePerPixel)->Unit(benchmark::kNanosecond)->UseRealTime();

// Prints the table as usual and, at the end, the ratios of the medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      medians_[r.run_name.str()] = seconds;
      const auto ratio = r.counters.find("ratio");
      if (ratio != r.counters.end()) sideBySide_[r.run_name.str()] = ratio->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto ratio = [&](const char* label, const std::string& a, const std::string& b) {
      if (!medians_.count(a) || !medians_.count(b)) return;
      std::printf("%-58s %10.3f ms / %10.3f ms = %7.2f\n", label, medians_[a] * 1e3, medians_[b] * 1e3,
                  medians_[a] / medians_[b]);
    };
    std::printf("\nMedians and ratios of this run:\n");
    ratio("busiest frame / back-buffer memcpy", "BM_BusiestFrame/real_time", "BM_BackBufferMemcpy/real_time");
    ratio("static stand-in frame / back-buffer memcpy", "BM_StaticFrame/real_time", "BM_BackBufferMemcpy/real_time");
    ratio("reference turns / fast turns, 1 thread", "BM_TurnAllSpritesReference/real_time",
          "BM_TurnAllSprites/1/real_time");
    ratio("reference turns / fast turns, 2 threads", "BM_TurnAllSpritesReference/real_time",
          "BM_TurnAllSprites/2/real_time");
    ratio("per-pixel keyed sprite / keyed sprite", "BM_KeyedSpritePerPixel/real_time", "BM_KeyedSprite/real_time");
    const char* const labels[2][2] = {
        {"static stand-in / memcpy, side by side, blank pictures",
         "busiest frame / memcpy, side by side, blank pictures"},
        {"static stand-in / memcpy, side by side, game art", "busiest frame / memcpy, side by side, game art"}};
    for (int art = 0; art < 2; ++art) {
      for (int moving = 1; moving >= 0; --moving) {
        const std::string name = "BM_BusiestFrameOverMemcpy/art:" + std::to_string(art) +
                                 "/moving:" + std::to_string(moving) + "/manual_time";
        if (sideBySide_.count(name)) std::printf("%-58s %44.2f\n", labels[art][moving], sideBySide_[name]);
      }
    }
  }

 private:
  std::map<std::string, double> medians_;
  std::map<std::string, double> sideBySide_;
};

}  // namespace
}  // namespace skirmora

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  skirmora::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
