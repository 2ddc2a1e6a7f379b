#include "platform/surface.h"

#include "platform/errors.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace skirmora {

Surface::Surface(int32_t width, int32_t height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, 0u) {}

Rect Surface::Resolve(const Rect& r) const {
  return r.IsAllZero() ? Rect{0, 0, width_, height_} : r;
}

bool Surface::Contains(const Rect& r) const {
  return r.Left >= 0 && r.Top >= 0 && r.Right <= width_ && r.Bottom <= height_ && r.Left < r.Right &&
         r.Top < r.Bottom;
}

void Surface::Changed() {
  // A primary surface shows what is drawn on it at once; the back buffer
  // shows only when flipped.
  if (presenter_ != nullptr) presenter_->Present(*this, false);
}

int32_t Surface::BltFast(int32_t x, int32_t y, const Surface& source, const Rect& sourceRect,
                         int32_t flags) {
  if (observer_ != nullptr) observer_->OnBltFast(x, y, source, sourceRect);
  const Rect src = source.Resolve(sourceRect);
  if (!source.Contains(src)) return DDERR_INVALIDRECT;
  const Rect dst{x, y, x + src.Width(), y + src.Height()};
  if (!Contains(dst)) return DDERR_INVALIDRECT;

  const int32_t w = src.Width();
  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) != 0 && source.hasKey_;
  for (int32_t row = 0; row < src.Height(); ++row) {
    const uint32_t* from = source.pixels_.data() + static_cast<size_t>(src.Top + row) * source.width_ + src.Left;
    uint32_t* to = pixels_.data() + static_cast<size_t>(y + row) * width_ + x;
    if (!keyed) {
      std::memcpy(to, from, static_cast<size_t>(w) * sizeof(uint32_t));
      continue;
    }
    const uint32_t low = source.key_.Low;
    const uint32_t high = source.key_.High;
    for (int32_t col = 0; col < w; ++col) {
      const uint32_t p = from[col];
      if (p < low || p > high) to[col] = p;
    }
  }
  Changed();
  return DD_OK;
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
  Changed();
  return DD_OK;
}

void Surface::SetColorKey(int32_t flags, const ColorKeyRange& key) {
  if ((flags & DDCKEY_SRCBLT) == 0) return;  // only source keys are used
  hasKey_ = true;
  key_ = key;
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
}

void Surface::Unlock(const Rect& rect) {
  (void)rect;
  Changed();
}

void Surface::DrawText(int32_t x, int32_t y, std::string_view text, bool transparent) {
  (void)transparent;  // text is always drawn on a transparent background
  if (text_ != nullptr) text_->DrawText(*this, x, y, text, foreColor_);
}

Surface* Surface::GetAttachedSurface(int32_t caps) {
  if ((caps & DDSCAPS_BACKBUFFER) == 0 || !backBuffer_) {
    throw PlatformError("GetAttachedSurface: the surface has no back buffer");
  }
  return backBuffer_.get();
}

void Surface::Flip(Surface* override, int32_t flags) {
  (void)override;
  (void)flags;
  if (!backBuffer_) return;
  // Page flip: the back buffer's picture becomes the visible one and drawing
  // goes on in the page that was visible.
  std::swap(pixels_, backBuffer_->pixels_);
  if (presenter_ != nullptr) presenter_->Present(*this, true);
}

}  // namespace skirmora
