#pragma once
#include <cstdint>

namespace skirmora {

// Identifies the game window across the platform calls, as a window handle would.
using WindowHandle = std::intptr_t;

inline constexpr int32_t SW_HIDE = 0;
inline constexpr int32_t SW_SHOWNORMAL = 1;

}  // namespace skirmora
