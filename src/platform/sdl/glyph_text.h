#pragma once
// The surface's default font (the system's general font, 13 px, bold, with a
// black outline one pixel wide) drawn from glyphs Qt renders once, so that a
// frame's text costs no allocation and no Qt call.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/surface.h"

namespace skirmora {

class GlyphText {
 public:
  // Renders the printable ASCII glyphs (32..126) at every position Qt can
  // give them within a pixel; needs a QGuiApplication.
  GlyphText();

  // The same pixels as Qt's drawText of the line at (x, y + ascent) over the
  // surface's pixels, outline first. Other characters draw nothing and take
  // no room. Allocates nothing.
  void Draw(Surface& target, int32_t x, int32_t y, std::string_view text, uint32_t color) const;

  // Glyph positions are in 64ths of a pixel, as Qt keeps them.
  static constexpr int kFirst = 32;
  static constexpr int kCount = 95;
  static constexpr int kSubPixel = 64;

 private:
  struct Mask {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t offset = 0;  // into coverage_
  };
  // One glyph at one position within the pixel: where its mask sits, from the
  // pixel the pen is in and the baseline.
  struct Placed {
    int16_t left = 0;
    int16_t top = 0;
    int32_t mask = -1;  // -1: nothing to draw (a space)
  };

  // Draws the line, or with `ink` set only widens it to cover what the line
  // would draw.
  void DrawLine(uint32_t* pixels, int32_t width, int32_t height, int64_t x, int64_t baseline, std::string_view text,
                uint32_t color, Rect* ink = nullptr) const;

  int32_t ascent_ = 0;
  std::array<int32_t, kCount> advance_{};
  std::vector<int16_t> kern_;   // [first * kCount + second]
  std::vector<Placed> placed_;  // [glyph * kSubPixel + fraction]
  std::vector<Mask> masks_;
  std::vector<uint8_t> coverage_;
};

}  // namespace skirmora
