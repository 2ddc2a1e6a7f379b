// Any datagram given to the network decoder is refused, or read into a
// message whose encoding is byte for byte the datagram: nothing in a message
// the decoder accepts goes unchecked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "net/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace skirmora::net;
  Message m;
  if (Decode(std::span<const uint8_t>(data, size), m) != DecodeResult::Ok) return 0;
  Buffer again;
  const size_t n = Encode(m, again);
  if (n != size || std::memcmp(again.data(), data, size) != 0) __builtin_trap();
  return 0;
}
