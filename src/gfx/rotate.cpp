#include "gfx/rotate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/parallel.h"
#include "platform/simd.h"
#include "state/rounding.h"

namespace skirmora {
namespace {

// The same half-to-even conversion as ToInt32 (the default rounding mode),
// in one instruction instead of a library call: the set-up converts some
// eighteen million coordinates.
inline int32_t NearestInt(double v) {
#if SKIRMORA_SSE2
  return _mm_cvtsd_si32(_mm_set_sd(v));
#else
  return ToInt32(v);
#endif
}

struct Turn {
  double S;  // sine and cosine of the turn, held as 32-bit floats
  double C;
  int32_t R;  // half side of the square of offsets visited
  int32_t Cx;
  int32_t Cy;
};

Turn TurnFor(int32_t w, int32_t h, int32_t angle, int32_t offsetX, int32_t offsetY) {
  const double theta = (angle + 90) * M_PI / 180;
  Turn t;
  t.S = static_cast<float>(std::sin(theta));
  t.C = static_cast<float>(std::cos(theta));
  // The whole diagonal, not half of it: far more offsets than can land, but
  // that is the square the picture is defined by.
  t.R = ToInt32(std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h));
  t.Cx = ToInt32(w / 2.0 + offsetX);
  t.Cy = ToInt32(h / 2.0 + offsetY);
  return t;
}

}  // namespace

void RotateSurfaceReference(Surface& source, Surface& destination, int32_t angle, int32_t offsetX, int32_t offsetY,
                            int32_t key) {
  SurfaceDesc desc;
  source.GetSurfaceDesc(desc);
  const int32_t w = desc.Width;
  const int32_t h = desc.Height;
  const Turn t = TurnFor(w, h, angle, offsetX, offsetY);
  source.Lock(Rect{}, desc, 0, 0);
  SurfaceDesc destDesc;
  destination.GetSurfaceDesc(destDesc);
  destination.Lock(Rect{}, destDesc, 0, 0);
  for (int32_t x = -t.R; x <= t.R; ++x) {
    for (int32_t y = -t.R; y <= t.R; ++y) {
      const int32_t sx = ToInt32(w / 2.0 - (t.S * y + x * t.C));
      const int32_t sy = ToInt32(h / 2.0 - (t.S * x - y * t.C));
      if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
        const uint32_t p = source.GetLockedPixel(sx, sy);
        if (key == kCopyEveryPixel || p != static_cast<uint32_t>(key)) {
          destination.SetLockedPixel(t.Cx + x, t.Cy + y, p);
        }
      }
    }
  }
  source.Unlock(Rect{});
  destination.Unlock(Rect{});
}

namespace {

// Calls visit(destination index, source index) for every offset of the turn
// that lands on the destination and maps into the picture. Every offset maps
// to its own destination position, so those outside the destination, which
// would be dropped anyway, are simply not visited.
template <class Visit>
void ForEachLanding(int32_t w, int32_t h, int32_t dw, int32_t dh, int32_t angle, int32_t offsetX, int32_t offsetY,
                    Visit&& visit) {
  if (w <= 0 || h <= 0) return;
  const Turn t = TurnFor(w, h, angle, offsetX, offsetY);
  const int32_t x0 = std::max(-t.R, -t.Cx);
  const int32_t x1 = std::min(t.R, dw - 1 - t.Cx);
  const int32_t y0 = std::max(-t.R, -t.Cy);
  const int32_t y1 = std::min(t.R, dh - 1 - t.Cy);
  const double halfW = w / 2.0;
  const double halfH = h / 2.0;
  // Row by row, unlike the reference's columns: each offset lands on a pixel
  // of its own, so the order of the visits changes nothing but the memory
  // traffic, which this order keeps sequential.
  for (int32_t y = y0; y <= y1; ++y) {
    // Hoisted, not rewritten: the products and sums are the ones the
    // reference evaluates (a sum taken in the other order is the same sum),
    // so every rounding comes out the same.
    const double ys = t.S * y;
    const double yc = y * t.C;
    const size_t row = static_cast<size_t>(t.Cy + y) * dw;
    for (int32_t x = x0; x <= x1; ++x) {
      const int32_t sx = NearestInt(halfW - (ys + x * t.C));
      const int32_t sy = NearestInt(halfH - (t.S * x - yc));
      if (static_cast<uint32_t>(sx) < static_cast<uint32_t>(w) &&
          static_cast<uint32_t>(sy) < static_cast<uint32_t>(h)) {
        visit(row + static_cast<size_t>(t.Cx + x), static_cast<size_t>(sy) * w + sx);
      }
    }
  }
}

bool SameTurn(const RotationJob& a, const RotationJob& b) {
  return a.Source->Width() == b.Source->Width() && a.Source->Height() == b.Source->Height() &&
         a.Destination->Width() == b.Destination->Width() && a.Destination->Height() == b.Destination->Height() &&
         a.Angle == b.Angle && a.OffsetX == b.OffsetX && a.OffsetY == b.OffsetY;
}

}  // namespace

void RotateSurface(const Surface& source, Surface& destination, int32_t angle, int32_t offsetX, int32_t offsetY,
                   int32_t key) {
  const bool everyPixel = key == kCopyEveryPixel;
  const uint32_t skipped = static_cast<uint32_t>(key);
  const uint32_t* from = source.Pixels();
  uint32_t* to = destination.Pixels();
  ForEachLanding(source.Width(), source.Height(), destination.Width(), destination.Height(), angle, offsetX, offsetY,
                 [&](size_t d, size_t s) {
                   const uint32_t p = from[s];
                   if (everyPixel || p != skipped) to[d] = p;
                 });
}

void RunRotations(std::span<const RotationJob> jobs, int32_t threads, const RotationFrame& frame) {
  ParallelChunks(jobs.size(), 16, threads, [&](size_t first, size_t last) {
    // The same turn of pictures of one size lands the same way: jobs in a
    // row that differ only in their picture share one list of landings
    // (destination index, source index).
    std::vector<uint32_t> landings;
    for (size_t k = first; k < last;) {
      const RotationJob& j = jobs[k];
      size_t same = k + 1;
      while (same < last && SameTurn(j, jobs[same])) ++same;
      if (same == k + 1) {
        RotateSurface(*j.Source, *j.Destination, j.Angle, j.OffsetX, j.OffsetY, kCopyEveryPixel);
      } else {
        landings.clear();
        ForEachLanding(j.Source->Width(), j.Source->Height(), j.Destination->Width(), j.Destination->Height(), j.Angle,
                       j.OffsetX, j.OffsetY, [&](size_t d, size_t s) {
                         landings.push_back(static_cast<uint32_t>(d));
                         landings.push_back(static_cast<uint32_t>(s));
                       });
        for (size_t m = k; m < same; ++m) {
          const uint32_t* from = jobs[m].Source->Pixels();
          uint32_t* to = jobs[m].Destination->Pixels();
          for (size_t n = 0; n < landings.size(); n += 2) to[landings[n]] = from[landings[n + 1]];
        }
      }
      k = same;
    }
    if (frame.SetKey) {
      for (size_t k = first; k < last; ++k) jobs[k].Destination->SetColorKey(DDCKEY_SRCBLT, frame.Key);
    }
  });
}

}  // namespace skirmora
