#pragma once
// Drawing helpers shared by every picture: supersampled painting, the colour
// key and the hard-edged conversion the game's keyed copies need.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <memory>

namespace datagen {

// The game's transparent colour.
inline constexpr QRgb kKey = 0xFFFF00FFu;
// Deep space: what anti-aliased edges of keyed sprites are blended toward,
// so that no edge pixel drifts toward the key's pink.
inline const QColor kSpace{7, 9, 20};

// Paint in picture coordinates on a surface `scale` times larger, then
// average it down: smooth edges without trusting the rasteriser at 1:1.
class Canvas {
 public:
  Canvas(int width, int height, int scale);
  QPainter& Painter() { return *painter_; }
  // Ends painting and returns the picture at its own size, premultiplied ARGB.
  QImage Finish();

 private:
  int scale_;
  QImage big_;
  std::unique_ptr<QPainter> painter_;
};

// Box-filtered reduction by a whole factor (premultiplied in and out).
QImage Downsample(const QImage& big, int factor);

// Averages every pixel with its left-right mirror, so the turned copies look
// the same whichever way the game's rotation flips them.
void MakeSymmetric(QImage& premultiplied);

// Hard edges for colour-keyed pictures: alpha below `cut` becomes exactly the
// key; everything else is composited over deep space and kept off the key.
QImage KeyOut(const QImage& premultiplied, double cut = 0.5);

// Flattens onto an opaque background colour.
QImage Flatten(const QImage& premultiplied, const QColor& background);

// A drawn pixel must never read as the key nor as the pink fringe around it.
QRgb AwayFromKey(QRgb rgb);

// Linear mix of two colours, t in 0..1.
QColor Mix(const QColor& a, const QColor& b, double t);

// Colour with the given alpha, 0..1.
QColor WithAlpha(const QColor& c, double alpha);

}  // namespace datagen
