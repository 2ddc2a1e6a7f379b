#include "gfx/rotate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

#include "setup/rounding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skirmora {
namespace {

// The same half-to-even conversion as ToInt32 (the default rounding mode),
// in one instruction instead of a library call: this runs 9 million times
// at set-up.
inline int32_t NearestInt(double v) {
#if defined(__SSE2__)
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

void RotateSurfaceReference(Surface& source, Surface& destination, int32_t angle, int32_t offsetX,
                            int32_t offsetY, int32_t key) {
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

void RotateSurface(const Surface& source, Surface& destination, int32_t angle, int32_t offsetX,
                   int32_t offsetY, int32_t key) {
  const int32_t w = source.Width();
  const int32_t h = source.Height();
  const Turn t = TurnFor(w, h, angle, offsetX, offsetY);
  const int32_t dw = destination.Width();
  const int32_t dh = destination.Height();
  // Every offset maps to its own destination position, so those outside the
  // destination, which would be dropped anyway, are simply not visited.
  const int32_t x0 = std::max(-t.R, -t.Cx);
  const int32_t x1 = std::min(t.R, dw - 1 - t.Cx);
  const int32_t y0 = std::max(-t.R, -t.Cy);
  const int32_t y1 = std::min(t.R, dh - 1 - t.Cy);
  if (x0 > x1 || y0 > y1 || w <= 0 || h <= 0) return;

  const double halfW = w / 2.0;
  const double halfH = h / 2.0;
  const bool everyPixel = key == kCopyEveryPixel;
  const uint32_t skipped = static_cast<uint32_t>(key);
  const uint32_t* from = source.Pixels();
  uint32_t* to = destination.Pixels();
  for (int32_t x = x0; x <= x1; ++x) {
    // Hoisted, not rewritten: the expressions stay the ones the reference
    // evaluates, so every rounding comes out the same.
    const double xc = x * t.C;
    const double xs = t.S * x;
    uint32_t* column = to + (t.Cx + x);
    for (int32_t y = y0; y <= y1; ++y) {
      const int32_t sx = NearestInt(halfW - (t.S * y + xc));
      const int32_t sy = NearestInt(halfH - (xs - y * t.C));
      if (static_cast<uint32_t>(sx) < static_cast<uint32_t>(w) && static_cast<uint32_t>(sy) < static_cast<uint32_t>(h)) {
        const uint32_t p = from[static_cast<size_t>(sy) * w + sx];
        if (everyPixel || p != skipped) column[static_cast<size_t>(t.Cy + y) * dw] = p;
      }
    }
  }
}

void RunRotations(std::span<const RotationJob> jobs, int32_t threads) {
  constexpr size_t kChunk = 16;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (;;) {
      const size_t first = next.fetch_add(kChunk, std::memory_order_relaxed);
      if (first >= jobs.size()) return;
      const size_t last = std::min(first + kChunk, jobs.size());
      for (size_t k = first; k < last; ++k) {
        const RotationJob& j = jobs[k];
        RotateSurface(*j.Source, *j.Destination, j.Angle, j.OffsetX, j.OffsetY, kCopyEveryPixel);
      }
    }
  };
  const size_t chunks = (jobs.size() + kChunk - 1) / kChunk;
  const size_t helpers = std::min(chunks, static_cast<size_t>(std::max(threads, 1))) - (chunks > 0 ? 1 : 0);
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  try {
    for (size_t k = 0; k < helpers; ++k) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: this thread and those started do the rest.
  }
  work();
  for (std::thread& t : pool) t.join();
}

int32_t RotationThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return static_cast<int32_t>(std::clamp(n, 1u, 8u));
}

}  // namespace skirmora
