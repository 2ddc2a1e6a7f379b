#include "platform/surface.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <iterator>
#include <new>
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
    } else if (n <= 64) {
      // Eight at a time from the front, then the last eight from the back:
      // no more moves than the pixels need.
      int32_t at = 0;
      for (; at + 8 < n; at += 8) {
        move4(at);
        move4(at + 4);
      }
      move4(n - 8);
      move4(n - 4);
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

// Blocks handed out side by side start on cache lines of their own, so that
// threads filling neighbours do not share a line.
constexpr size_t kLineWords = 64 / sizeof(uint32_t);

size_t ToLines(size_t words) { return (words + kLineWords - 1) / kLineWords * kLineWords; }

// The most a keyed picture of the size can take: every row alternating
// opaque and keyed pixels.
size_t MostKeyedWords(int32_t width, int32_t height) {
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  return 2 * (h + 1) + h * (2 * ((w + 1) / 2) + w);
}

}  // namespace

// One anonymous mapping: zero until touched, and nothing is committed for
// the room left unused. Asked for in huge pages where the system offers
// them, which turns thousands of page faults into a few dozen.
struct SlabStorage {
  SlabStorage(size_t pixelWords, size_t keyedWords) : keyedCapacity(keyedWords) {
    constexpr size_t kHugePage = size_t{2} << 20;
    const size_t used = (pixelWords + keyedWords) * sizeof(uint32_t);
    bytes = used + kHugePage;
    mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t at = (reinterpret_cast<uintptr_t>(mapping) + kHugePage - 1) & ~(kHugePage - 1);
    pixels = reinterpret_cast<uint32_t*>(at);
    keyed = pixels + pixelWords;
#ifdef MADV_HUGEPAGE
    madvise(pixels, used, MADV_HUGEPAGE);  // only advice: small pages work too
#endif
  }
  SlabStorage(const SlabStorage&) = delete;
  SlabStorage& operator=(const SlabStorage&) = delete;
  ~SlabStorage() { munmap(mapping, bytes); }

  // Room for a keyed picture of `words`, or null when there is none left.
  uint32_t* TakeKeyed(size_t words) {
    const size_t n = ToLines(words);
    const size_t at = keyedUsed.fetch_add(n, std::memory_order_relaxed);
    return at + n <= keyedCapacity ? keyed + at : nullptr;
  }

  void* mapping = nullptr;
  size_t bytes = 0;
  uint32_t* pixels = nullptr;
  uint32_t* keyed = nullptr;
  size_t keyedCapacity;
  std::atomic<size_t> keyedUsed{0};
};

Surface::Surface(int32_t width, int32_t height) : width_(width), height_(height), ownPixels_(Area(width, height), 0u) {
  pixels_ = ownPixels_.data();
}

Surface::Surface(int32_t width, int32_t height, std::shared_ptr<SlabStorage> slab, uint32_t* pixels)
    : width_(width), height_(height), pixels_(pixels), slab_(std::move(slab)) {}

Surface::~Surface() = default;

SurfaceSlab::SurfaceSlab(int32_t width, int32_t height, size_t count)
    : width_(width),
      height_(height),
      count_(count),
      storage_(std::make_shared<SlabStorage>(ToLines(Area(width, height)) * count,
                                             ToLines(MostKeyedWords(width, height)) * count)) {}

SurfaceSlab::~SurfaceSlab() = default;

void SurfaceSlab::Fill(uint32_t color) {
  uint32_t* p = storage_->pixels;
  std::fill(p, p + ToLines(Area(width_, height_)) * count_, color);
}

std::unique_ptr<Surface> SurfaceSlab::Take() {
  if (taken_ == count_) throw PlatformError("SurfaceSlab: all " + std::to_string(count_) + " surfaces taken");
  uint32_t* pixels = storage_->pixels + taken_ * ToLines(Area(width_, height_));
  ++taken_;
  return std::unique_ptr<Surface>(new Surface(width_, height_, storage_, pixels));
}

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
  const uint32_t* from = source.pixels_ + static_cast<size_t>(src.Top) * fromStride;
  uint32_t* to = pixels_ + static_cast<size_t>(y) * toStride + x;
  if (!keyed && x == 0 && y == 0 && src.Top == 0 && w == width_ && rows == height_ && w == source.width_ &&
      rows == source.height_) {
    Restore(source);
    PixelsChanged();
    Changed();
    return;
  }
  if (!keyed && w == width_ && w == source.width_) {
    // Whole rows of surfaces of one width (the background): one block.
    std::memcpy(to, from, static_cast<size_t>(w) * rows * sizeof(uint32_t));
  } else if (!keyed) {
    for (int32_t row = 0; row < rows; ++row, from += fromStride, to += toStride) {
      CopyPixels(to, from + src.Left, w);
    }
  } else {
    if (!source.keyedValid_) source.BuildKeyed();
    const uint32_t* block = source.keyed_;
    const uint32_t* firstRun = block + src.Top;
    const uint32_t* firstPixel = block + (static_cast<size_t>(source.height_) + 1) + src.Top;
    const uint32_t* runs = block + source.keyedRuns_;
    const uint32_t* packed = block + source.keyedPacked_;
    if (src.Left == 0 && src.Right == source.width_) {
      const uint32_t* p = packed + firstPixel[0];
      for (int32_t row = 0; row < rows; ++row, to += toStride) {
        if (aheadLeft_ != 0) {
          // Four lines a row: 45 rows ask for the whole of a 45-pixel
          // picture's block, spread out so as not to crowd the copy's own loads.
          for (int32_t line = 0; line < 4; ++line) __builtin_prefetch(ahead_ + 64 * line);
          const size_t asked = std::min<size_t>(aheadLeft_, 256);
          ahead_ += asked;
          aheadLeft_ -= asked;
        }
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
  MarkWritten(x, y, x + w, y + rows);
  Changed();
}

void Surface::AttachBackBuffer(std::unique_ptr<Surface> back) {
  backBuffer_ = std::move(back);
  MakeRoomToTrack();
  if (backBuffer_) backBuffer_->MakeRoomToTrack();
}

void Surface::MakeRoomToTrack() {
  if (width_ <= 64 * kTile) written_.assign(static_cast<size_t>((height_ + kTile - 1) / kTile), 0);
}

void Surface::Restore(const Surface& source) {
  const size_t stride = static_cast<size_t>(width_);
  if (!written_.empty() && restoredFrom_ == &source && restoredVersion_ == source.version_) {
    // Only the tiles written since, a run of neighbouring tiles at a time.
    for (size_t tileRow = 0; tileRow < written_.size(); ++tileRow) {
      uint64_t columns = written_[tileRow];
      written_[tileRow] = 0;
      const int32_t top = static_cast<int32_t>(tileRow) * kTile;
      const int32_t bottom = std::min(top + kTile, height_);
      while (columns != 0) {
        const int first = std::countr_zero(columns);
        const int count = std::countr_one(columns >> first);
        columns = first + count >= 64 ? 0 : columns & (~uint64_t{0} << (first + count));
        const size_t left = static_cast<size_t>(first) * kTile;
        const size_t pixels = std::min<size_t>(static_cast<size_t>(count) * kTile, stride - left);
        for (int32_t row = top; row < bottom; ++row) {
          const size_t at = static_cast<size_t>(row) * stride + left;
          std::memcpy(pixels_ + at, source.pixels_ + at, pixels * sizeof(uint32_t));
        }
      }
    }
    return;
  }
  std::memcpy(pixels_, source.pixels_, stride * static_cast<size_t>(height_) * sizeof(uint32_t));
  if (written_.empty()) return;
  source.watched_ = true;
  restoredFrom_ = &source;
  restoredVersion_ = source.version_;
  std::fill(written_.begin(), written_.end(), 0);
}

uint64_t Surface::NewVersion() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t Surface::Blt(const Rect& destRect, const Surface& source, const Rect& sourceRect, int32_t flags) {
  (void)flags;  // only the wait flag is ever passed; copies here never wait
  if (observer_ != nullptr) observer_->OnBlt(destRect, source, sourceRect);
  const Rect src = source.Resolve(sourceRect);
  const Rect dst = Resolve(destRect);
  if (!source.Contains(src) || !Contains(dst)) return DDERR_INVALIDRECT;
  if (src.Width() == dst.Width() && src.Height() == dst.Height()) {
    for (int32_t row = 0; row < src.Height(); ++row) {
      std::memcpy(pixels_ + static_cast<size_t>(dst.Top + row) * width_ + dst.Left,
                  source.pixels_ + static_cast<size_t>(src.Top + row) * source.width_ + src.Left,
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
  MarkWritten(dst.Left, dst.Top, dst.Right, dst.Bottom);
  Changed();
  return DD_OK;
}

int32_t Surface::BltColorFill(const Rect& destRect, uint32_t color) {
  const Rect dst = Resolve(destRect);
  if (!Contains(dst)) return DDERR_INVALIDRECT;
  for (int32_t row = dst.Top; row < dst.Bottom; ++row) {
    uint32_t* to = pixels_ + static_cast<size_t>(row) * width_;
    std::fill(to + dst.Left, to + dst.Right, color);
  }
  PixelsChanged();
  MarkWritten(dst.Left, dst.Top, dst.Right, dst.Bottom);
  Changed();
  return DD_OK;
}

void Surface::SetColorKey(int32_t flags, const ColorKeyRange& key) {
  if ((flags & DDCKEY_SRCBLT) == 0) return;  // only source keys are used
  hasKey_ = true;
  key_ = key;
  BuildKeyed();
}

namespace {

// Bit x set where pixel x of the n (1 to 64) is outside low..low + span.
uint64_t OpaqueBits(const uint32_t* p, size_t n, uint32_t low, uint32_t span) {
  uint64_t bits = 0;
  size_t x = 0;
#if SKIRMORA_SSE2
  // Unsigned p - low > span, as a signed comparison with both sides biased.
  const __m128i bias = _mm_set1_epi32(INT32_MIN);
  const __m128i lowV = _mm_set1_epi32(static_cast<int32_t>(low));
  const __m128i spanV = _mm_xor_si128(_mm_set1_epi32(static_cast<int32_t>(span)), bias);
  for (; x + 4 <= n; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    const __m128i above = _mm_cmpgt_epi32(_mm_xor_si128(_mm_sub_epi32(v, lowV), bias), spanV);
    bits |= static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(above))) << x;
  }
#endif
  for (; x < n; ++x) bits |= static_cast<uint64_t>(p[x] - low > span) << x;
  return bits;
}

// First x in [from, width) whose bit in the row's mask is `opaque`, or width.
// Bits past the width are clear.
int32_t NextWith(const uint64_t* mask, int32_t from, int32_t width, bool opaque) {
  while (from < width) {
    const size_t j = static_cast<size_t>(from) / 64;
    const uint64_t word = (opaque ? mask[j] : ~mask[j]) & (~uint64_t{0} << (from % 64));
    if (word != 0) return std::min(width, static_cast<int32_t>(j * 64) + std::countr_zero(word));
    from = static_cast<int32_t>(j * 64 + 64);
  }
  return width;
}

}  // namespace

void Surface::BuildKeyed() const {
  // One bit a pixel, set where the pixel is outside the key range, worked
  // out once: counting the runs and finding them then take a few
  // instructions a word of 64 pixels, with no branch on each pixel.
  const uint32_t low = key_.Low;
  const uint32_t span = key_.High - key_.Low;
  const bool everyPixel = key_.Low > key_.High;
  const size_t w = static_cast<size_t>(width_);
  const size_t h = static_cast<size_t>(height_);
  const size_t words = (w + 63) / 64;
  uint64_t onStack[256];
  std::vector<uint64_t> onHeap;
  uint64_t* masks = onStack;
  if (words * h > std::size(onStack)) {
    onHeap.resize(words * h);
    masks = onHeap.data();
  }
  size_t runCount = 0;
  size_t pixelCount = 0;
  for (size_t row = 0; row < h; ++row) {
    const uint32_t* p = pixels_ + row * w;
    uint64_t* m = masks + row * words;
    uint64_t carry = 0;  // whether the pixel before the word is opaque
    for (size_t j = 0; j < words; ++j) {
      const size_t n = std::min<size_t>(64, w - 64 * j);
      const uint64_t bits = everyPixel ? ~uint64_t{0} >> (64 - n) : OpaqueBits(p + 64 * j, n, low, span);
      m[j] = bits;
      pixelCount += static_cast<size_t>(std::popcount(bits));
      runCount += static_cast<size_t>(std::popcount(bits & ~((bits << 1) | carry)));
      carry = bits >> 63;
    }
  }
  const size_t blockWords = 2 * (h + 1) + 2 * runCount + pixelCount;
  keyedEnd_ = static_cast<uint32_t>(blockWords);
  keyed_ = slab_ ? slab_->TakeKeyed(blockWords) : nullptr;
  if (keyed_ == nullptr) {
    ownKeyed_.resize(blockWords);
    keyed_ = ownKeyed_.data();
  }
  uint32_t* firstRun = keyed_;
  uint32_t* firstPixel = firstRun + (h + 1);
  uint32_t* runs = firstPixel + (h + 1);
  uint32_t* packed = runs + 2 * runCount;
  uint32_t k = 0;
  uint32_t q = 0;
  for (size_t row = 0; row < h; ++row) {
    firstRun[row] = k;
    firstPixel[row] = q;
    const uint32_t* p = pixels_ + row * w;
    const uint64_t* m = masks + row * words;
    for (int32_t x = NextWith(m, 0, width_, true); x < width_; x = NextWith(m, x, width_, true)) {
      const int32_t end = NextWith(m, x, width_, false);
      const int32_t n = end - x;
      CopyPixels(packed + q, p + x, n);
      runs[2 * k] = static_cast<uint32_t>(x);
      runs[2 * k + 1] = static_cast<uint32_t>(n);
      ++k;
      q += static_cast<uint32_t>(n);
      x = end;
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
  MarkWritten(x, y, x + 1, y + 1);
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
  ownPixels_.swap(backBuffer_->ownPixels_);
  slab_.swap(backBuffer_->slab_);
  // What each page was restored from goes with its pixels.
  std::swap(restoredFrom_, backBuffer_->restoredFrom_);
  std::swap(restoredVersion_, backBuffer_->restoredVersion_);
  written_.swap(backBuffer_->written_);
  PixelsChanged();
  backBuffer_->PixelsChanged();
  if (presenter_ != nullptr) presenter_->Present(*this, true);
}

}  // namespace skirmora
