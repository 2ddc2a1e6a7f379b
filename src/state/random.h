#pragma once
// The program's one source of uniform reals in [0, 1). The game seeds it from
// the time of day; tests and the replay tool put fixed values in its place.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace skirmora {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual double Next() = 0;
  virtual void Seed(float seed) = 0;
  // The next values.size() values in order, as that many calls of Next give
  // them: one call for a spark burst's forty draws instead of forty.
  virtual void Fill(std::span<double> values) {
    for (double& v : values) v = Next();
  }
};

// A 64-bit permuted congruential generator: fast, small, and the same on
// every machine, so a seed always gives the same game.
class SeededRandom final : public RandomSource {
 public:
  double Next() override;
  void Seed(float seed) override;
  void Fill(std::span<double> values) override;

 private:
  uint64_t state_ = 0x853C49E6748FEA9BULL;
};

// Hands out the given values in order and starts again from the first when
// all are used; seeding changes nothing.
class ScriptedRandom final : public RandomSource {
 public:
  explicit ScriptedRandom(std::vector<double> values) : values_(std::move(values)) {}
  double Next() override;
  void Seed(float) override {}

 private:
  std::vector<double> values_;
  std::size_t next_ = 0;
};

}  // namespace skirmora
