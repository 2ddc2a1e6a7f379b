/*
 * Builds symmetric outlines and renders lists of painted shapes in two ways: DrawShapes paints
 * them with QPainter, and ShapesToSvg writes them as SVG text. Both walk the list from first to
 * last, so later shapes cover earlier ones. Gradients use the same coordinates as the paths in
 * both outputs, which keeps the shading in place when a picture is scaled.
 */
#include "shapes.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QTransform>
#include <cmath>

namespace datagen {

QPainterPath Symmetric(std::initializer_list<QPointF> leftHalf, double axis) {
  std::vector<QPointF> pts(leftHalf);
  QPainterPath path;
  path.moveTo(pts.front());
  for (size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
  for (size_t i = pts.size(); i-- > 0;) {
    const QPointF m(2 * axis - pts[i].x(), pts[i].y());
    // Mirroring a point on the axis would only repeat it.
    if (std::abs(pts[i].x() - axis) < 1e-9) continue;  // already on the line
    path.lineTo(m);
  }
  path.closeSubpath();
  path.setFillRule(Qt::WindingFill);
  return path;
}

QPainterPath WithMirror(const QPainterPath& path, double axis) {
  // Maps x to 2 × axis - x and leaves y alone.
  QTransform mirror(-1, 0, 0, 1, 2 * axis, 0);
  // Reversed so both halves wind the same way and overlaps stay filled.
  QPainterPath both = path;
  // A reflection flips the winding direction. Without the reversal, overlapping halves would
  // cancel to zero under the winding rule and leave a hole.
  both.addPath(mirror.map(path).toReversed());
  both.setFillRule(Qt::WindingFill);
  return both;
}

// Returns steps + 1 points, both ends included, so steps must be at least 1. If toDeg is below
// fromDeg, the arc runs the other way.
std::vector<QPointF> Arc(QPointF centre, double radius, double fromDeg, double toDeg, int steps) {
  std::vector<QPointF> pts;
  for (int i = 0; i <= steps; ++i) {
    const double a = (fromDeg + (toDeg - fromDeg) * i / steps) * M_PI / 180;
    pts.emplace_back(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a));
  }
  return pts;
}

QBrush ToBrush(const Paint& paint) {
  switch (paint.Type) {
    // A solid paint keeps its colour in its first stop, so Stops must not be empty.
    case Paint::Kind::Solid: return QBrush(paint.Stops.front().Colour);
    case Paint::Kind::Linear: {
      QLinearGradient g(paint.A, paint.B);
      for (const auto& s : paint.Stops) g.setColorAt(s.At, s.Colour);
      return QBrush(g);
    }
    case Paint::Kind::Radial: {
      QRadialGradient g(paint.A, paint.Radius);
      for (const auto& s : paint.Stops) g.setColorAt(s.At, s.Colour);
      return QBrush(g);
    }
  }
  return {};
}

// Leaves the last brush and pen set on the painter; transform and antialiasing are the caller's
// choice.
void DrawShapes(QPainter& painter, const std::vector<Shape>& shapes) {
  for (const auto& s : shapes) {
    painter.setBrush(ToBrush(s.Fill));
    if (s.StrokeWidth > 0) {
      painter.setPen(QPen(s.Stroke, s.StrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else {
      // A Qt pen of width 0 still draws a hairline, so no stroke has to mean no pen.
      painter.setPen(Qt::NoPen);
    }
    painter.drawPath(s.Path);
  }
}

// Drops alpha; the fill and stop writers add it as a separate opacity attribute.
QByteArray SvgColour(const QColor& c) { return c.name(QColor::HexRgb).toLatin1(); }

namespace {

// Three decimals are always written first, so stripping zeros stops at the point: 10 goes from
// "10.000" to "10." to "10". A tiny negative value ends as "-0", which becomes "0".
QByteArray Num(double v) {
  QByteArray s = QByteArray::number(v, 'f', 3);
  while (s.endsWith('0')) s.chop(1);
  if (s.endsWith('.')) s.chop(1);
  if (s == "-0") s = "0";
  return s;
}

QByteArray StopsSvg(const std::vector<Stop>& stops) {
  QByteArray out;
  for (const auto& s : stops) {
    out += "<stop offset=\"" + Num(s.At) + "\" stop-color=\"" + SvgColour(s.Colour) + "\"";
    if (s.Colour.alpha() != 255) out += " stop-opacity=\"" + Num(s.Colour.alphaF()) + "\"";
    out += "/>";
  }
  return out;
}

}  // namespace

// Closes every subpath with Z, before the next move and at the end, even one that was left open.
QByteArray SvgPathData(const QPainterPath& path) {
  QByteArray d;
  for (int i = 0; i < path.elementCount(); ++i) {
    const auto e = path.elementAt(i);
    if (e.isMoveTo()) {
      if (!d.isEmpty()) d += "Z";
      d += "M" + Num(e.x) + " " + Num(e.y);
    } else if (e.isLineTo()) {
      d += "L" + Num(e.x) + " " + Num(e.y);
    } else if (e.isCurveTo()) {
      // Qt stores a cubic curve as three elements: this one is the first control point, the next
      // two are the second control point and the end. The loop then skips those two.
      const auto c2 = path.elementAt(i + 1);
      const auto end = path.elementAt(i + 2);
      d += "C" + Num(e.x) + " " + Num(e.y) + " " + Num(c2.x) + " " + Num(c2.y) + " " + Num(end.x) + " " + Num(end.y);
      i += 2;
    }
  }
  if (!d.isEmpty()) d += "Z";
  return d;
}

// Appends to `defs` without clearing it, so several calls can share one block if each has its own
// idBase.
QByteArray ShapesToSvg(const std::vector<Shape>& shapes, const QString& idBase, QByteArray& defs) {
  QByteArray body;
  int n = 0;
  for (const auto& s : shapes) {
    QByteArray fill;
    QByteArray opacity;
    // The number advances for solid shapes too, so an id follows the shape's position: a gradient
    // in second place gets 1.
    const QByteArray id = idBase.toLatin1() + QByteArray::number(n++);
    switch (s.Fill.Type) {
      case Paint::Kind::Solid:
        fill = SvgColour(s.Fill.Stops.front().Colour);
        if (s.Fill.Stops.front().Colour.alpha() != 255) {
          opacity = " fill-opacity=\"" + Num(s.Fill.Stops.front().Colour.alphaF()) + "\"";
        }
        break;
      case Paint::Kind::Linear:
        defs += "<linearGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" x1=\"" + Num(s.Fill.A.x()) +
                "\" y1=\"" + Num(s.Fill.A.y()) + "\" x2=\"" + Num(s.Fill.B.x()) + "\" y2=\"" + Num(s.Fill.B.y()) +
                "\">" + StopsSvg(s.Fill.Stops) + "</linearGradient>\n";
        fill = "url(#" + id + ")";
        break;
      case Paint::Kind::Radial:
        defs += "<radialGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" cx=\"" + Num(s.Fill.A.x()) +
                "\" cy=\"" + Num(s.Fill.A.y()) + "\" r=\"" + Num(s.Fill.Radius) + "\">" + StopsSvg(s.Fill.Stops) +
                "</radialGradient>\n";
        fill = "url(#" + id + ")";
        break;
    }
    body += "<path d=\"" + SvgPathData(s.Path) + "\" fill=\"" + fill + "\"" + opacity;
    // SVG fills by the nonzero rule unless told otherwise, which matches Qt's winding fill.
    if (s.Path.fillRule() == Qt::OddEvenFill) body += " fill-rule=\"evenodd\"";
    if (s.StrokeWidth > 0) {
      body += " stroke=\"" + SvgColour(s.Stroke) + "\" stroke-width=\"" + Num(s.StrokeWidth) +
              "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"";
    }
    body += "/>\n";
  }
  return body;
}

}  // namespace datagen
