#include "platform/letterbox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace skirmora {

PicturePlace PlacePicture(int targetW, int targetH, int pictureW, int pictureH, bool inWindow) {
  if (targetW <= 0 || targetH <= 0 || pictureW <= 0 || pictureH <= 0) return {};
  PicturePlace place;
  const int whole = std::min(targetW / pictureW, targetH / pictureH);
  if (inWindow && whole >= 1) {
    place.W = pictureW * whole;
    place.H = pictureH * whole;
    place.Factor = whole;
  } else {
    place.W = targetW;
    place.H = targetH;
    const double wide = static_cast<double>(pictureW) / pictureH;
    const double shape = static_cast<double>(targetW) / targetH;
    // Shapes this close count as the same, as they do for SDL's logical size.
    if (std::fabs(wide - shape) >= 0.0001) {
      if (wide > shape) {
        place.H = static_cast<int>(std::floor(pictureH * (static_cast<double>(targetW) / pictureW)));
      } else {
        place.W = static_cast<int>(std::floor(pictureW * (static_cast<double>(targetH) / pictureH)));
      }
    }
    place.Factor = place.W == pictureW && place.H == pictureH ? 1 : 0;
  }
  place.X = (targetW - place.W) / 2;
  place.Y = (targetH - place.H) / 2;
  return place;
}

namespace {

// One source row widened `factor` times; the factors a window usually has
// get loops of their own, which the compiler unrolls and vectorises.
template <int kFactor>
void WidenRow(const uint32_t* from, int width, uint32_t* to) {
  for (int x = 0; x < width; ++x) {
    for (int i = 0; i < kFactor; ++i) to[x * kFactor + i] = from[x];
  }
}

void WidenRow(const uint32_t* from, int width, uint32_t* to, int factor) {
  switch (factor) {
    case 2: WidenRow<2>(from, width, to); return;
    case 3: WidenRow<3>(from, width, to); return;
    case 4: WidenRow<4>(from, width, to); return;
    default:
      for (int x = 0; x < width; ++x) std::fill_n(to + static_cast<ptrdiff_t>(x) * factor, factor, from[x]);
  }
}

}  // namespace

void EnlargeWhole(const uint32_t* from, int width, int height, uint8_t* to, std::ptrdiff_t pitch, int factor) {
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(factor) * 4;
  if (factor == 1) {
    // Full screen at the picture's own size, every frame: nothing but the copy.
    for (int y = 0; y < height; ++y, to += pitch, from += width) std::memcpy(to, from, rowBytes);
    return;
  }
  for (int y = 0; y < height; ++y, from += width) {
    auto* first = reinterpret_cast<uint32_t*>(to);
    WidenRow(from, width, first, factor);
    to += pitch;
    // The row's copies below it are the widened row again.
    for (int copy = 1; copy < factor; ++copy, to += pitch) std::memcpy(to, first, rowBytes);
  }
}

}  // namespace skirmora
