#include "state/random.h"

#include <bit>

namespace skirmora {

namespace {

constexpr uint64_t kStart = 0x853C49E6748FEA9BULL;  // the unseeded generator's state
constexpr uint64_t kMultiplier = 6364136223846793005ULL;
constexpr uint64_t kIncrement = 1442695040888963407ULL;
// Two steps at once: s -> a (a s + c) + c.
constexpr uint64_t kMultiplier2 = kMultiplier * kMultiplier;
constexpr uint64_t kIncrement2 = kMultiplier * kIncrement + kIncrement;

// A state's output as a double in [0, 1), from 53 random bits.
inline double Output(uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDULL;
  x ^= x >> 33;
  // Through a signed integer, which converts in one instruction; 53 bits fit either way.
  return static_cast<double>(static_cast<int64_t>(x >> 11)) * 0x1.0p-53;
}

}  // namespace

double SeededRandom::Next(uint64_t& position) const {
  const uint64_t state = (position ^ kStart) * kMultiplier + kIncrement;
  position = state ^ kStart;
  return Output(state);
}

// The same values as Next, from two interleaved runs of the generator that
// each go two steps at a time, so neither waits on the other's multiply.
void SeededRandom::Fill(std::span<double> values, uint64_t& position) const {
  uint64_t even = (position ^ kStart) * kMultiplier + kIncrement;  // the state of values[0]
  uint64_t odd = even * kMultiplier + kIncrement;                  // and of values[1]
  uint64_t state = position ^ kStart;
  size_t n = 0;
  for (; n + 1 < values.size(); n += 2) {
    values[n] = Output(even);
    values[n + 1] = Output(odd);
    state = odd;
    even = even * kMultiplier2 + kIncrement2;
    odd = odd * kMultiplier2 + kIncrement2;
  }
  if (n < values.size()) {
    values[n] = Output(even);
    state = even;
  }
  position = state ^ kStart;
}

uint64_t SeededRandom::Seeded(float seed) const {
  // The seed's bits, taken against the start as every position is.
  uint64_t position = std::bit_cast<uint32_t>(seed);
  Next(position);
  return position;
}

double ScriptedRandom::Next(uint64_t& position) const {
  if (values_.empty()) return 0.0;
  if (position >= values_.size()) position = 0;  // a position from another source
  const double v = values_[position];
  position = (position + 1) % values_.size();
  return v;
}

}  // namespace skirmora
