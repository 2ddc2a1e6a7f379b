#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace skirmora {

// Runs work(first, last) over [0, count) in pieces of `chunk`, on up to
// `threads` threads of which the calling one is the first, and returns when
// every piece is done. Meant for set-up work on distinct surfaces only.
void ParallelChunks(size_t count, size_t chunk, int32_t threads, const std::function<void(size_t, size_t)>& work);

// How many threads the set-up shares its work among on this machine.
int32_t SetUpThreads();

}  // namespace skirmora
