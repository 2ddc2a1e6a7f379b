#pragma once
// Fixed-seed randomness: the same pictures on every build.
#include <cstdint>

namespace datagen {

// SplitMix64: small, fast, and identical everywhere (unlike std's
// distributions, whose output is not pinned by the standard).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // Uniform in [0, 1).
  double Unit();
  // Uniform in [lo, hi).
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }

 private:
  uint64_t state_;
};

// Smooth value noise in [0, 1]. With period > 0 the lattice wraps every
// `period` cells in x and y, so a picture sampled over exactly that many
// cells tiles without a seam.
double ValueNoise(double x, double y, int period, uint32_t seed);

// Value noise over x, y and a third axis (time, for the explosion's churn).
double ValueNoise3(double x, double y, double z, uint32_t seed);

// Fractal sum of `octaves` layers of ValueNoise, each twice the frequency
// (and twice the period) of the last, normalised to [0, 1].
double Fbm(double x, double y, int period, int octaves, uint32_t seed);
double Fbm3(double x, double y, double z, int octaves, uint32_t seed);

}  // namespace datagen
