#include "gfx/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace skirmora {

void ParallelChunks(size_t count, size_t chunk, int32_t threads, const std::function<void(size_t, size_t)>& work) {
  if (count == 0) return;
  chunk = std::max<size_t>(chunk, 1);
  std::atomic<size_t> next{0};
  auto take = [&] {
    for (;;) {
      const size_t first = next.fetch_add(chunk, std::memory_order_relaxed);
      if (first >= count) return;
      work(first, std::min(first + chunk, count));
    }
  };
  const size_t pieces = (count + chunk - 1) / chunk;
  const size_t helpers = std::min(pieces, static_cast<size_t>(std::max(threads, 1))) - 1;
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  try {
    for (size_t k = 0; k < helpers; ++k) pool.emplace_back(take);
  } catch (const std::system_error&) {
    // No more threads to be had: this thread and those started do the rest.
  }
  take();
  for (std::thread& t : pool) t.join();
}

int32_t SetUpThreads() {
  // The cores this process may run on (taskset, a container's limit), not
  // every core of the machine: more threads than cores only wait on each other.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  int n = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n, 1, 8);
}

}  // namespace skirmora
