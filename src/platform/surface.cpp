#include "platform/surface.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/errors.h"
#include "platform/simd.h"

namespace skirmora {

namespace {

size_t Area(int32_t width, int32_t height) {
  if (width < 0 || height < 0) {
    throw PlatformError("CreateSurface: negative size " + std::to_string(width) + "×" + std::to_string(height));
  }
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// Most runs of a sprite row are a few dozen pixels at most: too short for a
// call to memcpy to pay, and of lengths that change from row to row, so a
// loop would mispredict its end on nearly every row. A few length classes,
// each copied by a fixed number of overlapping moves of four pixels, keep
// the branches few and predictable.
[[gnu::always_inline]] inline void CopyPixels(uint32_t* to, const uint32_t* from, int32_t n) {
#if SKIRMORA_SSE2
  auto move4 = [&](int32_t at) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
  };
  // The first `half` pixels from the front, the last `half` from the back.
  auto fromBothEnds = [&](int32_t half) {
    for (int32_t at = 0; at < half; at += 4) move4(at);
    for (int32_t at = n - half; at < n; at += 4) move4(at);
  };
  if (n >= 4) {
    if (n <= 8) {
      fromBothEnds(4);
    } else if (n <= 16) {
      fromBothEnds(8);
    } else if (n <= 32) {
      fromBothEnds(16);
    } else if (n <= 64) {
      fromBothEnds(32);
    } else {
      std::memcpy(to, from, static_cast<size_t>(n) * sizeof(uint32_t));
    }
    return;
  }
  if (n >= 2) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + n - 2),
                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + n - 2)));
    return;
  }
  if (n == 1) to[0] = from[0];
#else
  std::memcpy(to, from, static_cast<size_t>(n) * sizeof(uint32_t));
#endif
}

}  // namespace

Surface::Surface(int32_t width, int32_t height) : width_(width), height_(height), pixels_(Area(width, height), 0u) {}

void Surface::Changed() {
  // A primary surface shows what is drawn on it at once; the back buffer
  // shows only when flipped.
  if (presenter_ != nullptr) presenter_->Present(*this, false);
}

void Surface::CopyFast(int32_t x, int32_t y, const Surface& source, const Rect& src, int32_t flags) {
  const int32_t w = src.Width();
  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) != 0 && source.hasKey_;
  // Locals, so that the pixel stores cannot be taken to change them.
  const size_t toStride = static_cast<size_t>(width_);
  const size_t fromStride = static_cast<size_t>(source.width_);
  const int32_t rows = src.Height();
  const uint32_t* from = source.pixels_.data() + static_cast<size_t>(src.Top) * fromStride;
  uint32_t* to = pixels_.data() + static_cast<size_t>(y) * toStride + x;
  if (!keyed && w == width_ && w == source.width_) {
    // Whole rows of surfaces of one width (the background): one block.
    std::memcpy(to, from, static_cast<size_t>(w) * rows * sizeof(uint32_t));
  } else if (!keyed) {
    for (int32_t row = 0; row < rows; ++row, from += fromStride, to += toStride) {
      CopyPixels(to, from + src.Left, w);
    }
  } else {
    if (!source.keyedValid_) source.BuildKeyed();
    const uint32_t* block = source.keyed_.data();
    const uint32_t* firstRun = block + src.Top;
    const uint32_t* firstPixel = block + (static_cast<size_t>(source.height_) + 1) + src.Top;
    const uint32_t* runs = block + source.keyedRuns_;
    const uint32_t* packed = block + source.keyedPacked_;
    if (src.Left == 0 && src.Right == source.width_) {
      const uint32_t* p = packed + firstPixel[0];
      for (int32_t row = 0; row < rows; ++row, to += toStride) {
        for (uint32_t k = firstRun[row], end = firstRun[row + 1]; k < end; ++k) {
          const uint32_t n = runs[2 * k + 1];
          CopyPixels(to + runs[2 * k], p, static_cast<int32_t>(n));
          p += n;
        }
      }
    } else {
      const uint32_t left = static_cast<uint32_t>(src.Left);
      const uint32_t right = static_cast<uint32_t>(src.Right);
      for (int32_t row = 0; row < rows; ++row, to += toStride) {
        const uint32_t* p = packed + firstPixel[row];
        for (uint32_t k = firstRun[row], end = firstRun[row + 1]; k < end; ++k) {
          const uint32_t begin = runs[2 * k];
          const uint32_t n = runs[2 * k + 1];
          if (begin >= right) break;
          if (begin + n > left) {
            const uint32_t a = std::max(begin, left);
            const uint32_t b = std::min(begin + n, right);
            CopyPixels(to + (a - left), p + (a - begin), static_cast<int32_t>(b - a));
          }
          p += n;
        }
      }
    }
  }
  PixelsChanged();
  Changed();
}

int32_t Surface::Blt(const Rect& destRect, const Surface& source, const Rect& sourceRect, int32_t flags) {
  (void)flags;  // only the wait flag is ever passed; copies here never wait
  if (observer_ != nullptr) observer_->OnBlt(destRect, source, sourceRect);
  const Rect src = source.Resolve(sourceRect);
  const Rect dst = Resolve(destRect);
  if (!source.Contains(src) || !Contains(dst)) return DDERR_INVALIDRECT;
  if (src.Width() == dst.Width() && src.Height() == dst.Height()) {
    for (int32_t row = 0; row < src.Height(); ++row) {
      std::memcpy(pixels_.data() + static_cast<size_t>(dst.Top + row) * width_ + dst.Left,
                  source.pixels_.data() + static_cast<size_t>(src.Top + row) * source.width_ + src.Left,
                  static_cast<size_t>(src.Width()) * sizeof(uint32_t));
    }
  } else {
    // A stretching copy picks the nearest source pixel.
    for (int32_t row = 0; row < dst.Height(); ++row) {
      const int32_t sy = src.Top + static_cast<int32_t>(static_cast<int64_t>(row) * src.Height() / dst.Height());
      for (int32_t col = 0; col < dst.Width(); ++col) {
        const int32_t sx = src.Left + static_cast<int32_t>(static_cast<int64_t>(col) * src.Width() / dst.Width());
        pixels_[static_cast<size_t>(dst.Top + row) * width_ + dst.Left + col] = source.Pixel(sx, sy);
      }
    }
  }
  PixelsChanged();
  Changed();
  return DD_OK;
}

int32_t Surface::BltColorFill(const Rect& destRect, uint32_t color) {
  const Rect dst = Resolve(destRect);
  if (!Contains(dst)) return DDERR_INVALIDRECT;
  for (int32_t row = dst.Top; row < dst.Bottom; ++row) {
    uint32_t* to = pixels_.data() + static_cast<size_t>(row) * width_;
    std::fill(to + dst.Left, to + dst.Right, color);
  }
  PixelsChanged();
  Changed();
  return DD_OK;
}

void Surface::SetColorKey(int32_t flags, const ColorKeyRange& key) {
  if ((flags & DDCKEY_SRCBLT) == 0) return;  // only source keys are used
  hasKey_ = true;
  key_ = key;
  BuildKeyed();
}

void Surface::BuildKeyed() const {
  const uint32_t low = key_.Low;
  const uint32_t high = key_.High;
  auto opaque = [&](uint32_t p) { return p < low || p > high; };
  size_t runCount = 0;
  size_t pixelCount = 0;
  for (int32_t row = 0; row < height_; ++row) {
    const uint32_t* p = pixels_.data() + static_cast<size_t>(row) * width_;
    bool inRun = false;
    for (int32_t x = 0; x < width_; ++x) {
      const bool o = opaque(p[x]);
      pixelCount += o;
      runCount += o && !inRun;
      inRun = o;
    }
  }
  const size_t h = static_cast<size_t>(height_);
  keyed_.assign(2 * (h + 1) + 2 * runCount + pixelCount, 0);
  uint32_t* firstRun = keyed_.data();
  uint32_t* firstPixel = firstRun + (h + 1);
  uint32_t* runs = firstPixel + (h + 1);
  uint32_t* packed = runs + 2 * runCount;
  uint32_t k = 0;
  uint32_t q = 0;
  for (int32_t row = 0; row < height_; ++row) {
    firstRun[row] = k;
    firstPixel[row] = q;
    const uint32_t* p = pixels_.data() + static_cast<size_t>(row) * width_;
    int32_t x = 0;
    for (;;) {
      while (x < width_ && !opaque(p[x])) ++x;
      if (x == width_) break;
      const int32_t begin = x;
      while (x < width_ && opaque(p[x])) packed[q++] = p[x++];
      runs[2 * k] = static_cast<uint32_t>(begin);
      runs[2 * k + 1] = static_cast<uint32_t>(x - begin);
      ++k;
    }
  }
  firstRun[h] = k;
  firstPixel[h] = q;
  keyedRuns_ = static_cast<uint32_t>(runs - firstRun);
  keyedPacked_ = static_cast<uint32_t>(packed - firstRun);
  keyedValid_ = true;
}

void Surface::GetSurfaceDesc(SurfaceDesc& desc) const {
  desc.Flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.Width = width_;
  desc.Height = height_;
}

void Surface::Lock(const Rect& rect, SurfaceDesc& desc, int32_t flags, int32_t event) {
  (void)rect;
  (void)flags;
  (void)event;
  GetSurfaceDesc(desc);
}

uint32_t Surface::GetLockedPixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return Pixel(x, y);
}

void Surface::SetLockedPixel(int32_t x, int32_t y, uint32_t value) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = value;
  PixelsChanged();
}

void Surface::Unlock(const Rect& rect) {
  (void)rect;
  Changed();
}

void Surface::DrawText(int32_t x, int32_t y, std::string_view text, bool transparent) {
  (void)transparent;  // text is always drawn on a transparent background
  if (text_ == nullptr) return;
  PixelsChanged();
  text_->DrawText(*this, x, y, text, foreColor_);
}

Surface* Surface::GetAttachedSurface(int32_t caps) {
  if ((caps & DDSCAPS_BACKBUFFER) == 0 || !backBuffer_) {
    throw PlatformError("GetAttachedSurface: the surface has no back buffer");
  }
  return backBuffer_.get();
}

void Surface::Flip(Surface* override, int32_t flags) {
  (void) override;
  (void)flags;
  if (!backBuffer_) return;
  // Page flip: the back buffer's picture becomes the visible one and drawing
  // goes on in the page that was visible.
  std::swap(pixels_, backBuffer_->pixels_);
  PixelsChanged();
  backBuffer_->PixelsChanged();
  if (presenter_ != nullptr) presenter_->Present(*this, true);
}

}  // namespace skirmora
