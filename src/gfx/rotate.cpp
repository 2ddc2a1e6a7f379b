#include "gfx/rotate.h"

#include <cmath>

#include "setup/rounding.h"

namespace skirmora {

void RotateSurface(Surface& source, Surface& destination, int32_t angle, int32_t offsetX, int32_t offsetY,
                   int64_t key) {
  const double theta = (angle + 90) * M_PI / 180;
  const float s = static_cast<float>(std::sin(theta));
  const float c = static_cast<float>(std::cos(theta));
  SurfaceDesc desc;
  source.GetSurfaceDesc(desc);
  const int32_t w = desc.Width;
  const int32_t h = desc.Height;
  const int32_t r = ToInt32(std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h));
  source.Lock(Rect{}, desc, 0, 0);
  SurfaceDesc destDesc;
  destination.GetSurfaceDesc(destDesc);
  destination.Lock(Rect{}, destDesc, 0, 0);
  const int32_t cx = ToInt32(w / 2.0 + offsetX);
  const int32_t cy = ToInt32(h / 2.0 + offsetY);
  for (int32_t x = -r; x <= r; ++x) {
    for (int32_t y = -r; y <= r; ++y) {
      const int32_t sx = ToInt32(w / 2.0 - (static_cast<double>(s) * y + x * static_cast<double>(c)));
      const int32_t sy = ToInt32(h / 2.0 - (static_cast<double>(s) * x - y * static_cast<double>(c)));
      if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
        const uint32_t p = source.GetLockedPixel(sx, sy);
        if (key == kCopyEveryPixel || p != static_cast<uint32_t>(key)) destination.SetLockedPixel(cx + x, cy + y, p);
      }
    }
  }
  source.Unlock(Rect{});
  destination.Unlock(Rect{});
}

}  // namespace skirmora
