#pragma once
#include <cstdint>
#include <string_view>

namespace skirmora {

// The display name of a keyboard scan code; empty for a code without one.
std::string_view KeyName(int32_t code);

}  // namespace skirmora
