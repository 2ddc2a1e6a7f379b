/*
 * Produces repeatable randomness in two ways. Rng walks a 64-bit state, so the order of draws
 * decides each value, while the noise functions keep no state and depend on their arguments alone.
 * Fbm and Fbm3 sum layers of noise; each layer hashes the corners of the lattice cell around the
 * point and blends them by an eased fraction.
 */
#include "noise.h"

#include <cmath>

namespace datagen {
namespace {

// Unsigned arithmetic wraps by definition, so negative coordinates and overflow give the same bits
// on every platform.
uint32_t Hash(int32_t x, int32_t y, int32_t z, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B1u;
  h ^= static_cast<uint32_t>(x) * 0x85EBCA77u;
  h = (h << 13) | (h >> 19);
  h ^= static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  h = (h << 11) | (h >> 21);
  h ^= static_cast<uint32_t>(z) * 0x27D4EB2Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

double Lattice(int32_t x, int32_t y, int32_t z, uint32_t seed) { return Hash(x, y, z, seed) / 4294967295.0; }

// The slope is zero at 0 and 1, so neighbouring cells join without a crease.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// A C++ remainder keeps the dividend's sign, hence the correction: -1 with period 8 gives -1, then
// 7. A period of 0 or less turns wrapping off.
int32_t Wrap(int32_t v, int period) {
  if (period <= 0) return v;
  const int32_t m = v % period;
  return m < 0 ? m + period : m;
}

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

uint64_t Rng::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, so the result stays below 1.
double Rng::Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

double ValueNoise(double x, double y, int period, uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  const double tx = Fade(x - fx), ty = Fade(y - fy);
  // Both corners wrap: with period 8, cell 7 blends towards lattice column 0.
  const int32_t x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
  const int32_t y0 = Wrap(iy, period), y1 = Wrap(iy + 1, period);
  const double a = Lerp(Lattice(x0, y0, 0, seed), Lattice(x1, y0, 0, seed), tx);
  const double b = Lerp(Lattice(x0, y1, 0, seed), Lattice(x1, y1, 0, seed), tx);
  return Lerp(a, b, ty);
}

double ValueNoise3(double x, double y, double z, uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy), iz = static_cast<int32_t>(fz);
  const double tx = Fade(x - fx), ty = Fade(y - fy), tz = Fade(z - fz);
  auto plane = [&](int32_t zz) {
    const double a = Lerp(Lattice(ix, iy, zz, seed), Lattice(ix + 1, iy, zz, seed), tx);
    const double b = Lerp(Lattice(ix, iy + 1, zz, seed), Lattice(ix + 1, iy + 1, zz, seed), tx);
    return Lerp(a, b, ty);
  };
  return Lerp(plane(iz), plane(iz + 1), tz);
}

double Fbm(double x, double y, int period, int octaves, uint32_t seed) {
  double sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * ValueNoise(x, y, period, seed + static_cast<uint32_t>(o) * 101u);
    norm += amp;
    amp *= 0.5;
    x *= 2;
    y *= 2;
    // Coordinates have just doubled, so the period must too, or the finer layer would repeat
    // within the picture.
    if (period > 0) period *= 2;
  }
  // Three octaves weigh 1 + 0.5 + 0.25 = 1.75. At least one octave is needed, or this is 0 / 0.
  return sum / norm;
}

double Fbm3(double x, double y, double z, int octaves, uint32_t seed) {
  double sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * ValueNoise3(x, y, z, seed + static_cast<uint32_t>(o) * 101u);
    norm += amp;
    amp *= 0.5;
    x *= 2;
    y *= 2;
    z *= 2;
  }
  return sum / norm;
}

}  // namespace datagen
