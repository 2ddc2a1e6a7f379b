// nat_game DIR SHIPS FRAMES SEED: writes the scripts of a network game of
// SHIPS machines, DIR/machine0.scn (the host, ship 1) to DIR/machineN.scn
// (ship N + 1), each pressing only its own ship's keys at moments of its
// own, and DIR/merged.scn, the hot-seat game of all their keys together,
// whose trace every machine of the network game must print. Made as the
// loopback games of tests/net are, so a difference across NATs is the
// path's and not the game's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "state/controls.h"

namespace {

std::string Line(int64_t frame, const std::set<int32_t>& keys) {
  std::string l = "keys " + std::to_string(frame);
  for (const int32_t k : keys) l += " " + std::to_string(k);
  return l + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: nat_game DIR SHIPS FRAMES SEED\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int32_t ships = std::atoi(argv[2]);
  const int64_t frames = std::atoll(argv[3]);
  if (ships < 2 || ships > skirmora::kMaxShips || frames < 1) {
    std::fprintf(stderr, "nat_game: 2 to %d ships, at least one frame\n", skirmora::kMaxShips);
    return 2;
  }
  std::mt19937_64 random(std::strtoull(argv[4], nullptr, 10));
  std::vector<std::map<int64_t, std::set<int32_t>>> changes(static_cast<size_t>(ships));
  std::set<int64_t> moments;
  for (int32_t m = 0; m < ships; ++m) {
    const auto& keys = skirmora::kDefaultBindings[static_cast<size_t>(m)];
    for (int64_t f = 1 + m; f <= frames; f += 20 + static_cast<int64_t>(random() % 60)) {
      std::set<int32_t>& down = changes[static_cast<size_t>(m)][f];
      for (const int32_t k : keys) {
        if (random() % 3 == 0) down.insert(k);
      }
      moments.insert(f);
    }
  }
  const std::string head = "ships " + std::to_string(ships) + "\nrandom 0.11 0.52 0.93 0.27 0.74 0.05 0.66\n";
  const std::string length = "frames " + std::to_string(frames) + "\n";
  for (int32_t m = 0; m < ships; ++m) {
    // A client's ships and random lines count for nothing: it gets others.
    std::ofstream script(dir + "/machine" + std::to_string(m) + ".scn");
    script << (m == 0 ? head : "ships 4\nrandom 0.5\n") << length;
    for (const auto& [f, keys] : changes[static_cast<size_t>(m)]) script << Line(f, keys);
  }
  std::ofstream merged(dir + "/merged.scn");
  merged << head << length;
  std::vector<std::set<int32_t>> current(static_cast<size_t>(ships));
  for (const int64_t f : moments) {
    std::set<int32_t> all;
    for (int32_t m = 0; m < ships; ++m) {
      const auto& mine = changes[static_cast<size_t>(m)];
      if (const auto it = mine.find(f); it != mine.end()) current[static_cast<size_t>(m)] = it->second;
      all.insert(current[static_cast<size_t>(m)].begin(), current[static_cast<size_t>(m)].end());
    }
    merged << Line(f, all);
  }
  return merged ? 0 : 1;
}
