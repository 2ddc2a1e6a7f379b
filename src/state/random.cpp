#include "state/random.h"

#include <bit>

namespace skirmora {

double SeededRandom::Next() {
  state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
  uint64_t x = state_;
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDULL;
  x ^= x >> 33;
  // 53 random bits make a double in [0, 1).
  return static_cast<double>(x >> 11) * 0x1.0p-53;
}

void SeededRandom::Seed(float seed) {
  state_ = 0x853C49E6748FEA9BULL ^ static_cast<uint64_t>(std::bit_cast<uint32_t>(seed));
  Next();
}

double ScriptedRandom::Next() {
  if (values_.empty()) return 0.0;
  const double v = values_[next_];
  next_ = (next_ + 1) % values_.size();
  return v;
}

}  // namespace skirmora
