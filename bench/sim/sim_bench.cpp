// The rules at their busiest: four live ships, 600 live projectiles homing
// with HelpKey2 held and 150 sparks, stepped by the game's own StepFrame,
// with no picture drawn (the step shows and plays nothing itself).
// BM_WorstCaseStep has nothing hit and its sparks' cosines and sines already
// taken; BM_WorstCaseStepWithHits is the same frame in a melee, 40 hits with
// their sounds and bursts, so that all 150 sparks are new and take their
// cosine and sine in the frame. Each comes with its output of draws and
// sounds and silent, as frames played again are. BM_SaveAndRestore copies
// the rules' state out and back, as going back a frame does;
// BM_EightSilentFramesWithHits is what a rollback of eight frames costs at
// worst: eight silent melee frames, each from the worst-case state (so each
// comes with a restore of it). Goals on one core: save plus restore under
// 2 us, the eight silent frames under 150 us. BM_WorstCaseStepWithPilots is
// the first with four computer pilots pressing keys before the rules (goal:
// under 5 us more). And no heap allocation at all over 10,000 frames of a
// busy game played in full, pictures and sounds, with the frame-rate counter
// shown, nor of one flown by four pilots, nor in the step, the silent step
// or a save and restore, counted by the operator new below. Each is set
// against a memcpy of the rules' state timed in the same run, printed at
// the end.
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
  RulesSettings settings;

  Busy() {
    run.Launch({.ShipCount = 4, .ShowFPS = true, .HelpKeys = true});
    SpawnAllShips(game);
    settings = RulesOf(game);
  }

  // Fire, thrust, turn and both help keys of every ship held down.
  void HoldEverything() {
    platform.Keys.fill(0);
    for (int32_t i = 1; i <= 4; ++i) {
      const Ship& s = game.World.Ships[i];
      for (const int32_t code : {s.KeyFire1, s.KeyFire2, s.KeyUp, s.KeyRight, s.KeyHelp1, s.KeyHelp2}) {
        platform.Keys[static_cast<size_t>(code)] = 128;
      }
    }
    game.KeyState = platform.Keys;
  }
};

// Ships in a square mid-screen, projectiles on a grid kept more than 25
// pixels from every ship, sparks young: nothing hits, everything works.
void WorstCase(Busy& b) {
  Game& g = b.game;
  const double shipX[] = {400, 624, 400, 624};
  const double shipY[] = {284, 284, 484, 484};
  for (int32_t i = 1; i <= 4; ++i) {
    Ship& s = g.World.Ships[i];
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
    g.World.Sparks[n] =
        Spark{200 + n * 4, 700, 0, 2 + n % 7, true, (n * 2.39) - static_cast<int>(n * 2.39 / 359) * 359};
  }
  // In a frame without hits every spark has been stepped before and has its
  // cosine and sine already: one step makes these sparks such.
  const KeyStateArray none{};
  Step step{g.World, b.settings, none, nullptr};
  SparkStep(step);
  b.HoldEverything();
}

// Every frame starts from the same worst case, the whole rules' state put
// back; only the step (and the pilots, with some) is timed.
void TimeStepsFrom(benchmark::State& state, Busy& busy, bool withOutput) {
  Game& g = busy.game;
  const auto worst = std::make_unique<WorldState>(g.World);
  for (auto _ : state) {
    g.World = *worst;
    benchmark::ClobberMemory();
    const auto start = std::chrono::steady_clock::now();
    TakeControls(g);
    StepFrame(g.World, busy.settings, g.KeyState, withOutput ? &g.Output : nullptr);
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_WorstCaseStep(benchmark::State& state) {
  Busy busy;
  WorstCase(busy);
  TimeStepsFrom(state, busy, state.range(0) != 0);
  int live = 0;
  for (int32_t i = 1; i <= 4; ++i) {
    for (int32_t k = 1; k <= kBulletSlots; ++k) live += busy.game.World.Ships[i].Bullets[k].Alive ? 1 : 0;
  }
  state.counters["live_projectiles"] = live;
}
BENCHMARK(BM_WorstCaseStep)->ArgName("output")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Presses what the worst case holds, whatever the pilots before it chose, so
// that the rules do the very work of BM_WorstCaseFrame.
class HoldKeys final : public ControlSource {
 public:
  explicit HoldKeys(const KeyStateArray& keys) : keys_(keys) {}
  void PressControls(const Game&, KeyStateArray& keys) override { keys = keys_; }

 private:
  KeyStateArray keys_;
};

// The worst-case step with every ship flown by an Ace, the level that looks
// furthest for projectiles and uses both help keys: the difference from
// BM_WorstCaseStep is what four pilots cost, with 600 projectiles to watch.
void BM_WorstCaseStepWithPilots(benchmark::State& state) {
  Busy busy;
  WorstCase(busy);
  PilotCrew crew;
  for (int32_t i = 1; i <= 4; ++i) crew.Seat(i, PilotLevel::Ace, static_cast<uint64_t>(i));
  crew.Board(busy.game);
  HoldKeys hold(busy.platform.Keys);
  busy.game.ControlSources.push_back(&hold);
  TimeStepsFrom(state, busy, true);
  busy.game.ControlSources.clear();
}
BENCHMARK(BM_WorstCaseStepWithPilots)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The four Aces alone on the worst-case state, as a frame calls them: the
// same cost as the difference above, without the noise of the step around it.
void BM_FourPilotsOnTheWorstCase(benchmark::State& state) {
  Busy busy;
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
      Bullet& p = g.World.Ships[i].Bullets[3 + 14 * h + (rocket ? 0 : 1)];
      const Ship& target = g.World.Ships[(i - 1 + h) % 4 + 1];
      p.X = target.X + kHitOffsetX[h];
      p.Y = target.Y + kHitOffsetY[h];
    }
  }
  // Age 5, so that after the frame an age of 1 marks a spark born in it.
  for (int32_t n = 1; n <= kSparkSlots; ++n) {
    g.World.Sparks[n] =
        Spark{200 + n * 4, 700, 5, 2 + n % 7, true, (n * 2.39) - static_cast<int>(n * 2.39 / 359) * 359};
  }
}

// The melee's state, with a seeded random source of its own put back with
// the rest each frame, so every frame draws the same headings and speeds
// for its sparks.
void MeleeFrom(Busy& busy) {
  Game& g = busy.game;
  g.Random = std::make_unique<SeededRandom>();
  g.World.RandomPosition = g.Random->Seeded(1.0f);
  busy.settings = RulesOf(g);
  WorstCaseWithHits(busy);
}

// What a melee frame did, counted from its state and output, not assumed:
// a hit plays one explosion sound and takes the projectile's damage from
// the ship; an error unless every frame was the 40-hit one.
struct MeleeCheck {
  long long Frames = 0;
  long long Hits = 0;
  long long RocketHits = 0;
  double HealthLost = 0;
  long long FreshSparks = 0;
  bool ShipDied = false;

  void Count(const WorldState& before, const WorldState& after, const FrameOutput* out) {
    ++Frames;
    if (out != nullptr) {
      for (const OutputItem& item : out->Items()) {
        if (item.What != Effect::Sound) continue;
        Hits += item.Ship == static_cast<uint8_t>(Ring::LaserExp) || item.Ship == static_cast<uint8_t>(Ring::RocketExp);
        RocketHits += item.Ship == static_cast<uint8_t>(Ring::RocketExp);
      }
    }
    for (int32_t i = 1; i <= 4; ++i) {
      HealthLost += before.Ships[i].Health - after.Ships[i].Health;
      ShipDied = ShipDied || !after.Ships[i].Alive;
    }
    for (const Spark& s : after.Sparks) FreshSparks += s.Alive && s.Age == 1 ? 1 : 0;
  }

  void Report(benchmark::State& state, bool heard) const {
    const double frames = static_cast<double>(Frames);
    state.counters["health_lost_per_frame"] = HealthLost / frames;
    state.counters["fresh_sparks_per_frame"] = static_cast<double>(FreshSparks) / frames;
    if (ShipDied) state.SkipWithError("a ship died: the frame measured was not the busy one");
    if (FreshSparks != kSparkSlots * Frames) state.SkipWithError("not 150 new sparks a frame");
    if (heard) {
      state.counters["hits_per_frame"] = static_cast<double>(Hits) / frames;
      if (Hits != kMeleeHits * Frames) state.SkipWithError("not 40 hits a frame");
      if (HealthLost != static_cast<double>(20 * RocketHits + 2 * (Hits - RocketHits))) {
        state.SkipWithError("health lost does not match the hits heard");
      }
    } else if (HealthLost !=
               static_cast<double>((20 * kRocketHitsPerShip + 2 * (kHitsPerShip - kRocketHitsPerShip)) * 4 * Frames)) {
      state.SkipWithError("health lost does not match 40 hits");
    }
  }
};

void BM_WorstCaseStepWithHits(benchmark::State& state) {
  Busy busy;
  MeleeFrom(busy);
  Game& g = busy.game;
  const bool withOutput = state.range(0) != 0;
  const auto melee = std::make_unique<WorldState>(g.World);
  MeleeCheck check;
  for (auto _ : state) {
    g.World = *melee;
    benchmark::ClobberMemory();
    const auto start = std::chrono::steady_clock::now();
    StepFrame(g.World, busy.settings, g.KeyState, withOutput ? &g.Output : nullptr);
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    check.Count(*melee, g.World, withOutput ? &g.Output : nullptr);
  }
  check.Report(state, withOutput);
}
BENCHMARK(BM_WorstCaseStepWithHits)->ArgName("output")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Eight melee frames played again silently, each from the melee's state:
// eight restores and eight silent 40-hit steps, a worst-case rollback.
void BM_EightSilentFramesWithHits(benchmark::State& state) {
  Busy busy;
  MeleeFrom(busy);
  Game& g = busy.game;
  const auto melee = std::make_unique<WorldState>(g.World);
  MeleeCheck check;
  for (auto _ : state) {
    for (int frame = 0; frame < 8; ++frame) {
      g.World = *melee;
      StepFrame(g.World, busy.settings, g.KeyState, nullptr);
      benchmark::ClobberMemory();
    }
    state.PauseTiming();
    check.Count(*melee, g.World, nullptr);
    state.ResumeTiming();
  }
  check.Frames *= 8;  // each counted frame stands for the eight alike
  check.HealthLost *= 8;
  check.FreshSparks *= 8;
  check.Report(state, false);
}
BENCHMARK(BM_EightSilentFramesWithHits)->Unit(benchmark::kMicrosecond);

// A save and a restore of the worst case's rules' state: two plain copies.
void BM_SaveAndRestore(benchmark::State& state) {
  Busy busy;
  MeleeFrom(busy);
  WorldState& world = busy.game.World;
  const auto saved = std::make_unique<WorldState>();
  for (auto _ : state) {
    *saved = world;
    benchmark::ClobberMemory();
    world = *saved;
    benchmark::ClobberMemory();
  }
  state.counters["state_bytes"] = sizeof(WorldState);
}
BENCHMARK(BM_SaveAndRestore)->Unit(benchmark::kMicrosecond);

// The yardstick of the steps: one memcpy of as many bytes as the rules' state.
void BM_StateMemcpy(benchmark::State& state) {
  const auto from = std::make_unique<WorldState>();
  const auto to = std::make_unique<WorldState>();
  std::memset(static_cast<void*>(from.get()), 0x5A, sizeof(WorldState));
  for (auto _ : state) {
    std::memcpy(static_cast<void*>(to.get()), from.get(), sizeof(WorldState));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StateMemcpy)->Unit(benchmark::kMicrosecond);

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
  Busy busy;
  busy.HoldEverything();
  CountAllocationsOver10000Frames(state, busy, "the frame loop allocated");
}
BENCHMARK(BM_AllocationsOver10000Frames)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with every ship flown by a pilot, one of each level and an Ace:
// the pilots allocate nothing either.
void BM_AllocationsOver10000FramesWithPilots(benchmark::State& state) {
  Busy busy;
  PilotCrew crew;
  const PilotLevel levels[] = {PilotLevel::Ace, PilotLevel::Pilot, PilotLevel::Cadet, PilotLevel::Ace};
  for (int32_t i = 1; i <= 4; ++i) crew.Seat(i, levels[i - 1], static_cast<uint64_t>(i));
  crew.Board(busy.game);
  CountAllocationsOver10000Frames(state, busy, "the frame loop with pilots allocated");
  busy.game.ControlSources.clear();
}
BENCHMARK(BM_AllocationsOver10000FramesWithPilots)->Iterations(1)->Unit(benchmark::kMillisecond);

// Rollback's own work: a save, eight frames stepped with output, a restore
// and the eight again silently, 1,250 times over a busy game.
void BM_AllocationsOverRollbacks(benchmark::State& state) {
  Busy busy;
  busy.HoldEverything();
  Game& g = busy.game;
  const auto saved = std::make_unique<WorldState>();
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = g_allocations.load();
    for (int round = 0; round < 1250; ++round) {
      *saved = g.World;
      for (int frame = 0; frame < 8; ++frame) StepFrame(g.World, busy.settings, g.KeyState, &g.Output);
      g.World = *saved;
      for (int frame = 0; frame < 8; ++frame) StepFrame(g.World, busy.settings, g.KeyState, nullptr);
    }
    allocations += g_allocations.load() - before;
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  if (allocations != 0) state.SkipWithError("a step, a silent step or a save allocated");
}
BENCHMARK(BM_AllocationsOverRollbacks)->Iterations(1)->Unit(benchmark::kMillisecond);

// Prints the table as usual and, at the end, each step's median against the
// state memcpy's median of the same run.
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
    const std::string copy = "BM_StateMemcpy";
    if (!medians_.count(copy)) return;
    std::printf(
        "\nMedians and ratios of this run, against a memcpy of the rules' state (%zu bytes);\n"
        "the steps draw nothing, the step with output lists its draws and sounds:\n",
        sizeof(WorldState));
    const std::pair<const char*, const char*> rows[] = {
        {"BM_SaveAndRestore", "save plus restore (goal: 2 us)"},
        {"BM_WorstCaseStep/output:1/manual_time", "worst-case step with output"},
        {"BM_WorstCaseStep/output:0/manual_time", "worst-case step, silent"},
        {"BM_WorstCaseStepWithHits/output:1/manual_time", "worst-case step, 40 hits, with output"},
        {"BM_WorstCaseStepWithHits/output:0/manual_time", "worst-case step, 40 hits, silent"},
        {"BM_EightSilentFramesWithHits", "8 silent 40-hit frames (goal: 150 us)"},
        {"BM_WorstCaseStepWithPilots/manual_time", "worst-case step with output, four pilots"}};
    for (const auto& [name, label] : rows) {
      if (!medians_.count(name)) continue;
      std::printf("%-46s %9.2f us / %7.3f us = %8.2f\n", label, medians_[name] * 1e6, medians_[copy] * 1e6,
                  medians_[name] / medians_[copy]);
    }
    const std::string plain = "BM_WorstCaseStep/output:1/manual_time";
    const std::string piloted = "BM_WorstCaseStepWithPilots/manual_time";
    if (medians_.count(plain) && medians_.count(piloted)) {
      std::printf("%-46s %9.2f us\n", "four pilots add to the worst-case step",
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
