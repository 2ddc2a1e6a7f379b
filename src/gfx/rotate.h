#pragma once
#include <cstdint>
#include <span>

#include "platform/surface.h"

namespace skirmora {

// A key that matches no pixel: every source pixel is copied.
inline constexpr int32_t kCopyEveryPixel = -1;

// Renders `source` turned to heading `angle` into the 45×45 `destination`,
// the picture's top pointing along the heading, centred at
// (round(W/2 + offsetX), round(H/2 + offsetY)). Each destination offset takes
// the nearest source pixel; source pixels equal to `key` are skipped unless
// the key is kCopyEveryPixel. Positions the mapping puts outside the
// destination are dropped.
//
// Visits only the offsets that land on the destination and touches nothing
// but the two surfaces' pixels, so calls on different destinations may run
// on different threads while sharing a source.
void RotateSurface(const Surface& source, Surface& destination, int32_t angle, int32_t offsetX, int32_t offsetY,
                   int32_t key);

// The same picture, the slow and obvious way: every offset of the whole
// (2R + 1)² square through locked single-pixel reads and writes. Kept as the
// yardstick the fast one is tested and measured against.
void RotateSurfaceReference(Surface& source, Surface& destination, int32_t angle, int32_t offsetX, int32_t offsetY,
                            int32_t key);

struct RotationJob {
  const Surface* Source = nullptr;
  Surface* Destination = nullptr;
  int32_t Angle = 0;
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
};

// What RunRotations does to each destination after its turn, on the same
// thread and while its pixels are still in the cache.
struct RotationFrame {
  // Sets the destination's source colour key after the turn.
  bool SetKey = false;
  ColorKeyRange Key{};
};

// Gives every job what RotateSurface (key kCopyEveryPixel) gives it, on up
// to `threads` threads, and returns when all are done. Neighbouring jobs that
// turn pictures of one size alike share the work of the mapping. Every
// destination must be distinct and no source a destination.
void RunRotations(std::span<const RotationJob> jobs, int32_t threads, const RotationFrame& frame = {});

}  // namespace skirmora
