#pragma once
// Where the game's picture goes on the screen or in its window, and the
// copy that enlarges it by a whole factor, for the presenters that draw it
// themselves (no graphics device).
#include <cstddef>
#include <cstdint>

namespace skirmora {

struct PicturePlace {
  int X = 0;
  int Y = 0;
  int W = 0;
  int H = 0;
  // The whole factor the picture is enlarged by, 1 for a copy as it is; 0
  // when it is stretched by a fraction, which needs filtering.
  int Factor = 0;
  bool operator==(const PicturePlace&) const = default;
};

// The game's `pictureW` × `pictureH` picture in a target of `targetW` ×
// `targetH` pixels, centred, black around it.
//
// In a window it is enlarged by the largest whole factor that fits: every
// game pixel stays a square of the same size, sharp at any window size. Only
// a window smaller than the picture shrinks it, by a fraction, to fit.
//
// Full screen it is stretched to fill the screen's width or height, the
// other letterboxed, as SDL's logical size places it: a picture as large as
// the monitor allows, since the screen cannot be made any other size.
PicturePlace PlacePicture(int targetW, int targetH, int pictureW, int pictureH, bool inWindow);

// Writes every pixel of the `width` × `height` picture as a `factor` ×
// `factor` square at `to`, whose rows are `pitch` bytes apart. Factor 1 is a
// copy of the rows.
void EnlargeWhole(const uint32_t* from, int width, int height, uint8_t* to, std::ptrdiff_t pitch, int factor);

}  // namespace skirmora
