/*
 * Paints the loading picture, the title and the emblem from vector paths. Both pictures of the
 * name go through NamePath, which slants and fits the letters, and DrawLogo, which layers depth,
 * outline, chrome and highlight. The emblem is described once, as groups of shapes with a
 * transform each, and then either painted by EmblemPicture or written out by EmblemSvg, so a
 * change to the description reaches both. Painting uses picture coordinates on a Canvas, and a
 * painter reference must not be used after Finish.
 */
#include "branding.h"

#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QTransform>
#include <cmath>
#include <utility>
#include <vector>

#include "canvas.h"
#include "letters.h"
#include "noise.h"
#include "palette.h"
#include "ships.h"

namespace datagen {
namespace {

const QString kName = QStringLiteral("SKIRMORA");

// The name as an outline fitted into `box`, leaning forward.
QPainterPath NamePath(const QRectF& box, double weight, double spacing, double lean) {
  QPainterPath raw = LetterPath(kName, 1.0, weight, spacing);
  const QRectF r = raw.boundingRect();
  // Shear about the baseline, so the letters lean without moving down.
  QTransform shear;
  shear.translate(0, r.bottom());
  // y grows downward, so the negative factor moves points above the baseline to the right: with
  // lean 0.18, a point 6 units up shifts by 1.08.
  shear.shear(-lean, 0);
  shear.translate(0, -r.bottom());
  raw = shear.map(raw);
  const QRectF s = raw.boundingRect();
  // The smaller ratio keeps the proportions and makes the slanted outline fit both ways; the spare
  // room in the other direction is split evenly by centring. The bounds are measured again after
  // the shear because leaning widens them.
  const double scale = std::min(box.width() / s.width(), box.height() / s.height());
  QTransform fit;
  // QTransform applies the last call first, so points are scaled and then moved. That is why the
  // old centre is multiplied by scale here.
  fit.translate(box.center().x() - s.center().x() * scale, box.center().y() - s.center().y() * scale);
  fit.scale(scale, scale);
  return fit.map(raw);
}

// Chrome blue with a hard horizon across the middle, the classic logo look.
QLinearGradient ChromeBlue(const QRectF& r) {
  QLinearGradient g(0, r.top(), 0, r.bottom());
  g.setColorAt(0.0, QColor(0xE6, 0xF4, 0xFF));
  g.setColorAt(0.22, QColor(0x8E, 0xC8, 0xFF));
  g.setColorAt(0.49, QColor(0x3A, 0x8E, 0xF4));
  // Only 0.02 of the height separates this stop from the one before, which turns the blend into a
  // sharp line.
  g.setColorAt(0.51, QColor(0x0E, 0x46, 0xB4));
  g.setColorAt(0.78, QColor(0x1E, 0x66, 0xD8));
  g.setColorAt(1.0, QColor(0x7A, 0xB8, 0xFF));
  return g;
}

void DrawLogo(QPainter& p, const QPainterPath& name, double depth, const QColor& edge, const QColor& extrude) {
  const QRectF r = name.boundingRect();
  // Extruded depth toward the lower right.
  const int steps = static_cast<int>(std::ceil(depth * 2));
  // Goes from the farthest copy to the nearest, so nearer ones cover those behind. Depth 3 gives
  // six copies half a unit apart; the farthest has the pure edge colour and nearer ones move
  // toward extrude.
  for (int i = steps; i >= 1; --i) {
    const double d = depth * i / steps;
    p.fillPath(name.translated(d, d), Mix(extrude, edge, static_cast<double>(i) / steps));
  }
  QPainterPathStroker stroker;
  stroker.setWidth(std::max(1.5, r.height() / 22));
  stroker.setJoinStyle(Qt::MiterJoin);
  // The stroke straddles the outline, so half its width shows outside the letters as a border. The
  // chrome fill painted next covers the inner half.
  p.fillPath(stroker.createStroke(name).united(name), edge);
  p.fillPath(name, ChromeBlue(r));
  // A thin light edge on the top of every stroke.
  p.save();
  p.setClipPath(name);
  // Subtracting a copy shifted down by a thirtieth of the height leaves slivers only along
  // upward-facing edges.
  p.fillPath(name.subtracted(name.translated(0, r.height() / 30)), QColor(255, 255, 255, 170));
  p.restore();
}

// A swept line that tapers to points at both ends.
QPainterPath Streak(double x0, double x1, double y, double thickness) {
  QPainterPath s;
  // The control points sit 35% of the way along, so the streak is fattest nearer its left end. A
  // quadratic curve reaches only half its control offset, so each side bulges by about half of
  // thickness.
  const double mid = x0 + (x1 - x0) * 0.35;
  s.moveTo(x0, y);
  s.quadTo(mid, y - thickness, x1, y);
  s.quadTo(mid, y + thickness, x0, y);
  s.closeSubpath();
  return s;
}

// Shapes sharing one placement: Place maps their coordinates into the emblem's 128 × 128 box.
// Groups are drawn in list order, so later ones cover earlier ones.
struct Group {
  QTransform Place;
  std::vector<Shape> Shapes;
};

// Follows the outer arc forward and the inner arc back, so closing the path gives a band with two
// cut ends, not a full ring. Angles are in degrees.
QPainterPath Annulus(QPointF c, double r0, double r1, double from, double to) {
  QPainterPath p;
  const auto outer = Arc(c, r1, from, to, 24);
  const auto inner = Arc(c, r0, to, from, 24);
  p.moveTo(outer.front());
  for (const auto& q : outer) p.lineTo(q);
  for (const auto& q : inner) p.lineTo(q);
  p.closeSubpath();
  p.setFillRule(Qt::WindingFill);
  return p;
}

// The emblem in a 128 × 128 box: the blue dart over a disc of space, ringed
// by the four player colours.
std::vector<Group> Emblem() {
  std::vector<Group> groups;
  const QPointF c(64, 64);
  std::vector<Shape> badge;
  QPainterPath disc;
  disc.addEllipse(c, 61, 61);
  badge.push_back({disc, Paint::Solid(QColor(0x1C, 0x22, 0x30)), Qt::transparent, 0});
  QPainterPath space;
  space.addEllipse(c, 53, 53);
  badge.push_back(
      {space,
       Paint::Radial({56, 50}, 62,
                     {{0, QColor(0x24, 0x36, 0x70)}, {0.55, QColor(0x0E, 0x16, 0x36)}, {1, QColor(0x05, 0x08, 0x14)}}),
       QColor(0x05, 0x07, 0x10), 1.5});
  // A wisp of nebula.
  QPainterPath wisp;
  wisp.addEllipse(QPointF(82, 84), 26, 16);
  badge.push_back({wisp,
                   Paint::Radial({82, 84}, 26, {{0, QColor(0x50, 0x3C, 0xA0, 110)}, {1, QColor(0x50, 0x3C, 0xA0, 0)}}),
                   Qt::transparent, 0});
  // The fixed seed gives the same star field on every call, which keeps the picture and the SVG
  // alike. Adding, removing or reordering draws changes all the stars that follow.
  Rng rng(0xE3B1E3u);
  for (int i = 0; i < 11; ++i) {
    const double a = rng.Range(0, 2 * M_PI), d = rng.Range(12, 48);
    const QPointF at(c.x() + d * std::cos(a), c.y() + d * std::sin(a));
    // The first three stars are large and take no random number for their size, so changing the 3
    // also moves later stars.
    const double s = i < 3 ? 3.2 : rng.Range(1.0, 1.8);
    QPainterPath star;
    star.moveTo(at.x(), at.y() - s);
    star.lineTo(at.x() + s * 0.28, at.y() - s * 0.28);
    star.lineTo(at.x() + s, at.y());
    star.lineTo(at.x() + s * 0.28, at.y() + s * 0.28);
    star.lineTo(at.x(), at.y() + s);
    star.lineTo(at.x() - s * 0.28, at.y() + s * 0.28);
    star.lineTo(at.x() - s, at.y());
    star.lineTo(at.x() - s * 0.28, at.y() - s * 0.28);
    star.closeSubpath();
    badge.push_back({star, Paint::Solid(QColor(0xEE, 0xF4, 0xFF, i < 3 ? 255 : 190)), Qt::transparent, 0});
  }
  // Four arcs in the player colours, starting top-left and going clockwise.
  for (int ship = 1; ship <= 4; ++ship) {
    const auto& pc = ShipColour(ship);
    // Each arc spans 78 of its 90 degrees, leaving 12-degree gaps. Ship 1 runs from -174 to -96
    // with its middle at -135, which is the upper left because y points down.
    const double from = -180 + (ship - 1) * 90 + 6;
    const double mid = from + 39;
    // The gradient runs across the band at its middle angle, from the inner rim to the outer, so
    // the colours change with radius instead of along the arc.
    const QPointF inner(c.x() + 55 * std::cos(mid * M_PI / 180), c.y() + 55 * std::sin(mid * M_PI / 180));
    const QPointF outer(c.x() + 61 * std::cos(mid * M_PI / 180), c.y() + 61 * std::sin(mid * M_PI / 180));
    badge.push_back({Annulus(c, 55, 60.5, from, from + 78),
                     Paint::Linear(inner, outer, {{0, pc.Dark}, {0.5, pc.Light}, {1, pc.Base}}), pc.Deep, 0.8});
  }
  groups.push_back({QTransform(), std::move(badge)});

  // The ship, nose toward the upper right, with its exhaust trailing behind.
  QTransform place;
  // Read these calls from the bottom up: the point (16, 16) moves to the origin, is enlarged 2.5
  // times, turned 38 degrees and set on the emblem's centre.
  place.translate(c.x(), c.y());
  place.rotate(38);
  place.scale(2.5, 2.5);
  place.translate(-16, -16);
  std::vector<Shape> trail;
  QPainterPath exhaust;
  exhaust.moveTo(13.6, 28);
  exhaust.lineTo(16, 41);
  exhaust.lineTo(18.4, 28);
  exhaust.closeSubpath();
  const auto& blue = ShipColour(1);
  trail.push_back({exhaust,
                   Paint::Linear({16, 28}, {16, 41}, {{0, WithAlpha(blue.Light, 0.9)}, {1, WithAlpha(blue.Base, 0)}}),
                   Qt::transparent, 0});
  // The trail and the glow come before the ship so that the hull covers their front ends. All
  // three use the same transform and stay aligned.
  groups.push_back({place, std::move(trail)});
  groups.push_back({place, EngineGlow(1, 1.0)});
  groups.push_back({place, ShipShapes(1)});
  return groups;
}

}  // namespace

QImage LoadingPicture() {
  Canvas canvas(500, 100, 4);
  QPainter& p = canvas.Painter();
  p.fillRect(QRectF(0, 0, 500, 100), Qt::black);
  const QPainterPath name = NamePath(QRectF(70, 10, 360, 50), 1.25, 0.9, 0.18);
  DrawLogo(p, name, 3, QColor(0x04, 0x12, 0x38), QColor(0x16, 0x3A, 0x80));
  p.fillPath(Streak(60, 440, 74, 1.6), QColor(0x3A, 0x8E, 0xF4));
  p.fillPath(Streak(120, 400, 74, 0.6), QColor(0xC8, 0xE6, 0xFF));
  const QPainterPath loading = LetterPath(QStringLiteral("LOADING..."), 1.15, 1.0, 1.0);
  const QRectF lr = loading.boundingRect();
  p.fillPath(loading.translated(250 - lr.center().x(), 86 - lr.center().y()), QColor(0xB8, 0xC4, 0xD8));
  QImage img = canvas.Finish();
  return Flatten(img, Qt::black);
}

QImage TitlePicture() {
  Canvas canvas(420, 65, 4);
  QPainter& p = canvas.Painter();
  p.fillRect(QRectF(0, 0, 420, 65), Qt::white);
  const QPainterPath name = NamePath(QRectF(18, 5, 384, 50), 1.3, 0.85, 0.2);
  // A soft grey shadow grounds the letters on the white page.
  p.fillPath(name.translated(5, 6), QColor(0, 20, 60, 40));
  p.fillPath(Streak(8, 412, 59, 2.2), QColor(0x1E, 0x66, 0xD8));
  DrawLogo(p, name, 3.5, QColor(0x06, 0x1C, 0x52), QColor(0x2A, 0x5C, 0xB0));
  return Flatten(canvas.Finish(), Qt::white);
}

QImage EmblemPicture(int size) {
  Canvas canvas(size, size, 4);
  QPainter& p = canvas.Painter();
  p.scale(size / 128.0, size / 128.0);
  for (const auto& g : Emblem()) {
    p.save();
    // The true argument combines the placement with the scaling already on the painter; replacing
    // it would lose both the size factor and the supersampling.
    p.setTransform(g.Place, true);
    DrawShapes(p, g.Shapes);
    p.restore();
  }
  QImage img = canvas.Finish();
  return img.convertToFormat(QImage::Format_ARGB32);
}

QByteArray EmblemSvg() {
  QByteArray defs;
  QByteArray body;
  int n = 0;
  for (const auto& g : Emblem()) {
    const QTransform& t = g.Place;
    // Every group gets its own prefix (g0_, g1_ and so on), which keeps names from different
    // groups apart in the shared defs.
    const QByteArray inner = ShapesToSvg(g.Shapes, QStringLiteral("g%1_").arg(n++), defs);
    if (t.isIdentity()) {
      body += inner;
    } else {
      // SVG's matrix takes its six numbers in this order, matching QTransform's row-vector layout,
      // so no transposing is needed.
      body += "<g transform=\"matrix(" + QByteArray::number(t.m11(), 'f', 5) + " " +
              QByteArray::number(t.m12(), 'f', 5) + " " + QByteArray::number(t.m21(), 'f', 5) + " " +
              QByteArray::number(t.m22(), 'f', 5) + " " + QByteArray::number(t.dx(), 'f', 4) + " " +
              QByteArray::number(t.dy(), 'f', 4) + ")\">\n" + inner + "</g>\n";
    }
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"128\" height=\"128\" viewBox=\"0 0 128 "
         "128\">\n"
         "<title>Skirmora</title>\n<defs>\n" +
         defs + "</defs>\n" + body + "</svg>\n";
}

}  // namespace datagen
