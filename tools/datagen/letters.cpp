/*
 * Builds text as a filled outline from a small built-in stroke alphabet, so no installed font is
 * needed. GlyphFor gives each character's advance width and centre lines; LetterPath thickens
 * those lines with a stroker, sets them side by side and merges them into one path.
 */
#include "letters.h"

#include <QPainterPathStroker>
#include <QPolygonF>
#include <vector>

namespace datagen {
namespace {

struct Glyph {
  double Width;
  std::vector<std::vector<QPointF>> Strokes;
};

// Grid: x 0..Width, y 0 (top) .. 6 (baseline). Corners are cut at 45 degrees.
Glyph GlyphFor(QChar ch) {
  switch (ch.toUpper().unicode()) {
    case 'A': return {4, {{{0, 6}, {0, 1.4}, {1.4, 0}, {2.6, 0}, {4, 1.4}, {4, 6}}, {{0, 3.6}, {4, 3.6}}}};
    case 'D': return {4, {{{0, 0}, {2.8, 0}, {4, 1.2}, {4, 4.8}, {2.8, 6}, {0, 6}, {0, 0}}}};
    case 'G':
      return {4, {{{4, 1}, {3, 0}, {1.2, 0}, {0, 1.2}, {0, 4.8}, {1.2, 6}, {2.8, 6}, {4, 4.8}, {4, 3.2}, {2.2, 3.2}}}};
    case 'I': return {0, {{{0, 0}, {0, 6}}}};
    case 'K': return {3.8, {{{0, 0}, {0, 6}}, {{3.8, 0}, {1.2, 3}, {3.8, 6}}, {{0, 3}, {1.2, 3}}}};
    case 'L': return {3.4, {{{0, 0}, {0, 6}, {3.4, 6}}}};
    case 'M': return {5, {{{0, 6}, {0, 0}, {1, 0}, {2.5, 2.6}, {4, 0}, {5, 0}, {5, 6}}}};
    case 'N': return {4, {{{0, 6}, {0, 0}, {4, 6}, {4, 0}}}};
    case 'O': return {4, {{{1.2, 0}, {2.8, 0}, {4, 1.2}, {4, 4.8}, {2.8, 6}, {1.2, 6}, {0, 4.8}, {0, 1.2}, {1.2, 0}}}};
    case 'R': return {4, {{{0, 6}, {0, 0}, {2.8, 0}, {4, 1.2}, {4, 2}, {3, 3}, {0, 3}}, {{2.2, 3}, {4, 4.8}, {4, 6}}}};
    case 'S':
      return {4, {{{4, 0}, {1.2, 0}, {0, 1.2}, {0, 1.9}, {1.1, 3}, {2.9, 3}, {4, 4.1}, {4, 4.8}, {2.8, 6}, {0, 6}}}};
    // A very short stroke: the square caps widen it into a dot about as large as the line weight.
    case '.': return {0, {{{0, 5.9}, {0, 6}}}};
    case ' ': return {2, {}};
    // A character without a glyph draws nothing but still advances by 3, so new text may need new
    // cases above.
    default: return {3, {}};
  }
}

}  // namespace

QPainterPath LetterPath(const QString& text, double unit, double weight, double spacing) {
  QPainterPathStroker stroker;
  stroker.setWidth(weight * unit);
  // Square caps extend each end by half the weight, which the half offsets below make room for at
  // the left and top.
  stroker.setCapStyle(Qt::SquareCap);
  stroker.setJoinStyle(Qt::MiterJoin);
  stroker.setMiterLimit(2);
  QPainterPath all;
  all.setFillRule(Qt::WindingFill);
  const double half = weight / 2;
  double x = half;  // keep the first stroke's left edge at 0
  for (const QChar ch : text) {
    const Glyph g = GlyphFor(ch);
    for (const auto& stroke : g.Strokes) {
      QPainterPath line;
      line.moveTo((x + stroke.front().x()) * unit, (half + stroke.front().y()) * unit);
      for (size_t i = 1; i < stroke.size(); ++i) line.lineTo((x + stroke[i].x()) * unit, (half + stroke[i].y()) * unit);
      all.addPath(stroker.createStroke(line));
    }
    // With weight 1.25 and spacing 0.9, an S moves x from 0.625 to 6.775. Adding the weight makes
    // spacing the clear gap between the thickened letters.
    x += g.Width + weight + spacing;
  }
  // Merges overlapping strokes into one outline, so that stroking or subtracting the path later
  // does not pick up edges inside the letters.
  return all.simplified();
}

}  // namespace datagen
