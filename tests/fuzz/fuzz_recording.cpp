// Any bytes given to the recordings' reader are either read into a
// recording that Write makes again byte for byte, or refused with a
// one-line problem. Mutated files mostly fail their CRCs at once, so half
// of the mutations have their CRCs made good again before the reader sees
// them: the checks behind the CRCs are fuzzed too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record/recording.h"

namespace {

using namespace skirmora::record;

uint32_t U32At(const uint8_t* d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

void PutCrc(uint8_t* d, size_t from, size_t to) {
  const uint32_t crc = Crc32({d + from, to - from});
  for (size_t i = 0; i < 4; ++i) d[to + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// Rewrites every CRC the file's lengths let it find, as a writer would.
void Reseal(uint8_t* d, size_t n) {
  constexpr size_t kPreamble = 8 + 2 + 4;
  if (n < kPreamble) return;
  const size_t body = U32At(d, kPreamble - 4);
  if (body > n || kPreamble + body + 4 > n) return;
  PutCrc(d, 0, kPreamble + body);
  const size_t ships = body > 17 ? std::min<size_t>(d[kPreamble + 17], kShips) : 0;
  for (size_t at = kPreamble + body + 4; at < n;) {
    if (d[at] == 'E') {
      if (at + 10 <= n) PutCrc(d, at, at + 6);
      return;
    }
    if (d[at] != 'B') return;
    size_t p = at + 7;
    for (size_t s = 0; s < ships && p < n; ++s) p += 1 + 3 * size_t{d[p]};
    p += 12;
    if (p > n) return;
    PutCrc(d, at, p - 4);
    at = p;
  }
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t most);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t most, unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, most);
  if (seed % 2 == 0) Reseal(data, size);
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Recording r;
  std::string error;
  if (Read({data, size}, r, error)) {
    if (!HeaderProblem(r.Head).empty()) __builtin_trap();
    if (r.Hashes.size() != (r.Frames.size() + kBlockFrames - 1) / kBlockFrames) __builtin_trap();
    const std::vector<uint8_t> again = Write(r);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
  } else {
    if (error.empty()) __builtin_trap();
    for (const char c : error) {
      if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
    }
  }
  return 0;
}
