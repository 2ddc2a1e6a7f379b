#pragma once
// Vector shapes with their paint, drawn by QPainter and written as SVG from
// the same description so the icon and the sprites agree.
#include <QByteArray>
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <initializer_list>
#include <vector>

namespace datagen {

struct Stop {
  double At;
  QColor Colour;
};

struct Paint {
  enum class Kind { Solid, Linear, Radial };
  Kind Type = Kind::Solid;
  QPointF A;  // linear: start; radial: centre
  QPointF B;  // linear: end
  double Radius = 0;
  std::vector<Stop> Stops;

  static Paint Solid(const QColor& c) { return {Kind::Solid, {}, {}, 0, {{0, c}}}; }
  static Paint Linear(QPointF a, QPointF b, std::vector<Stop> stops) {
    return {Kind::Linear, a, b, 0, std::move(stops)};
  }
  static Paint Radial(QPointF centre, double radius, std::vector<Stop> stops) {
    return {Kind::Radial, centre, {}, radius, std::move(stops)};
  }
};

struct Shape {
  QPainterPath Path;
  Paint Fill;
  QColor Stroke = Qt::transparent;
  double StrokeWidth = 0;
};

// A closed outline given by its left half, from a point on the centre line
// x = `axis` down to another one; the right half is its mirror image.
QPainterPath Symmetric(std::initializer_list<QPointF> leftHalf, double axis);

// `path` plus its mirror image about x = `axis`.
QPainterPath WithMirror(const QPainterPath& path, double axis);

// Points of a circular arc, angles in degrees (0 = right, 90 = down).
std::vector<QPointF> Arc(QPointF centre, double radius, double fromDeg, double toDeg, int steps);

QBrush ToBrush(const Paint& paint);
void DrawShapes(QPainter& painter, const std::vector<Shape>& shapes);

// SVG elements for the shapes; gradient ids are numbered from `idBase`.
// `defs` receives the gradients, the return value the drawing elements.
QByteArray ShapesToSvg(const std::vector<Shape>& shapes, const QString& idBase, QByteArray& defs);
QByteArray SvgColour(const QColor& c);
QByteArray SvgPathData(const QPainterPath& path);

}  // namespace datagen
