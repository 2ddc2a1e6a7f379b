// Recordings of games: how big, what recording costs a frame, and how fast
// a player watching one again can jump to any moment of it.
//
// BM_BytesPerMinute records five minutes of four ships flown by computer
// pilots (an Ace, a Pilot, a Cadet and an Ace: they turn, thrust and fire
// far more often than people do) through the Writer, as the game would, and
// counts the file's bytes a minute. BM_RecordFrame is the recorder's work in
// a frame of that game, Writer::Add and, every 75th frame, Seal; with hash 1
// it also hashes the whole rules' state for the block, as the game must. Not
// one allocation is allowed in either, counted by the operator new below.
// BM_Seek jumps about a 30-minute recording of such a game: the rules'
// state is kept every 5 seconds as it is first played (the keyframes, one
// plain copy each), and a seek copies the keyframe at or before the frame
// and plays on to it silently (goal: under 50 ms); "worst" seeks to the
// frame before each keyframe, the most frames to play.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pilot/pilot.h"
#include "record/recording.h"
#include "setup/fingerprint.h"
#include "setup/headless_game.h"
#include "setup/net_frames.h"
#include "sim/frame.h"
#include "state/controls.h"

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

constexpr uint32_t kMinute = 75 * 60;
constexpr uint32_t kKeyframeEvery = 75 * 5;

// Four ships, each flown by a pilot, on the headless start-up's seed.
struct PilotGame {
  HeadlessGame run;
  Game& game = run.State;
  PilotCrew crew;

  PilotGame() {
    run.Launch({.ShipCount = 4, .ShowFPS = false, .HelpKeys = true});
    const PilotLevel levels[] = {PilotLevel::Ace, PilotLevel::Pilot, PilotLevel::Cadet, PilotLevel::Ace};
    for (int32_t i = 1; i <= 4; ++i) crew.Seat(i, levels[i - 1], static_cast<uint64_t>(i));
    crew.Board(game);
    SpawnAllShips(game);
  }

  record::Header Header() const {
    record::Header h;
    h.GameVersion = "bench";
    h.Rules = RulesFingerprint();
    h.ShipCount = 4;
    h.HelpKeys = true;
    for (int32_t s = 1; s <= 4; ++s) {
      for (size_t c = 0; c < kControls.size(); ++c) {
        h.Bindings[static_cast<size_t>(s - 1)][c] = static_cast<uint8_t>(game.World.Ships[s].*kControls[c].Field);
      }
    }
    return h;
  }

  // Plays a frame: its controls, pilots' presses and all.
  record::Controls Frame() {
    run.Sys.Plays.clear();
    RunFrame(game);
    return NetFrames::MasksOf(game, game.KeyState);
  }
};

// A pilot game of `frames` frames recorded as the game records one.
std::vector<uint8_t> Recorded(uint32_t frames) {
  PilotGame play;
  record::Writer writer(play.Header());
  std::vector<uint8_t> bytes(writer.HeaderBytes().begin(), writer.HeaderBytes().end());
  for (uint32_t f = 1; f <= frames; ++f) {
    if (writer.Add(play.Frame())) {
      const auto block = writer.Seal(HashWorld(play.game.World));
      bytes.insert(bytes.end(), block.begin(), block.end());
    }
  }
  const auto last = writer.Finish(HashWorld(play.game.World), record::Ending::LastFrame);
  bytes.insert(bytes.end(), last.begin(), last.end());
  return bytes;
}

record::Recording ReadBack(const std::vector<uint8_t>& bytes, benchmark::State& state) {
  record::Recording r;
  std::string error;
  if (!record::Read(bytes, r, error)) state.SkipWithError(("the recording does not read back: " + error).c_str());
  return r;
}

void BM_BytesPerMinute(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  for (auto _ : state) bytes = Recorded(5 * kMinute);
  const record::Recording r = ReadBack(bytes, state);
  uint64_t changes = 0;
  for (size_t f = 1; f < r.Frames.size(); ++f) {
    for (size_t s = 0; s < 4; ++s) changes += r.Frames[f][s] != r.Frames[f - 1][s];
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["bytes_per_minute"] = static_cast<double>(bytes.size()) / 5;
  state.counters["mask_changes_per_second"] = static_cast<double>(changes) / (5 * 60);
}
BENCHMARK(BM_BytesPerMinute)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RecordFrame(benchmark::State& state) {
  const bool hashing = state.range(0) != 0;
  const record::Recording game = [&state] {
    const std::vector<uint8_t> bytes = Recorded(5 * kMinute);
    return ReadBack(bytes, state);
  }();
  PilotGame sample;  // a state of that size to hash
  const auto world = std::make_unique<WorldState>(sample.game.World);
  record::Writer writer(game.Head);
  size_t written = 0;
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = g_allocations.load();
    for (size_t f = 0; f < game.Frames.size(); ++f) {
      if (writer.Add(game.Frames[f])) {
        const uint64_t hash = hashing ? HashWorld(*world) : game.Hashes[f / record::kBlockFrames];
        written += writer.Seal(hash).size();
      }
    }
    written += writer.Finish(0, record::Ending::LastFrame).size();
    allocations += g_allocations.load() - before;
    state.PauseTiming();
    writer = record::Writer(game.Head);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(written);
  const double frames = static_cast<double>(game.Frames.size()) * static_cast<double>(state.iterations());
  state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocations_per_frame"] = static_cast<double>(allocations) / frames;
  if (allocations != 0) state.SkipWithError("recording a frame allocated");
}
BENCHMARK(BM_RecordFrame)->ArgName("hash")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 30-minute recording and its keyframes, made once for every seek.
struct Seekable {
  record::Recording Game;
  std::unique_ptr<PilotGame> Bindings;  // the game whose bindings compose the keys
  std::vector<WorldState> Keyframes;    // after frames 0, 375, 750, ...
  double KeyframeSeconds = 0;
  std::string Problem;

  Seekable() {
    const std::vector<uint8_t> bytes = Recorded(30 * kMinute);
    std::string error;
    if (!record::Read(bytes, Game, error)) Problem = "the recording does not read back: " + error;
    Bytes = bytes.size();
    Bindings = std::make_unique<PilotGame>();
    Bindings->game.ControlSources.clear();  // the masks hold the pilots' presses
    const auto start = std::chrono::steady_clock::now();
    WorldState world = Bindings->game.World;
    Keyframes.reserve(Game.Frames.size() / kKeyframeEvery + 1);
    Keyframes.push_back(world);
    for (uint32_t f = 1; f <= Game.Frames.size(); ++f) {
      Play(world, f);
      if (f % kKeyframeEvery == 0) Keyframes.push_back(world);
    }
    KeyframeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Every seek to a block's end must find the hash recorded there.
    for (uint32_t f = record::kBlockFrames; f <= Game.Frames.size(); f += 7 * record::kBlockFrames) {
      Seek(world, f);
      if (HashWorld(world) != Game.Hashes[f / record::kBlockFrames - 1]) {
        Problem = "a seek to frame " + std::to_string(f) + " found another game";
      }
    }
  }

  void Play(WorldState& world, uint32_t frame) const {
    NetFrames::Compose(Bindings->game, Game.Frames[frame - 1], keys);
    StepFrame(world, RulesOf(Bindings->game), keys, nullptr);
  }

  void Seek(WorldState& world, uint32_t frame) const {
    world = Keyframes[frame / kKeyframeEvery];
    for (uint32_t f = frame / kKeyframeEvery * kKeyframeEvery + 1; f <= frame; ++f) Play(world, f);
  }

  size_t Bytes = 0;
  mutable KeyStateArray keys{};
};

const Seekable& ThirtyMinutes() {
  static const Seekable seekable;
  return seekable;
}

void BM_Seek(benchmark::State& state) {
  const bool worst = state.range(0) != 0;
  const Seekable& s = ThirtyMinutes();
  if (!s.Problem.empty()) {
    state.SkipWithError(s.Problem.c_str());
    return;
  }
  const auto world = std::make_unique<WorldState>();
  const uint32_t frames = static_cast<uint32_t>(s.Game.Frames.size());
  uint64_t x = 0x9E3779B97F4A7C15ull;
  uint32_t keyframe = 1;
  double slowest = 0;
  for (auto _ : state) {
    uint32_t target = 0;
    if (worst) {
      target = keyframe * kKeyframeEvery - 1;
      keyframe = keyframe % (frames / kKeyframeEvery) + 1;
    } else {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      target = static_cast<uint32_t>((x >> 33) % frames) + 1;
    }
    const auto start = std::chrono::steady_clock::now();
    s.Seek(*world, target);
    benchmark::ClobberMemory();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    slowest = std::max(slowest, took);
  }
  state.counters["slowest_ms"] = slowest * 1e3;
  state.counters["keyframes"] = static_cast<double>(s.Keyframes.size());
  state.counters["keyframes_MB"] = static_cast<double>(s.Keyframes.size() * sizeof(WorldState)) / 1e6;
  state.counters["keyframes_made_s"] = s.KeyframeSeconds;
  state.counters["recording_KB"] = static_cast<double>(s.Bytes) / 1e3;
}
BENCHMARK(BM_Seek)->ArgName("worst")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
