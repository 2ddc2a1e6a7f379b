#pragma once
#include <cstdint>

#include "platform/surface.h"

namespace skirmora {

// A key that matches no pixel: every source pixel is copied.
inline constexpr int64_t kCopyEveryPixel = -1;

// Renders `source` turned to heading `angle` into the 45×45 `destination`,
// the picture's top pointing along the heading, centred at
// (round(W/2 + offsetX), round(H/2 + offsetY)). Each destination offset takes
// the nearest source pixel; positions the mapping puts outside the
// destination are dropped.
void RotateSurface(Surface& source, Surface& destination, int32_t angle, int32_t offsetX, int32_t offsetY,
                   int64_t key);

}  // namespace skirmora
