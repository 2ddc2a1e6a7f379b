// The levels' strength against each other: a round robin of duels (see
// pilot/duel.h for what a game is), every pairing with the help keys on and
// off, from many seeds, each played from either seat. Prints, for each
// pairing, the games (kills) the stronger side won, drew and lost, its win
// rate with draws counted half, and the Elo difference that stands for,
// with a 95 % interval taken over the seeds. Goal: at least 100 Elo from
// each level to the next, both ways.
//
//   bench_pilots [seeds] [frames] [threads]
//
// seeds per pairing and help-key setting (default 500), frames per duel
// (default 18000: four minutes at 75 frames a second), threads (default:
// the machine's). The duels are seeded, so the table is the same on every
// run and with any number of threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "pilot/duel.h"
#include "setup/headless_game.h"

namespace {

using namespace skirmora;

struct Pairing {
  PilotLevel Stronger;
  PilotLevel Weaker;
  bool HelpKeys;
};

int Arg(int argc, char** argv, int n, int fallback) {
  if (argc <= n) return fallback;
  const int v = std::atoi(argv[n]);
  return v > 0 ? v : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t seeds = Arg(argc, argv, 1, 500);
  const int64_t frames = Arg(argc, argv, 2, 18000);
  const int threads = Arg(argc, argv, 3, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));

  std::vector<Pairing> pairings;
  for (const bool helpKeys : {true, false}) {
    pairings.push_back({PilotLevel::Ace, PilotLevel::Pilot, helpKeys});
    pairings.push_back({PilotLevel::Pilot, PilotLevel::Cadet, helpKeys});
    pairings.push_back({PilotLevel::Ace, PilotLevel::Cadet, helpKeys});
  }

  // Blocks of seeds, each a tally of its own, summed in order at the end.
  constexpr int32_t kBlock = 10;
  const int32_t blocks = (seeds + kBlock - 1) / kBlock;
  const int64_t jobs = static_cast<int64_t>(pairings.size()) * blocks;
  std::vector<Tally> tallies(static_cast<size_t>(jobs));
  std::atomic<int64_t> next{0};
  const auto start = std::chrono::steady_clock::now();
  const auto work = [&] {
    HeadlessGame run;
    run.Launch({.ShipCount = 2, .ShowFPS = false, .HelpKeys = false});
    for (int64_t job = next++; job < jobs; job = next++) {
      const Pairing& p = pairings[static_cast<size_t>(job / blocks)];
      const int32_t first = static_cast<int32_t>(job % blocks) * kBlock;
      tallies[static_cast<size_t>(job)] =
          PlayMatch(run.State, p.Stronger, p.Weaker, p.HelpKeys, std::min(kBlock, seeds - first), frames, 1 + first);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf("Round robin: %d seeds a pairing, each from both seats; %lld frames a duel; %d threads, %.1f s\n", seeds,
              static_cast<long long>(frames), threads, seconds);
  std::printf("A game is a kill: the ship shot down loses it, a ram is a draw.\n\n");
  std::printf("%-12s %-9s %7s %6s %7s %9s %7s %18s\n", "pairing", "help keys", "won", "drawn", "lost", "win rate",
              "Elo", "95 % interval");
  for (size_t p = 0; p < pairings.size(); ++p) {
    Tally t;
    for (int32_t b = 0; b < blocks; ++b) t.Add(tallies[p * static_cast<size_t>(blocks) + static_cast<size_t>(b)]);
    const Pairing& r = pairings[p];
    const std::string name = std::string(PilotLevelName(r.Stronger)) + "-" + std::string(PilotLevelName(r.Weaker));
    std::printf("%-12s %-9s %7lld %6lld %7lld %9.3f %7.1f   [%6.1f, %6.1f]\n", name.c_str(), r.HelpKeys ? "on" : "off",
                static_cast<long long>(t.Wins()), static_cast<long long>(t.Draws()), static_cast<long long>(t.Losses()),
                t.Score(), t.Elo(), t.EloLow(), t.EloHigh());
  }
  return 0;
}
