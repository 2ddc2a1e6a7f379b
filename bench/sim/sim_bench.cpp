// The rules at their busiest: four live ships, 600 live projectiles homing
// with HelpKey2 held and 150 sparks, through the game's own RunFrame with the
// pictures shrunk to 1x1 so that drawing costs next to nothing. Goal: under
// 20 us a frame. BM_WorstCaseFrame has nothing hit and its sparks' cosines
// and sines already taken; BM_WorstCaseFrameWithHits is the same frame in a
// melee, 40 hits with their sounds and bursts, so that all 150 sparks are new
// and take their cosine and sine in the frame. BM_WorstCaseFrameWithPilots
// is the first with four computer pilots pressing keys before the rules
// (goal: under 5 us more). And no heap allocation at all over 10,000 frames
// of a busy game with the frame-rate counter shown, nor of one flown by four
// pilots, counted by the operator new below. Each frame is also set against
// a memcpy of the back buffer timed in the same run, printed at the end.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "pilot/pilot.h"
#include "setup/headless_game.h"
#include "sim/frame.h"
#include "sim/rules.h"
#include "state/controls.h"
#include "state/random.h"

namespace {

std::atomic<long long> g_allocations{0};

void* Allocate(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t n, std::align_val_t a) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t align = static_cast<std::size_t>(a);
  if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace skirmora;

struct Busy {
  HeadlessGame run;
  HeadlessPlatform& platform = run.Sys;
  Game& game = run.State;

  explicit Busy(bool tinyPictures) {
    run.Launch({.ShipCount = 4, .ShowFPS = true, .HelpKeys = true});
    if (tinyPictures) ShrinkPictures();
    SpawnAllShips(game);
  }

  // Every copy then fails its bounds check at once: drawing is left out.
  void ShrinkPictures() {
    const auto tiny = [] { return std::make_unique<Surface>(1, 1); };
    for (int32_t i = 1; i <= 4; ++i) {
      for (auto* row : {&game.ShipSurf[i], &game.LaserSurf[i], &game.RocketSurf[i]}) {
        for (auto& s : *row) s = tiny();
      }
      game.ShipLive[i] = tiny();
    }
    game.ShipLiveAll = tiny();
    game.ExpSurf = tiny();
    game.SparkSurf = tiny();
    game.BackgroundSurf = tiny();
  }

  // Fire, thrust, turn and both help keys of every ship held down.
  void HoldEverything() {
    platform.Keys.fill(0);
    for (int32_t i = 1; i <= 4; ++i) {
      const Ship& s = game.Ships[i];
      for (const int32_t code : {s.KeyFire1, s.KeyFire2, s.KeyUp, s.KeyRight, s.KeyHelp1, s.KeyHelp2}) {
        platform.Keys[static_cast<size_t>(code)] = 128;
      }
    }
  }
};

// Ships in a square mid-screen, projectiles on a grid kept more than 25
// pixels from every ship, sparks young: nothing hits, everything works.
void WorstCase(Busy& b) {
  Game& g = b.game;
  const double shipX[] = {400, 624, 400, 624};
  const double shipY[] = {284, 284, 484, 484};
  for (int32_t i = 1; i <= 4; ++i) {
    Ship& s = g.Ships[i];
    s.X = shipX[i - 1];
    s.Y = shipY[i - 1];
    s.LaserCooldown = 5;
    s.RocketCooldown = 100;
    for (int32_t k = 1; k <= kBulletSlots; ++k) {
      Bullet& p = s.Bullets[k];
      const int32_t n = (i - 1) * kBulletSlots + k - 1;
      p.Alive = true;
      p.X = 40 + (n % 30) * 32;
      p.Y = 60 + (n / 30) * 32 + (n % 2) * 7;
      for (int32_t j = 1; j <= 4; ++j) {
        if (std::abs(p.X - shipX[j - 1]) < 40 && std::abs(p.Y - shipY[j - 1]) < 40) p.Y += 80;
      }
      p.Heading = (n * 37) % 360;
      p.Speed = k % 2 == 0 ? 10 : 5;
      p.Damage = k % 2 == 0 ? 2 : 20;
      p.Kind = k % 2 == 0 ? kLaserKind : kRocketKind;
    }
  }
  for (int32_t n = 1; n <= kSparkSlots; ++n) {
    g.Sparks[n] = Spark{200 + n * 4, 700, 0, 2 + n % 7, true, (n * 2.39) - static_cast<int>(n * 2.39 / 359) * 359};
  }
  // In a frame without hits every spark has been stepped before and has its
  // cosine and sine already: one step makes these sparks such.
  SparkStep(g);
  b.HoldEverything();
}

// Every frame starts from the same worst case; only RunFrame is timed.
void TimeFramesFrom(benchmark::State& state, Busy& busy) {
  auto ships = std::make_unique<ShipTable>(busy.game.Ships);
  auto sparks = std::make_unique<OneBased<Spark, kSparkSlots>>(busy.game.Sparks);
  for (auto _ : state) {
    busy.game.Ships = *ships;
    busy.game.Sparks = *sparks;
    busy.platform.Plays.clear();
    benchmark::ClobberMemory();
    const auto start = std::chrono::steady_clock::now();
    RunFrame(busy.game);
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_WorstCaseFrame(benchmark::State& state) {
  Busy busy(true);
  WorstCase(busy);
  TimeFramesFrom(state, busy);
  int live = 0;
  for (int32_t i = 1; i <= 4; ++i) {
    for (int32_t k = 1; k <= kBulletSlots; ++k) live += busy.game.Ships[i].Bullets[k].Alive ? 1 : 0;
  }
  state.counters["live_projectiles"] = live;
}
BENCHMARK(BM_WorstCaseFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Presses what the worst case holds, whatever the pilots before it chose, so
// that the rules do the very work of BM_WorstCaseFrame.
class HoldKeys final : public ControlSource {
 public:
  explicit HoldKeys(const KeyStateArray& keys) : keys_(keys) {}
  void PressControls(const Game&, KeyStateArray& keys) override { keys = keys_; }

 private:
  KeyStateArray keys_;
};

// The worst-case frame with every ship flown by an Ace, the level that looks
// furthest for projectiles and uses both help keys: the difference from
// BM_WorstCaseFrame is what four pilots cost, with 600 projectiles to watch.
void BM_WorstCaseFrameWithPilots(benchmark::State& state) {
  Busy busy(true);
  WorstCase(busy);
  PilotCrew crew;
  for (int32_t i = 1; i <= 4; ++i) crew.Seat(i, PilotLevel::Ace, static_cast<uint64_t>(i));
  crew.Board(busy.game);
  HoldKeys hold(busy.platform.Keys);
  busy.game.ControlSources.push_back(&hold);
  TimeFramesFrom(state, busy);
  busy.game.ControlSources.clear();
}
BENCHMARK(BM_WorstCaseFrameWithPilots)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The four Aces alone on the worst-case state, as RunFrame calls them: the
// same cost as the difference above, without the noise of the frame around it.
void BM_FourPilotsOnTheWorstCase(benchmark::State& state) {
  Busy busy(true);
  WorstCase(busy);
  std::vector<ComputerPilot> pilots;
  pilots.reserve(4);
  for (int32_t i = 1; i <= 4; ++i) pilots.emplace_back(i, PilotLevel::Ace, static_cast<uint64_t>(i));
  KeyStateArray keys = busy.platform.Keys;
  for (auto _ : state) {
    for (ComputerPilot& pilot : pilots) pilot.PressControls(busy.game, keys);
    benchmark::DoNotOptimize(keys);
  }
}
BENCHMARK(BM_FourPilotsOnTheWorstCase)->Unit(benchmark::kMicrosecond);

// Ten hits by each ship's projectiles and ten on each ship, in this order of
// targets (a ship can run into its own shots), rockets first: each ship takes
// 3 rockets and 7 lasers, 74 of its 100 health, and lives through the frame.
// Each hitting projectile starts this far from its target's centre, so it is
// still within reach after a flight of 10 and the ship's own small move.
constexpr int32_t kHitsPerShip = 10;
constexpr int32_t kRocketHitsPerShip = 3;
constexpr int32_t kMeleeHits = 4 * kHitsPerShip;
constexpr double kHitOffsetX[kHitsPerShip] = {6, -6, 0, 0, 4, -4, 4, -4, 5, -5};
constexpr double kHitOffsetY[kHitsPerShip] = {0, 0, 6, -6, 4, 4, -4, -4, -3, 3};

// The worst case in a melee: 40 of the 600 projectiles within reach of a
// ship, and the sparks not stepped yet. The 40 bursts give 800 sparks, so
// every one of the 150 slots is taken by a new spark in the frame.
void WorstCaseWithHits(Busy& b) {
  WorstCase(b);
  Game& g = b.game;
  for (int32_t i = 1; i <= 4; ++i) {
    for (int32_t h = 0; h < kHitsPerShip; ++h) {
      // Odd slots hold rockets, even ones lasers; the slots spread over the ring.
      const bool rocket = h < kRocketHitsPerShip;
      Bullet& p = g.Ships[i].Bullets[3 + 14 * h + (rocket ? 0 : 1)];
      const Ship& target = g.Ships[(i - 1 + h) % 4 + 1];
      p.X = target.X + kHitOffsetX[h];
      p.Y = target.Y + kHitOffsetY[h];
    }
  }
  // Age 5, so that after the frame an age of 1 marks a spark born in it.
  for (int32_t n = 1; n <= kSparkSlots; ++n) {
    g.Sparks[n] = Spark{200 + n * 4, 700, 5, 2 + n % 7, true, (n * 2.39) - static_cast<int>(n * 2.39 / 359) * 359};
  }
}

bool InRing(const SoundRing& ring, const DirectSoundBuffer* buffer) {
  for (int32_t n = 1; n <= ring.Size; ++n) {
    if (ring.Buffers[n].get() == buffer) return true;
  }
  return false;
}

void BM_WorstCaseFrameWithHits(benchmark::State& state) {
  Busy busy(true);
  Game& g = busy.game;
  // A random source of its own, put back each frame with the rest, so every
  // frame draws the same headings and speeds for its sparks.
  auto seeded = std::make_unique<SeededRandom>();
  seeded->Seed(1.0f);
  SeededRandom& random = *seeded;
  g.Random = std::move(seeded);
  WorstCaseWithHits(busy);
  auto ships = std::make_unique<ShipTable>(g.Ships);
  auto sparks = std::make_unique<OneBased<Spark, kSparkSlots>>(g.Sparks);
  const SeededRandom startRandom = random;
  const int32_t sparkIndex = g.SparkIndex;
  const double lastAngle = g.LastAngle;
  std::vector<SoundRing*> rings = {&g.LaserSounds, &g.RocketSounds, &g.LaserExpSounds, &g.RocketExpSounds,
                                   &g.ShipExpSounds};
  std::vector<int32_t> ringPositions;
  for (const SoundRing* r : rings) ringPositions.push_back(r->Position);

  // Counted from what each frame did, not assumed: a hit plays one
  // explosion sound and takes the projectile's damage from the ship.
  long long hits = 0;
  long long rocketHits = 0;
  double healthLost = 0;
  long long freshSparks = 0;
  bool shipDied = false;
  for (auto _ : state) {
    g.Ships = *ships;
    g.Sparks = *sparks;
    random = startRandom;
    g.SparkIndex = sparkIndex;
    g.LastAngle = lastAngle;
    for (size_t r = 0; r < rings.size(); ++r) rings[r]->Position = ringPositions[r];
    busy.platform.Plays.clear();
    benchmark::ClobberMemory();
    const auto start = std::chrono::steady_clock::now();
    RunFrame(g);
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    for (const DirectSoundBuffer* played : busy.platform.Plays) {
      if (InRing(g.LaserExpSounds, played)) ++hits;
      if (InRing(g.RocketExpSounds, played)) {
        ++hits;
        ++rocketHits;
      }
    }
    for (int32_t i = 1; i <= 4; ++i) {
      healthLost += (*ships)[i].Health - g.Ships[i].Health;
      shipDied = shipDied || !g.Ships[i].Alive;
    }
    for (int32_t n = 1; n <= kSparkSlots; ++n) freshSparks += g.Sparks[n].Alive && g.Sparks[n].Age == 1 ? 1 : 0;
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["hits_per_frame"] = static_cast<double>(hits) / frames;
  state.counters["health_lost_per_frame"] = healthLost / frames;
  state.counters["fresh_sparks_per_frame"] = static_cast<double>(freshSparks) / frames;
  if (shipDied) state.SkipWithError("a ship died: the frame measured was not the busy one");
  if (hits != kMeleeHits * state.iterations()) state.SkipWithError("not 40 hits a frame");
  if (healthLost != static_cast<double>(20 * rocketHits + 2 * (hits - rocketHits))) {
    state.SkipWithError("health lost does not match the hits heard");
  }
}
BENCHMARK(BM_WorstCaseFrameWithHits)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 10,000 frames of the game as it stands, counting every allocation; one is an error.
void CountAllocationsOver10000Frames(benchmark::State& state, Busy& busy, const char* failure) {
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = g_allocations.load();
    for (int frame = 0; frame < 10000; ++frame) {
      busy.platform.Plays.clear();
      RunFrame(busy.game);
    }
    allocations += g_allocations.load() - before;
  }
  state.counters["allocations_per_frame"] = static_cast<double>(allocations) / (10000.0 * state.iterations());
  if (allocations != 0) state.SkipWithError(failure);
}

// A busy game played for 10,000 frames with real-size pictures: ships fly,
// fire, home, hit, explode and come back; not one allocation may happen.
void BM_AllocationsOver10000Frames(benchmark::State& state) {
  Busy busy(false);
  busy.HoldEverything();
  CountAllocationsOver10000Frames(state, busy, "the frame loop allocated");
}
BENCHMARK(BM_AllocationsOver10000Frames)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with every ship flown by a pilot, one of each level and an Ace:
// the pilots allocate nothing either.
void BM_AllocationsOver10000FramesWithPilots(benchmark::State& state) {
  Busy busy(false);
  PilotCrew crew;
  const PilotLevel levels[] = {PilotLevel::Ace, PilotLevel::Pilot, PilotLevel::Cadet, PilotLevel::Ace};
  for (int32_t i = 1; i <= 4; ++i) crew.Seat(i, levels[i - 1], static_cast<uint64_t>(i));
  crew.Board(busy.game);
  CountAllocationsOver10000Frames(state, busy, "the frame loop with pilots allocated");
  busy.game.ControlSources.clear();
}
BENCHMARK(BM_AllocationsOver10000FramesWithPilots)->Iterations(1)->Unit(benchmark::kMillisecond);

// The yardstick of the frames above: one copy of a 1024x768 back buffer of
// 32-bit pixels, between two buffers of their own.
void BM_BackBufferMemcpy(benchmark::State& state) {
  constexpr size_t kBytes = size_t{1024} * 768 * 4;
  auto from = std::make_unique<uint32_t[]>(kBytes / 4);
  auto to = std::make_unique<uint32_t[]>(kBytes / 4);
  for (size_t k = 0; k < kBytes / 4; ++k) from[k] = static_cast<uint32_t>(k * 2654435761u);
  for (auto _ : state) {
    std::memcpy(to.get(), from.get(), kBytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BackBufferMemcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Prints the table as usual and, at the end, each frame's median against the
// memcpy's median of the same run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      medians_[r.run_name.str()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::string copy = "BM_BackBufferMemcpy/real_time";
    if (!medians_.count(copy)) return;
    std::printf("\nMedians and ratios of this run (the rules only: pictures 1x1, nothing drawn):\n");
    const std::pair<const char*, const char*> frames[] = {
        {"BM_WorstCaseFrame/manual_time", "worst-case frame / back-buffer memcpy"},
        {"BM_WorstCaseFrameWithPilots/manual_time", "worst-case frame, four pilots / back-buffer memcpy"},
        {"BM_WorstCaseFrameWithHits/manual_time", "worst-case frame with hits / back-buffer memcpy"}};
    for (const auto& [name, label] : frames) {
      if (!medians_.count(name)) continue;
      std::printf("%-50s %9.2f us / %9.2f us = %6.3f\n", label, medians_[name] * 1e6, medians_[copy] * 1e6,
                  medians_[name] / medians_[copy]);
    }
    const std::string plain = "BM_WorstCaseFrame/manual_time";
    const std::string piloted = "BM_WorstCaseFrameWithPilots/manual_time";
    if (medians_.count(plain) && medians_.count(piloted)) {
      std::printf("%-50s %9.2f us\n", "four pilots add to the worst-case frame",
                  (medians_[piloted] - medians_[plain]) * 1e6);
    }
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
