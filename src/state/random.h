#pragma once
// The program's one source of uniform reals in [0, 1). The game seeds it from
// the time of day; tests and the replay tool put fixed values in its place.
// A source keeps no state of its own: where it stands is a number kept in
// the rules' state (WorldState::RandomPosition), so saving the game saves it
// too. Position 0 is every source's start.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace skirmora {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual double Next(uint64_t& position) const = 0;
  // Where the source stands after being seeded with `seed`.
  virtual uint64_t Seeded(float seed) const = 0;
  // The next values.size() values in order, as that many calls of Next give
  // them: one call for a spark burst's forty draws instead of forty.
  virtual void Fill(std::span<double> values, uint64_t& position) const {
    for (double& v : values) v = Next(position);
  }
};

// A 64-bit permuted congruential generator: fast, small, and the same on
// every machine, so a seed always gives the same game. Its position is the
// generator's state taken against the unseeded start, so that 0 is the start.
class SeededRandom final : public RandomSource {
 public:
  double Next(uint64_t& position) const override;
  uint64_t Seeded(float seed) const override;
  void Fill(std::span<double> values, uint64_t& position) const override;
};

// The seeded generator with a position of its own, for draws made outside
// the rules' state: by tests, tools and benchmarks.
class SeededStream {
 public:
  SeededStream() = default;
  explicit SeededStream(float seed) : position_(SeededRandom{}.Seeded(seed)) {}
  double Next() { return SeededRandom{}.Next(position_); }

 private:
  uint64_t position_ = 0;
};

// Hands out the given values in order and starts again from the first when
// all are used; its position is the index of the next value, and seeding
// goes back to the first.
class ScriptedRandom final : public RandomSource {
 public:
  explicit ScriptedRandom(std::vector<double> values) : values_(std::move(values)) {}
  double Next(uint64_t& position) const override;
  uint64_t Seeded(float) const override { return 0; }

 private:
  std::vector<double> values_;
};

}  // namespace skirmora
