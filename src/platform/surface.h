#pragma once
// Surface: 32-bit pixels (0x00RRGGBB) in memory with the DirectDraw-style
// copy, fill, colour-key, lock, pixel and text operations the game uses.
//
// Rules every copy follows: the all-zero rectangle means the whole surface; a
// copy whose source or destination rectangle is empty or not wholly inside its
// surface draws nothing (there is no clipping). Copy and fill results are
// returned as codes that the game ignores.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace skirmora {

struct Rect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  bool IsAllZero() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct ColorKeyRange {
  uint32_t Low = 0;
  uint32_t High = 0;
};

// The surface description: which fields are valid, the capabilities, the size.
struct SurfaceDesc {
  int32_t Flags = 0;
  int32_t Caps = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BackBufferCount = 0;
};

// DirectDraw's flag values, as the game passes them.
inline constexpr int32_t DDSD_CAPS = 1;
inline constexpr int32_t DDSD_HEIGHT = 2;
inline constexpr int32_t DDSD_WIDTH = 4;
inline constexpr int32_t DDSD_BACKBUFFERCOUNT = 32;
inline constexpr int32_t DDSCAPS_BACKBUFFER = 4;
inline constexpr int32_t DDSCAPS_COMPLEX = 8;
inline constexpr int32_t DDSCAPS_FLIP = 16;
inline constexpr int32_t DDSCAPS_OFFSCREENPLAIN = 64;
inline constexpr int32_t DDSCAPS_PRIMARYSURFACE = 512;
inline constexpr int32_t DDBLTFAST_SRCCOLORKEY = 1;
inline constexpr int32_t DDBLTFAST_WAIT = 16;
inline constexpr int32_t DDBLT_WAIT = 16777216;
inline constexpr int32_t DDCKEY_SRCBLT = 8;
inline constexpr int32_t DDSCL_FULLSCREEN = 1;
inline constexpr int32_t DDSCL_EXCLUSIVE = 16;
inline constexpr int32_t DDSCL_NORMAL = 8;

// Result codes of the copy and fill operations.
inline constexpr int32_t DD_OK = 0;
inline constexpr int32_t DDERR_INVALIDRECT = -2005532292;

class Surface;
struct SlabStorage;

// Where a primary surface's picture goes when it changes or is flipped.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // `flipped`: a page flip, rather than a drawing on the visible surface.
  virtual void Present(const Surface& primary, bool flipped) = 0;
};

// Draws text into a surface; supplied by the platform that made the surface.
class TextRenderer {
 public:
  virtual ~TextRenderer() = default;
  virtual void DrawText(Surface& target, int32_t x, int32_t y, std::string_view text, uint32_t color) = 0;
};

// Told of every copy onto the surface it watches, before the copy is checked,
// so that a copy which draws nothing is reported too (the replay tool's draws).
class BlitObserver {
 public:
  virtual ~BlitObserver() = default;
  virtual void OnBltFast(int32_t x, int32_t y, const Surface& source, const Rect& sourceRect) = 0;
  virtual void OnBlt(const Rect& destRect, const Surface& source, const Rect& sourceRect) = 0;
};

class Surface {
 public:
  Surface(int32_t width, int32_t height);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Writable access counts as a change of the picture (see the colour key),
  // anywhere in it.
  uint32_t* Pixels() {
    PixelsChanged();
    Untrack();
    return pixels_;
  }
  // The same, for a writer that changes nothing outside `region`.
  uint32_t* PixelsWithin(const Rect& region) {
    PixelsChanged();
    MarkWritten(region.Left, region.Top, region.Right, region.Bottom);
    return pixels_;
  }
  const uint32_t* Pixels() const { return pixels_; }
  uint32_t Pixel(int32_t x, int32_t y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  // DirectDraw-style operations.
  // Inline up to the bounds check: a frame makes hundreds of copies, and one
  // that draws nothing (a sprite off the screen) should cost no more than
  // that check.
  int32_t BltFast(int32_t x, int32_t y, const Surface& source, const Rect& sourceRect, int32_t flags) {
    if (observer_ != nullptr) observer_->OnBltFast(x, y, source, sourceRect);
    const Rect src = source.Resolve(sourceRect);
    if (!source.Contains(src)) return DDERR_INVALIDRECT;
    // In 64 bits: a position near the end of the integer range must not wrap
    // round into the surface.
    if (x < 0 || y < 0 || static_cast<int64_t>(x) + src.Width() > width_ ||
        static_cast<int64_t>(y) + src.Height() > height_) {
      return DDERR_INVALIDRECT;
    }
    CopyFast(x, y, source, src, flags);
    return DD_OK;
  }
  int32_t Blt(const Rect& destRect, const Surface& source, const Rect& sourceRect, int32_t flags);
  int32_t BltColorFill(const Rect& destRect, uint32_t color);
  void SetColorKey(int32_t flags, const ColorKeyRange& key);
  void GetSurfaceDesc(SurfaceDesc& desc) const;
  void Lock(const Rect& rect, SurfaceDesc& desc, int32_t flags, int32_t event);
  uint32_t GetLockedPixel(int32_t x, int32_t y) const;
  void SetLockedPixel(int32_t x, int32_t y, uint32_t value);
  void Unlock(const Rect& rect);
  void SetForeColor(uint32_t color) { foreColor_ = color; }
  void DrawText(int32_t x, int32_t y, std::string_view text, bool transparent);
  Surface* GetAttachedSurface(int32_t caps);
  void Flip(Surface* override, int32_t flags);

  // A busy frame's projectiles turn to other pictures every frame, few of
  // them still in any cache. Names the source of the next keyed copy onto
  // this surface, so that the copy before it fetches that picture from
  // memory a few lines a row while it runs, and one copy's wait on memory
  // overlaps the work of the one before. The object itself is fetched a step
  // earlier still, since where its picture lies is read from it.
  void PrefetchObject() const { __builtin_prefetch(this); }
  void FetchAhead(const Surface& next) {
    if (!next.keyedValid_) return;
    ahead_ = reinterpret_cast<const char*>(next.keyed_);
    aheadLeft_ = size_t{next.keyedEnd_} * sizeof(uint32_t);
  }

  bool HasSourceColorKey() const { return hasKey_; }
  ColorKeyRange SourceColorKey() const { return key_; }

  // Wiring done by the platform that creates the surface.
  // The two pages of a flipping pair; each keeps track of the tiles written
  // on it (see Restore), with room made here, before any frame.
  void AttachBackBuffer(std::unique_ptr<Surface> back);
  void SetPresenter(Presenter* presenter) { presenter_ = presenter; }
  void SetTextRenderer(TextRenderer* text) { text_ = text; }
  void SetBlitObserver(BlitObserver* observer) { observer_ = observer; }

 private:
  friend class SurfaceSlab;
  // A surface whose pixels, all zero, are `pixels` in the slab's storage.
  Surface(int32_t width, int32_t height, std::shared_ptr<SlabStorage> slab, uint32_t* pixels);

  Rect Resolve(const Rect& r) const { return r.IsAllZero() ? Rect{0, 0, width_, height_} : r; }
  bool Contains(const Rect& r) const {
    return r.Left >= 0 && r.Top >= 0 && r.Right <= width_ && r.Bottom <= height_ && r.Left < r.Right &&
           r.Top < r.Bottom;
  }
  // BltFast's copy of `src`, a rectangle wholly inside `source`, to (x, y), wholly inside this surface.
  void CopyFast(int32_t x, int32_t y, const Surface& source, const Rect& src, int32_t flags);
  void Changed();
  void PixelsChanged() {
    keyedValid_ = false;
    if (watched_) version_ = NewVersion();
  }
  static uint64_t NewVersion();

  // A page the frame restores from the same picture every frame (the
  // background into the back buffer) is copied whole only the first time:
  // after that it holds that picture except in the tiles written since, and
  // only those are copied back, as long as the picture itself is unchanged
  // (its version, new at every change, is the one copied). Tiles are 32 × 32
  // pixels, one 64-bit mask of columns a row of tiles.
  static constexpr int32_t kTile = 32;
  void MarkWritten(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (restoredFrom_ == nullptr) return;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    if (left >= right || top >= bottom) return;
    const int32_t first = left / kTile;
    const uint64_t columns = (~uint64_t{0} >> (63 - (right - 1) / kTile + first)) << first;
    for (int32_t row = top / kTile; row <= (bottom - 1) / kTile; ++row) written_[static_cast<size_t>(row)] |= columns;
  }
  void Untrack() { restoredFrom_ = nullptr; }
  // The whole of `source`, a picture of this surface's size, copied to (0, 0).
  void Restore(const Surface& source);
  void MakeRoomToTrack();
  void BuildKeyed() const;

  // What a keyed copy reads of its source comes first, to share as few
  // cache lines as possible: a frame draws hundreds of sprites, few of them
  // still in the cache.
  int32_t width_;
  int32_t height_;
  bool hasKey_ = false;
  mutable bool keyedValid_ = false;
  // The picture as a keyed copy sees it, built when the key is set: for each
  // row its runs of pixels outside the key range, and those pixels packed
  // together in run order, so that a keyed copy is a few block moves per row
  // over a small stretch of memory. One block: each row's first run (plus
  // the end), each row's first packed pixel (plus the end), the runs as
  // (begin, length) from keyedRuns_ on, the pixels from keyedPacked_ on. The
  // offsets are kept here so the whole block can be fetched at once. Any
  // later change of the picture marks it stale and the next keyed copy
  // rebuilds it.
  mutable uint32_t keyedRuns_ = 0;
  mutable uint32_t keyedPacked_ = 0;
  mutable uint32_t keyedEnd_ = 0;
  mutable uint32_t* keyed_ = nullptr;
  uint32_t* pixels_ = nullptr;
  // Where keyed_ and pixels_ live: in the surface's own blocks, or, for a
  // surface from a slab, in the slab (keyed_ falls back to its own block
  // when the slab's room for keyed pictures runs out).
  mutable std::vector<uint32_t> ownKeyed_;
  std::vector<uint32_t> ownPixels_;
  std::shared_ptr<SlabStorage> slab_;
  ColorKeyRange key_{};
  uint32_t foreColor_ = 0;
  std::unique_ptr<Surface> backBuffer_;
  Presenter* presenter_ = nullptr;
  TextRenderer* text_ = nullptr;
  BlitObserver* observer_ = nullptr;
  // What this surface holds outside its written tiles: `restoredFrom_` as it
  // was at `restoredVersion_`. `version_` is this surface's own, kept up to
  // date only while some page is restored from it (`watched_`).
  const Surface* restoredFrom_ = nullptr;
  uint64_t restoredVersion_ = 0;
  std::vector<uint64_t> written_;  // by row of tiles; empty: not a page, or too wide to track
  uint64_t version_ = NewVersion();
  mutable bool watched_ = false;
  const char* ahead_ = nullptr;
  size_t aheadLeft_ = 0;  // bytes of the next copy's source not yet asked for
};

// Pixels for many surfaces of one size in one block made up front, with
// room after them for their keyed pictures. The set-up turns thousands of
// small pictures: made one by one, each would be an allocation of its own
// and a page fault or two. A surface taken from the slab works like any
// other and keeps the block alive, so the slab may go first.
class SurfaceSlab {
 public:
  SurfaceSlab(int32_t width, int32_t height, size_t count);
  SurfaceSlab(const SurfaceSlab&) = delete;
  SurfaceSlab& operator=(const SurfaceSlab&) = delete;
  ~SurfaceSlab();

  // The next of the `count` surfaces, an off-screen surface with nothing
  // attached, its pixels all zero or as the last Fill left them; throws
  // PlatformError once all are taken.
  std::unique_ptr<Surface> Take();
  // Sets every pixel of every surface, taken or not, to `color`. Touches
  // nothing but the pixels, so it may run on another thread while surfaces
  // are taken, as long as none of them is used until it is done.
  void Fill(uint32_t color);

 private:
  int32_t width_;
  int32_t height_;
  size_t count_;
  size_t taken_ = 0;
  std::shared_ptr<SlabStorage> storage_;
};

}  // namespace skirmora
