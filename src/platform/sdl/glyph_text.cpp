#include "platform/sdl/glyph_text.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace skirmora {
namespace {

// Each glyph is rendered alone in a cell this big, pen at (kPenX, kBaseline):
// room to spare round any ASCII glyph of a 13 px font.
constexpr int kCellWidth = 48;
constexpr int kCellHeight = 40;
constexpr int kPenX = 16;
constexpr int kBaseline = 26;

QFont DefaultFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPixelSize(13);
  f.setBold(true);
  return f;
}

static_assert(GlyphText::kSubPixel == 64, "the pen's pixel is its position shifted by 6");

int32_t To64ths(qreal v) { return static_cast<int32_t>(std::lround(v * GlyphText::kSubPixel)); }

// Qt's own rounding of a colour scaled by a coverage, channel by channel, so
// the blend matches its glyph drawing to the bit.
uint32_t ByteMul(uint32_t x, uint32_t a) {
  uint32_t t = (x & 0xFF00FFu) * a;
  t = ((t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8) & 0xFF00FFu;
  x = ((x >> 8) & 0xFF00FFu) * a;
  x = (x + ((x >> 8) & 0xFF00FFu) + 0x800080u) & 0xFF00FF00u;
  return x | t;
}

// `color` is opaque; this is Qt's source-over of it at `coverage`, the
// destination's alpha byte included.
void BlendPixel(uint32_t& dst, uint32_t color, uint32_t coverage) {
  if (coverage == 255) {
    dst = color;
  } else if (coverage != 0) {
    const uint32_t s = ByteMul(color, coverage);
    dst = s + ByteMul(dst, 255 - (s >> 24));
  }
}

// Renders `text` in white at each pen position `at[i]` (in 64ths of a pixel),
// one cell each, over pixels that are all zero: a channel then reads the
// glyph's coverage exactly.
std::vector<uint32_t> RenderCells(const QFont& font, const QString& text, const std::vector<int32_t>& at) {
  const int width = kCellWidth * static_cast<int>(at.size());
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * kCellHeight, 0u);
  QImage image(reinterpret_cast<uchar*>(pixels.data()), width, kCellHeight, width * 4, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::white);
  for (size_t i = 0; i < at.size(); ++i) {
    painter.drawText(QPointF(static_cast<qreal>(kCellWidth * static_cast<int>(i) + kPenX) + at[i] / 64.0, kBaseline),
                     text);
  }
  return pixels;
}

bool SameCell(const std::vector<uint32_t>& pixels, int cells, int a, int b) {
  const size_t stride = static_cast<size_t>(kCellWidth) * cells;
  for (int y = 0; y < kCellHeight; ++y) {
    const uint32_t* row = pixels.data() + y * stride;
    if (std::memcmp(row + a * kCellWidth, row + b * kCellWidth, kCellWidth * 4) != 0) return false;
  }
  return true;
}

// The standard Latin ligatures: a pair that forms one cannot be measured
// glyph by glyph.
bool Ligature(int first, int second) { return first == 'f' && (second == 'f' || second == 'i' || second == 'l'); }

}  // namespace

GlyphText::GlyphText() : kern_(kCount * kCount, 0), placed_(kCount * kSubPixel) {
  const QFont font = DefaultFont();
  ascent_ = QFontMetrics(font).ascent();
  const QFontMetricsF metrics(font);
  for (int g = 0; g < kCount; ++g) advance_[g] = To64ths(metrics.horizontalAdvance(QChar(kFirst + g)));

  // Kerning, from one line per first character, "a c a c' a ...", so that a
  // layout gives every pair both ways (measuring 9,025 pairs one by one
  // would cost far more).
  for (int a = 0; a < kCount; ++a) {
    QString line(QChar(kFirst + a));
    std::vector<int> order{a};
    for (int c = 0; c < kCount; ++c) {
      if (Ligature(kFirst + a, kFirst + c) || Ligature(kFirst + c, kFirst + a)) continue;
      line += QChar(kFirst + c);
      line += QChar(kFirst + a);
      order.push_back(c);
      order.push_back(a);
    }
    QTextLayout layout(line, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<qreal> xs;
    for (const QGlyphRun& run : layout.glyphRuns()) {
      for (const QPointF& p : run.positions()) xs.push_back(p.x());
    }
    if (xs.size() != order.size()) continue;  // shaped otherwise: no kerning rather than wrong kerning
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < order.size(); ++i) {
      kern_[order[i] * kCount + order[i + 1]] = static_cast<int16_t>(To64ths(xs[i + 1] - xs[i]) - advance_[order[i]]);
    }
  }

  // Qt renders a glyph at a few positions within a pixel. Where it changes
  // from one to the next is read off glyphs with curves and slants at all 64.
  std::vector<int32_t> all(kSubPixel);
  for (int f = 0; f < kSubPixel; ++f) all[f] = f;
  std::vector<int32_t> starts{0};
  for (const char probe : std::string_view("OWe1@&")) {
    const auto cells = RenderCells(font, QString(QChar(probe)), all);
    for (int f = 1; f < kSubPixel; ++f) {
      if (!SameCell(cells, kSubPixel, f - 1, f)) starts.push_back(f);
    }
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

  const int n = static_cast<int>(starts.size());
  for (int g = 0; g < kCount; ++g) {
    const auto cells = RenderCells(font, QString(QChar(kFirst + g)), starts);
    const size_t stride = static_cast<size_t>(kCellWidth) * n;
    const size_t firstMask = masks_.size();
    for (int s = 0; s < n; ++s) {
      int x0 = kCellWidth, x1 = 0, y0 = kCellHeight, y1 = 0;
      for (int y = 0; y < kCellHeight; ++y) {
        for (int x = 0; x < kCellWidth; ++x) {
          if ((cells[y * stride + s * kCellWidth + x] & 0xFFu) == 0) continue;
          x0 = std::min(x0, x);
          x1 = std::max(x1, x + 1);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y + 1);
        }
      }
      Placed placed;
      if (x0 < x1) {
        std::vector<uint8_t> mask;
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x) mask.push_back(cells[y * stride + s * kCellWidth + x] & 0xFFu);
        }
        // The same picture a whole pixel on (the last positions round up to
        // the next pixel) is kept once.
        for (size_t m = firstMask; m < masks_.size() && placed.mask < 0; ++m) {
          if (masks_[m].width == x1 - x0 && masks_[m].height == y1 - y0 &&
              std::equal(mask.begin(), mask.end(), coverage_.begin() + masks_[m].offset)) {
            placed.mask = static_cast<int32_t>(m);
          }
        }
        if (placed.mask < 0) {
          placed.mask = static_cast<int32_t>(masks_.size());
          masks_.push_back({x1 - x0, y1 - y0, static_cast<uint32_t>(coverage_.size())});
          coverage_.insert(coverage_.end(), mask.begin(), mask.end());
        }
        placed.left = static_cast<int16_t>(x0 - kPenX);
        placed.top = static_cast<int16_t>(y0 - kBaseline);
      }
      const int end = s + 1 < n ? starts[s + 1] : kSubPixel;
      for (int f = starts[s]; f < end; ++f) placed_[g * kSubPixel + f] = placed;
    }
  }
}

void GlyphText::Draw(Surface& target, int32_t x, int32_t y, std::string_view text, uint32_t color) const {
  const int64_t baseline = int64_t{y} + ascent_;
  // The surface is told where the text goes, outline included, so that a
  // page restored every frame copies back only that much of it.
  Rect ink{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  DrawLine(nullptr, target.Width(), target.Height(), x, baseline, text, 0, &ink);
  if (ink.Left > ink.Right) return;  // nothing of it on the surface
  uint32_t* pixels = target.PixelsWithin(Rect{ink.Left - 1, ink.Top - 1, ink.Right + 1, ink.Bottom + 1});
  // A dark outline one pixel wide first: the light counter has to stay
  // readable over the light health bar it shares a corner with. The whole
  // line at each offset in turn, as Qt drew it, so overlaps round alike.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx != 0 || dy != 0) {
        DrawLine(pixels, target.Width(), target.Height(), int64_t{x} + dx, baseline + dy, text, 0xFF000000u);
      }
    }
  }
  DrawLine(pixels, target.Width(), target.Height(), x, baseline, text, 0xFF000000u | (color & 0xFFFFFFu));
}

void GlyphText::DrawLine(uint32_t* pixels, int32_t width, int32_t height, int64_t x, int64_t baseline,
                         std::string_view text, uint32_t color, Rect* ink) const {
  int64_t pen = x * kSubPixel;
  int previous = -1;
  for (const char ch : text) {
    const int g = static_cast<unsigned char>(ch) - kFirst;
    if (g < 0 || g >= kCount) {
      previous = -1;
      continue;
    }
    if (previous >= 0) pen += kern_[previous * kCount + g];
    previous = g;
    const Placed& placed = placed_[g * kSubPixel + static_cast<int>(pen & (kSubPixel - 1))];
    const int64_t left = (pen >> 6) + placed.left;
    pen += advance_[g];
    if (placed.mask < 0) continue;
    const Mask& mask = masks_[placed.mask];
    const int64_t top = baseline + placed.top;
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t x1 = std::min<int64_t>(left + mask.width, width);
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t y1 = std::min<int64_t>(top + mask.height, height);
    if (ink != nullptr) {
      // Unclipped, and as int64 until then: the outline reaches a pixel
      // beyond, and a line may start far off the surface.
      ink->Left = static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(ink->Left, left), -2, width + 2));
      ink->Top = static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(ink->Top, top), -2, height + 2));
      ink->Right =
          static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(ink->Right, left + mask.width), -2, width + 2));
      ink->Bottom =
          static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(ink->Bottom, top + mask.height), -2, height + 2));
      continue;
    }
    for (int64_t py = y0; py < y1; ++py) {
      const uint8_t* coverage = coverage_.data() + mask.offset + (py - top) * mask.width + (x0 - left);
      uint32_t* row = pixels + py * width;
      for (int64_t px = x0; px < x1; ++px) BlendPixel(row[px], color, *coverage++);
    }
  }
}

}  // namespace skirmora
