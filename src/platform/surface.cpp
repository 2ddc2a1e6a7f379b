#include "platform/surface.h"

#include "platform/errors.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace skirmora {

namespace {

size_t Area(int32_t width, int32_t height) {
  if (width < 0 || height < 0) {
    throw PlatformError("CreateSurface: negative size " + std::to_string(width) + "×" + std::to_string(height));
  }
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

Surface::Surface(int32_t width, int32_t height) : width_(width), height_(height), pixels_(Area(width, height), 0u) {}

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
  // In 64 bits: a position near the end of the integer range must not wrap
  // round into the surface.
  if (x < 0 || y < 0 || static_cast<int64_t>(x) + src.Width() > width_ ||
      static_cast<int64_t>(y) + src.Height() > height_) {
    return DDERR_INVALIDRECT;
  }

  const int32_t w = src.Width();
  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) != 0 && source.hasKey_;
  const uint32_t* from = source.pixels_.data() + static_cast<size_t>(src.Top) * source.width_;
  uint32_t* to = pixels_.data() + static_cast<size_t>(y) * width_ + x - src.Left;
  if (!keyed) {
    for (int32_t row = 0; row < src.Height(); ++row, from += source.width_, to += width_) {
      std::memcpy(to + src.Left, from + src.Left, static_cast<size_t>(w) * sizeof(uint32_t));
    }
  } else {
    if (!source.runsValid_) source.BuildRuns();
    const Run* runs = source.runs_.data();
    for (int32_t row = src.Top; row < src.Bottom; ++row, from += source.width_, to += width_) {
      const Run* r = runs + source.rowRuns_[static_cast<size_t>(row)];
      const Run* end = runs + source.rowRuns_[static_cast<size_t>(row) + 1];
      if (src.Left > 0) r = std::partition_point(r, end, [&](const Run& run) { return run.End <= src.Left; });
      for (; r != end && r->Begin < src.Right; ++r) {
        const int32_t a = std::max(r->Begin, src.Left);
        const int32_t b = std::min(r->End, src.Right);
        std::memcpy(to + a, from + a, static_cast<size_t>(b - a) * sizeof(uint32_t));
      }
    }
  }
  PixelsChanged();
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
  BuildRuns();
}

void Surface::BuildRuns() const {
  runs_.clear();
  rowRuns_.resize(static_cast<size_t>(height_) + 1);
  const uint32_t low = key_.Low;
  const uint32_t high = key_.High;
  auto transparent = [&](uint32_t p) { return p >= low && p <= high; };
  for (int32_t row = 0; row < height_; ++row) {
    rowRuns_[static_cast<size_t>(row)] = static_cast<uint32_t>(runs_.size());
    const uint32_t* p = pixels_.data() + static_cast<size_t>(row) * width_;
    int32_t x = 0;
    for (;;) {
      while (x < width_ && transparent(p[x])) ++x;
      if (x == width_) break;
      const int32_t begin = x;
      while (x < width_ && !transparent(p[x])) ++x;
      runs_.push_back(Run{begin, x});
    }
  }
  rowRuns_[static_cast<size_t>(height_)] = static_cast<uint32_t>(runs_.size());
  runsValid_ = true;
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
  (void)override;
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
