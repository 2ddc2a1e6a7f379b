/*
 * Provides supersampled painting and the pixel conversions that follow it. A Canvas paints on an
 * enlarged transparent surface and Finish averages that down to a premultiplied picture, which
 * KeyOut can turn into a hard-edged keyed sprite or Flatten can lay on a solid background. Mix and
 * WithAlpha derive colours for the painting code.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace datagen {

Canvas::Canvas(int width, int height, int scale)
    : scale_(scale), big_(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied) {
  big_.fill(Qt::transparent);
  painter_ = std::make_unique<QPainter>(&big_);
  painter_->setRenderHint(QPainter::Antialiasing, true);
  painter_->scale(scale, scale);
}

QImage Canvas::Finish() {
  // Painting has to end before the surface is read. Finish works once per Canvas, since the
  // painter is gone afterwards.
  painter_->end();
  painter_.reset();
  return Downsample(big_, scale_);
}

QImage Downsample(const QImage& big, int factor) {
  const QImage src = big.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Whole-number division drops any columns or rows beyond a multiple of factor.
  const int w = src.width() / factor;
  const int h = src.height() / factor;
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  const int n = factor * factor;
  for (int y = 0; y < h; ++y) {
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      int a = 0, r = 0, g = 0, b = 0;
      for (int yy = 0; yy < factor; ++yy) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y * factor + yy));
        for (int xx = 0; xx < factor; ++xx) {
          const QRgb p = line[x * factor + xx];
          a += qAlpha(p);
          r += qRed(p);
          g += qGreen(p);
          b += qBlue(p);
        }
      }
      // Adding half of n rounds to the nearest value instead of down. Averaging premultiplied
      // channels weights colour by coverage, so fully transparent samples do not tint an edge.
      dst[x] = qRgba((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n, (a + n / 2) / n);
    }
  }
  return out;
}

void MakeSymmetric(QImage& img) {
  const int w = img.width();
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    // With an odd width the middle column is its own mirror and stays untouched. Both pixels are
    // read before either is written.
    for (int x = 0; x < w / 2; ++x) {
      const QRgb p = line[x];
      const QRgb q = line[w - 1 - x];
      const QRgb m = qRgba((qRed(p) + qRed(q) + 1) / 2, (qGreen(p) + qGreen(q) + 1) / 2, (qBlue(p) + qBlue(q) + 1) / 2,
                           (qAlpha(p) + qAlpha(q) + 1) / 2);
      line[x] = m;
      line[w - 1 - x] = m;
    }
  }
}

QRgb AwayFromKey(QRgb rgb) {
  int r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
  // The test for "pink fringe" is R>200, B>200, G<60; stay well clear of it.
  if (r > 190 && b > 190 && g < 72) g = 72;
  return qRgb(r, g, b);
}

QImage KeyOut(const QImage& premultiplied, double cut) {
  const QImage src = premultiplied.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage out(src.size(), QImage::Format_RGB32);
  // A cut of 0.5 gives 127.5, which rounds to 128: alpha 127 becomes the key and 128 is kept.
  const int cutAlpha = static_cast<int>(std::lround(cut * 255));
  for (int y = 0; y < src.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < src.width(); ++x) {
      const QRgb p = in[x];
      const int a = qAlpha(p);
      if (a < cutAlpha) {
        dst[x] = kKey;
        continue;
      }
      const int inv = 255 - a;
      // The source is already multiplied by its alpha, so only the background needs weighting. At
      // alpha 128, kSpace's blue of 20 adds (20 * 127 + 127) / 255 = 10.
      const int r = std::min(255, qRed(p) + (kSpace.red() * inv + 127) / 255);
      const int g = std::min(255, qGreen(p) + (kSpace.green() * inv + 127) / 255);
      const int b = std::min(255, qBlue(p) + (kSpace.blue() * inv + 127) / 255);
      dst[x] = AwayFromKey(qRgb(r, g, b));
    }
  }
  return out;
}

QImage Flatten(const QImage& premultiplied, const QColor& background) {
  QImage out(premultiplied.size(), QImage::Format_RGB32);
  out.fill(background);
  QPainter p(&out);
  p.drawImage(0, 0, premultiplied);
  p.end();
  return out;
}

QColor Mix(const QColor& a, const QColor& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto lerp = [t](double x, double y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                lerp(a.alpha(), b.alpha()));
}

QColor WithAlpha(const QColor& c, double alpha) {
  QColor o = c;
  o.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  return o;
}

}  // namespace datagen
