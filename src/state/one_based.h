#pragma once
// Tables that the rules count from 1 stay 1-based, so every ring's "advance,
// wrap N + 1 to 1" reads as the rule says it.
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace skirmora {

template <class T, std::size_t N>
class OneBased {
 public:
  static constexpr int32_t Size() { return static_cast<int32_t>(N); }

  T& operator[](int32_t i) {
    assert(i >= 1 && i <= Size());
    return items_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator[](int32_t i) const {
    assert(i >= 1 && i <= Size());
    return items_[static_cast<std::size_t>(i - 1)];
  }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::array<T, N> items_{};
};

}  // namespace skirmora
