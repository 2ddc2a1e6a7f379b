#include "sprites.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <cmath>

#include "canvas.h"
#include "palette.h"
#include "ships.h"

namespace datagen {
namespace {

// Maps design rows [from0, from1] onto picture rows [to0, to1].
void FitRows(QPainter& p, double from0, double from1, double to0, double to1) {
  const double k = (to1 - to0) / (from1 - from0);
  p.translate(0, to0 - from0 * k);
  p.scale(1, k);
}

}  // namespace

QImage ShipPicture(int ship, int size, int supersample) {
  Canvas canvas(size, size, supersample);
  QPainter& p = canvas.Painter();
  p.scale(size / 32.0, size / 32.0);
  DrawShapes(p, EngineGlow(ship, 1.0));
  DrawShapes(p, ShipShapes(ship));
  QImage img = canvas.Finish();
  MakeSymmetric(img);
  return img;
}

QImage ShipSprite(int ship) { return KeyOut(ShipPicture(ship, 32), 0.45); }

QImage HealthFill(int ship) {
  const auto& c = ShipColour(ship);
  QImage img(400, 15, QImage::Format_RGB32);
  QPainter p(&img);
  // A glassy tube: bright band near the top, colour in the middle, shade below.
  QLinearGradient tube(0, 0, 0, 15);
  tube.setColorAt(0.0, Mix(c.Base, c.Deep, 0.3));
  tube.setColorAt(0.16, c.Light);
  tube.setColorAt(0.3, Mix(c.Light, c.Base, 0.5));
  tube.setColorAt(0.55, c.Base);
  tube.setColorAt(0.85, c.Dark);
  tube.setColorAt(1.0, c.Deep);
  p.fillRect(img.rect(), tube);
  // Slightly deeper at the empty end, so the shrinking edge stays visible.
  QLinearGradient along(0, 0, 400, 0);
  along.setColorAt(0, QColor(0, 0, 0, 70));
  along.setColorAt(0.5, QColor(0, 0, 0, 0));
  along.setColorAt(1, QColor(255, 255, 255, 40));
  p.fillRect(img.rect(), along);
  // Fine diagonal hatching, a hint of energy cells.
  for (int x = -15; x < 400; x += 8) {
    p.setPen(QPen(QColor(255, 255, 255, 26), 2));
    p.drawLine(QPointF(x, 15), QPointF(x + 15, 0));
  }
  p.end();
  return img;
}

QImage HealthFrame() {
  Canvas canvas(400, 15, 4);
  QPainter& p = canvas.Painter();
  const QColor rim(0xC8, 0xD2, 0xE0);
  const QColor shade(0x3A, 0x42, 0x54);
  const QColor dark(0x12, 0x16, 0x22);
  // Outer dark line, then a metal rim; the inside stays open for the fill.
  QPainterPath outer;
  outer.addRect(QRectF(0, 0, 400, 15));
  QPainterPath inner;
  inner.addRect(QRectF(2, 2, 396, 11));
  p.fillPath(outer.subtracted(inner), dark);
  QPainterPath rimPath;
  rimPath.addRect(QRectF(1, 1, 398, 13));
  QPainterPath rimInner;
  rimInner.addRect(QRectF(2, 2, 396, 11));
  QLinearGradient metal(0, 1, 0, 14);
  metal.setColorAt(0, rim);
  metal.setColorAt(1, shade);
  p.fillPath(rimPath.subtracted(rimInner), metal);
  // Notches every ten health points.
  for (int i = 1; i < 10; ++i) {
    const double x = i * 40.0 - 0.5;
    p.fillRect(QRectF(x, 2, 1, 3), rim);
    p.fillRect(QRectF(x, 10, 1, 3), shade);
  }
  // Small end caps so the empty bar still reads as a bar.
  p.fillRect(QRectF(2, 2, 2, 11), shade);
  p.fillRect(QRectF(396, 2, 2, 11), shade);
  return KeyOut(canvas.Finish(), 0.5);
}

QImage LaserSprite(int ship) {
  const auto& c = ShipColour(ship);
  Canvas canvas(7, 40, 8);
  QPainter& p = canvas.Painter();
  // Drawn in a 40-high design box, squeezed into rows 6..34: the turned
  // copies keep only what lies within 15 pixels of the picture's centre.
  FitRows(p, 0.8, 39.5, 5.6, 34.6);
  const double cx = 3.5;
  // A bolt: round bright head, body tapering to a cooling tail.
  auto bolt = [&](double halfWidth, double top, double bottom) {
    QPainterPath path;
    path.moveTo(cx, top);
    path.cubicTo(cx + halfWidth * 1.1, top, cx + halfWidth, top + halfWidth * 1.6, cx + halfWidth,
                 top + halfWidth * 2.4);
    path.lineTo(cx + 0.2, bottom);
    path.lineTo(cx - 0.2, bottom);
    path.lineTo(cx - halfWidth, top + halfWidth * 2.4);
    path.cubicTo(cx - halfWidth, top + halfWidth * 1.6, cx - halfWidth * 1.1, top, cx, top);
    path.closeSubpath();
    return path;
  };
  QLinearGradient outer(0, 1, 0, 39);
  outer.setColorAt(0, c.Light);
  outer.setColorAt(0.25, c.Base);
  outer.setColorAt(1, Mix(c.Dark, kSpace, 0.4));
  p.fillPath(bolt(3.3, 0.8, 39.5), outer);
  QLinearGradient middle(0, 2, 0, 34);
  middle.setColorAt(0, QColor(255, 255, 255));
  middle.setColorAt(0.3, c.Light);
  middle.setColorAt(1, c.Base);
  p.fillPath(bolt(2.0, 2.0, 34), middle);
  QLinearGradient core(0, 3, 0, 26);
  core.setColorAt(0, QColor(255, 255, 255));
  core.setColorAt(0.6, QColor(255, 255, 255));
  core.setColorAt(1, Mix(QColor(255, 255, 255), c.Light, 0.6));
  p.fillPath(bolt(0.9, 3.0, 26), core);
  QImage img = canvas.Finish();
  MakeSymmetric(img);
  return KeyOut(img, 0.5);
}

QImage RocketSprite(int ship) {
  const auto& c = ShipColour(ship);
  Canvas canvas(11, 40, 8);
  QPainter& p = canvas.Painter();
  // Rows 3..37 survive every heading (17 pixels around the centre).
  FitRows(p, 0.9, 39.7, 3.7, 36.7);
  const double cx = 5.5;
  const QColor deep = c.Deep;
  p.setPen(QPen(deep, 0.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

  // Exhaust flame first, under the nozzle.
  QPainterPath flame;
  flame.moveTo(cx - 1.9, 30.5);
  flame.cubicTo(cx - 2.3, 34, cx - 0.8, 37, cx, 39.7);
  flame.cubicTo(cx + 0.8, 37, cx + 2.3, 34, cx + 1.9, 30.5);
  flame.closeSubpath();
  QRadialGradient fire(cx, 31.5, 8.5);
  fire.setColorAt(0, QColor(255, 255, 240));
  fire.setColorAt(0.25, QColor(255, 236, 140));
  fire.setColorAt(0.55, QColor(255, 150, 40));
  fire.setColorAt(1, QColor(200, 60, 20));
  p.save();
  p.setPen(Qt::NoPen);
  p.fillPath(flame, fire);
  p.restore();

  // Tail fins in the ship's colour.
  QPainterPath fins;
  fins.moveTo(cx - 2.1, 22);
  fins.lineTo(cx - 4.9, 27.5);
  fins.lineTo(cx - 4.9, 31);
  fins.lineTo(cx - 2.1, 29.2);
  fins.closeSubpath();
  fins.moveTo(cx + 2.1, 22);
  fins.lineTo(cx + 2.1, 29.2);
  fins.lineTo(cx + 4.9, 31);
  fins.lineTo(cx + 4.9, 27.5);
  fins.closeSubpath();
  QLinearGradient finPaint(0, 22, 0, 31);
  finPaint.setColorAt(0, c.Base);
  finPaint.setColorAt(1, c.Dark);
  p.setBrush(finPaint);
  p.drawPath(fins);

  // Body: bright metal, nose cone and band in the ship's colour.
  QLinearGradient metal(cx - 2.2, 0, cx + 2.2, 0);
  metal.setColorAt(0, QColor(0x6A, 0x72, 0x80));
  metal.setColorAt(0.45, QColor(0xF2, 0xF4, 0xF8));
  metal.setColorAt(0.55, QColor(0xE0, 0xE4, 0xEA));
  metal.setColorAt(1, QColor(0x5A, 0x60, 0x6C));
  QPainterPath body;
  body.addRect(QRectF(cx - 2.2, 9, 4.4, 21));
  p.setBrush(metal);
  p.drawPath(body);
  QLinearGradient tint(cx - 2.2, 0, cx + 2.2, 0);
  tint.setColorAt(0, c.Dark);
  tint.setColorAt(0.45, c.Light);
  tint.setColorAt(1, c.Dark);
  QPainterPath nose;
  nose.moveTo(cx - 2.2, 10);
  nose.cubicTo(cx - 2.2, 5.5, cx - 1.1, 2.6, cx, 0.9);
  nose.cubicTo(cx + 1.1, 2.6, cx + 2.2, 5.5, cx + 2.2, 10);
  nose.closeSubpath();
  p.setBrush(tint);
  p.drawPath(nose);
  p.setPen(Qt::NoPen);
  p.fillRect(QRectF(cx - 2.0, 15.5, 4.0, 2.2), tint);
  // Nozzle.
  p.setPen(QPen(deep, 0.4));
  p.setBrush(QColor(0x2A, 0x2E, 0x38));
  p.drawRect(QRectF(cx - 1.7, 29.6, 3.4, 1.6));
  p.setBrush(tint);
  p.drawRect(QRectF(cx - 0.5, 24.5, 1, 5));

  QImage img = canvas.Finish();
  MakeSymmetric(img);
  return KeyOut(img, 0.5);
}

QImage SparkSprite() {
  QImage img(3, 3, QImage::Format_RGB32);
  const QRgb corner = qRgb(0xE0, 0x70, 0x18);
  const QRgb edge = qRgb(0xFF, 0xD8, 0x50);
  const QRgb core = qRgb(0xFF, 0xFF, 0xF0);
  const QRgb px[9] = {corner, edge, corner, edge, core, edge, corner, edge, corner};
  for (int i = 0; i < 9; ++i) img.setPixel(i % 3, i / 3, px[i]);
  return img;
}

}  // namespace datagen
