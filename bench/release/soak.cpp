// Soak: a long fight of four ships on the headless platform through the real
// frame code, watching resident memory and frame time. A game that allocates
// per frame, or leaks, shows it here long before a player would notice.
//
//   bench_soak [frames] [program-folder]
//
// frames defaults to 1,000,000; the program folder (holding Data) defaults to
// the build's game folder, and blank pictures are used where it has no Data.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "setup/headless_game.h"
#include "sim/frame.h"
#include "state/game.h"

#ifndef SKIRMORA_RUNTIME_DIR
#define SKIRMORA_RUNTIME_DIR "."
#endif

namespace {

using namespace skirmora;
using Clock = std::chrono::steady_clock;

// Resident memory in kB, from the kernel's own account of this process.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Frame times in whole microseconds, counted into buckets made before the
// run so that measuring adds nothing to the memory being watched.
class FrameTimes {
 public:
  FrameTimes() : buckets_(kBuckets, 0) {}
  void Add(Clock::duration d) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    ++buckets_[static_cast<size_t>(std::clamp<long long>(us, 0, kBuckets - 1))];
    total_ += d;
    max_ = std::max(max_, d);
    ++count_;
  }
  double MaxMs() const { return std::chrono::duration<double, std::milli>(max_).count(); }
  double MeanMs() const { return count_ == 0 ? 0 : std::chrono::duration<double, std::milli>(total_).count() / count_; }
  // The bucket (in ms) below which the given share of frames falls.
  double PercentileMs(double share) const {
    const auto wanted = static_cast<int64_t>(share * static_cast<double>(count_));
    int64_t seen = 0;
    for (size_t us = 0; us < buckets_.size(); ++us) {
      seen += buckets_[us];
      if (seen > wanted) return static_cast<double>(us) / 1000.0;
    }
    return static_cast<double>(kBuckets) / 1000.0;
  }

 private:
  static constexpr long long kBuckets = 100'000;  // up to 100 ms; slower lands in the last
  std::vector<int64_t> buckets_;
  Clock::duration total_{};
  Clock::duration max_{};
  int64_t count_ = 0;
};

// The ships' own controls; Fire3 and Armour do nothing, so they are left out.
std::array<int32_t, 8> Controls(const Ship& s) {
  return {s.KeyLeft, s.KeyRight, s.KeyUp, s.KeyDown, s.KeyFire1, s.KeyFire2, s.KeyHelp1, s.KeyHelp2};
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t frames = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
  const std::string folder = argc > 2 ? argv[2] : SKIRMORA_RUNTIME_DIR;
  const bool pictures = std::filesystem::exists(folder + "/Data/Ships/Ship1.bmp");
  if (frames < 1000) {
    std::fprintf(stderr, "bench_soak: at least 1000 frames\n");
    return 2;
  }

  HeadlessGame run(HeadlessPlatform::Options{.LoadPictureFiles = pictures, .ProgramFolder = folder});
  HeadlessPlatform& p = run.Sys;
  Game& g = run.State;
  run.Launch({.ShipCount = 4, .ShowFPS = true, .HelpKeys = true});
  SpawnAllShips(g);

  std::array<std::array<int32_t, 8>, kMaxShips> keys{};
  for (int32_t i = 1; i <= 4; ++i) keys[static_cast<size_t>(i - 1)] = Controls(g.World.Ships[i]);

  // Each ship holds a random set of its keys for 2 to 8 frames, then picks
  // again; thrust and fire are held more often than not, so the ships fly,
  // fight, die and come back.
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> hold(2, 8);
  std::bernoulli_distribution likely(0.6), sometimes(0.25);
  std::array<int, kMaxShips> until{};
  FrameTimes times;
  long rssAfter1000 = 0;
  int64_t plays = 0, deaths = 0;
  std::array<bool, kMaxShips> wasAlive{true, true, true, true};

  std::printf("soak: %lld frames, 4 ships, help keys and counter on, %s pictures\n", static_cast<long long>(frames),
              pictures ? "real" : "blank");
  const auto runStart = Clock::now();
  for (int64_t f = 1; f <= frames; ++f) {
    for (size_t s = 0; s < kMaxShips; ++s) {
      if (until[s] > 0) {
        --until[s];
        continue;
      }
      until[s] = hold(rng);
      const auto& k = keys[s];
      for (size_t c = 0; c < k.size(); ++c) p.Keys[static_cast<size_t>(k[c])] = 0;
      const bool turn = likely(rng);
      if (turn) p.Keys[static_cast<size_t>(k[likely(rng) ? 0 : 1])] = 128;
      if (likely(rng)) p.Keys[static_cast<size_t>(k[2])] = 128;
      if (sometimes(rng)) p.Keys[static_cast<size_t>(k[3])] = 128;
      if (likely(rng)) p.Keys[static_cast<size_t>(k[4])] = 128;
      if (likely(rng)) p.Keys[static_cast<size_t>(k[5])] = 128;
      if (sometimes(rng)) p.Keys[static_cast<size_t>(k[6])] = 128;
      if (sometimes(rng)) p.Keys[static_cast<size_t>(k[7])] = 128;
    }
    const auto t0 = Clock::now();
    RunFrame(g);
    times.Add(Clock::now() - t0);
    plays += static_cast<int64_t>(p.Plays.size());
    p.Plays.clear();
    for (int32_t i = 1; i <= 4; ++i) {
      const bool alive = g.World.Ships[i].Alive;
      if (wasAlive[static_cast<size_t>(i - 1)] && !alive) ++deaths;
      wasAlive[static_cast<size_t>(i - 1)] = alive;
    }
    if (f == 1000) rssAfter1000 = ResidentKb();
    if (f % 100'000 == 0) {
      std::printf("  frame %7lld: VmRSS %ld kB\n", static_cast<long long>(f), ResidentKb());
      std::fflush(stdout);
    }
  }
  const double wallS = std::chrono::duration<double>(Clock::now() - runStart).count();
  const long rssEnd = ResidentKb();
  const long growth = rssEnd - rssAfter1000;

  std::printf("VmRSS after frame 1000: %ld kB\n", rssAfter1000);
  std::printf("VmRSS after frame %lld: %ld kB\n", static_cast<long long>(frames), rssEnd);
  std::printf("growth: %ld kB (goal under 1024 kB): %s\n", growth, growth < 1024 ? "ok" : "MISSED");
  std::printf("frame time: mean %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms\n", times.MeanMs(),
              times.PercentileMs(0.5), times.PercentileMs(0.99), times.MaxMs());
  std::printf("run: %.1f s, %lld sounds played, %lld ships destroyed, %lld flips\n", wallS,
              static_cast<long long>(plays), static_cast<long long>(deaths), static_cast<long long>(p.Flips));
  return growth < 1024 ? 0 : 1;
}
