// Any datagram given to the meeting server's decoder is refused, or read into
// a message that encodes back to the very same bytes: a message has one
// spelling only. Whatever NormalizeCode makes of the same bytes, typed, is a
// code the server would write itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/meet_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace skirmora::net::meet;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MeetMessage m;
  if (DecodeMeet(bytes, m) && EncodeMeet(m) != bytes) __builtin_trap();

  if (const auto code = NormalizeCode(bytes)) {
    MeetMessage c;
    c.What = Verb::Code;
    c.Nonce = 1;
    c.Code = *code;
    if (EncodeMeet(c).empty() || NormalizeCode(*code) != code) __builtin_trap();
  }
  return 0;
}
