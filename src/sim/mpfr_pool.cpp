#include "sim/mpfr_pool.h"

#include <gmp.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace skirmora {
namespace {

// GMP gives every block back with its size, so a free list per power of two
// is all the bookkeeping needed. 256 KiB serve MPFR's temporaries at the
// precisions a double's hardest cases need many times over.
constexpr size_t kPoolBytes = size_t{1} << 18;
constexpr size_t kSmallest = 16;
constexpr int kClasses = 9;  // 16 .. 4096 bytes

struct FreeBlock {
  FreeBlock* Next;
};

class Pool {
 public:
  void* Allocate(size_t n) {
    const int c = ClassOf(n);
    if (c < kClasses) {
      const std::lock_guard lock(mutex_);
      ++served_;
      if (FreeBlock* b = free_[c]) {
        free_[c] = b->Next;
        return b;
      }
      const size_t size = kSmallest << c;
      if (used_ + size <= kPoolBytes) {
        void* p = storage_ + used_;
        used_ += size;
        return p;
      }
    }
    misses_.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }

  void* Reallocate(void* p, size_t old, size_t n) {
    if (!Owns(p)) {
      misses_.fetch_add(1, std::memory_order_relaxed);
      void* q = std::realloc(p, n == 0 ? 1 : n);
      if (q == nullptr) throw std::bad_alloc();
      return q;
    }
    if (ClassOf(n) == ClassOf(old)) return p;
    void* q = Allocate(n);
    std::memcpy(q, p, old < n ? old : n);
    Free(p, old);
    return q;
  }

  void Free(void* p, size_t n) {
    if (!Owns(p)) {
      std::free(p);  // from the heap: before the pool, or a miss
      return;
    }
    const std::lock_guard lock(mutex_);
    auto* b = static_cast<FreeBlock*>(p);
    const int c = ClassOf(n);
    b->Next = free_[c];
    free_[c] = b;
  }

  size_t Misses() const { return misses_.load(std::memory_order_relaxed); }
  size_t Served() {
    const std::lock_guard lock(mutex_);
    return served_;
  }

 private:
  static int ClassOf(size_t n) {
    if (n <= kSmallest) return 0;
    return std::bit_width(n - 1) - std::bit_width(kSmallest - 1);
  }
  bool Owns(const void* p) const {
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto begin = reinterpret_cast<uintptr_t>(storage_);
    return at >= begin && at < begin + kPoolBytes;
  }

  alignas(16) std::byte storage_[kPoolBytes];
  size_t used_ = 0;
  size_t served_ = 0;  // asks for a block the pool's size, even if it had to miss
  FreeBlock* free_[kClasses] = {};
  std::mutex mutex_;
  std::atomic<size_t> misses_{0};
};

Pool& ThePool() {
  static Pool pool;  // nothing to destroy: it serves GMP to the very end
  return pool;
}

}  // namespace

void UseMpfrPool() {
  static const bool installed = [] {
    ThePool();
    mp_set_memory_functions([](size_t n) { return ThePool().Allocate(n); },
                            [](void* p, size_t old, size_t n) { return ThePool().Reallocate(p, old, n); },
                            [](void* p, size_t n) { ThePool().Free(p, n); });
    return true;
  }();
  (void)installed;
}

size_t MpfrPoolMisses() { return ThePool().Misses(); }
size_t MpfrPoolServed() { return ThePool().Served(); }

}  // namespace skirmora
