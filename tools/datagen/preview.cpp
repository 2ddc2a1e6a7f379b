/*
 * Reads the generated pictures back from disk and composes four contact sheets from them.
 * WritePreview loads everything first, then builds each sheet in its own block, so the sheets
 * share only the loaded images. Sprites reach a sheet through ShowKey, which makes the key colour
 * visible, or through KeyBlit, which leaves key pixels out, often after Turn has rotated them.
 * QPainter handles the opaque and scaled drawing; where a picture needs both, the painter is ended
 * before KeyBlit writes pixels directly.
 */
#include "preview.h"

#include <QDir>
#include <QPainter>
#include <cmath>
#include <stdexcept>

#include "bmp_writer.h"
#include "canvas.h"

namespace datagen {
namespace {

// An unreadable picture stops the whole preview with an exception, which main reports. The
// conversion gives all loaded pictures one pixel format.
QImage Load(const QString& path) {
  QImage img(path);
  if (img.isNull()) throw std::runtime_error("cannot read " + path.toStdString());
  return img.convertToFormat(QImage::Format_RGB32);
}

// Key pixels become a checkerboard so shapes and fringes show.
QImage ShowKey(const QImage& keyed, int scale) {
  // Integer division of the output position repeats each source pixel scale times in both
  // directions, without smoothing.
  QImage out(keyed.width() * scale, keyed.height() * scale, QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      QRgb p = keyed.pixel(x / scale, y / scale);
      // The mask drops alpha, so only the colour decides. The squares are 8 output pixels wide
      // whatever the scale.
      if ((p & 0xFFFFFF) == (kKey & 0xFFFFFF)) p = ((x / 8 + y / 8) % 2) ? qRgb(54, 56, 64) : qRgb(40, 42, 48);
      out.setPixel(x, y, p);
    }
  }
  return out;
}

// Colour-keyed copy, as the game's keyed BltFast does it.
void KeyBlit(QImage& dst, int x, int y, const QImage& src, QRect from = {}) {
  // A null rectangle, the default, means the whole source.
  if (from.isNull()) from = src.rect();
  for (int yy = 0; yy < from.height(); ++yy) {
    for (int xx = 0; xx < from.width(); ++xx) {
      const QRgb p = src.pixel(from.x() + xx, from.y() + yy);
      if ((p & 0xFFFFFF) == (kKey & 0xFFFFFF)) continue;
      const int dx = x + xx, dy = y + yy;
      // Clips at the destination's edges only; `from` has to lie inside the source.
      if (dx >= 0 && dy >= 0 && dx < dst.width() && dy < dst.height()) dst.setPixel(dx, dy, p);
    }
  }
}

// The game's turning of a sprite into a 45 × 45 picture (mirror, then turn).
QImage Turn(const QImage& src, int angle, int offsetX, int offsetY) {
  // Works backwards: for each destination offset from the centre it looks up the source pixel, so
  // the turned shape has no holes. Pixels that map outside the source keep the key colour.
  QImage dst(45, 45, QImage::Format_RGB32);
  dst.fill(kKey);
  // The quarter turn makes heading 0 point right for a sprite drawn nose up. At 270 the sine is 0
  // and the cosine 1, so the sprite stands upright, mirrored left to right.
  const double theta = (angle + 90) * M_PI / 180;
  const float s = static_cast<float>(std::sin(theta));
  const float c = static_cast<float>(std::cos(theta));
  const int w = src.width(), h = src.height();
  // The diagonal bounds the loops, so no corner is missed at any angle; a 32 × 32 sprite gives 45.
  const int r = static_cast<int>(std::nearbyint(std::sqrt(double(w) * w + double(h) * h)));
  // The offsets move the sprite's centre to the middle of the picture: a width of 32 with offset 6
  // gives 22, the centre column of 45.
  const int cx = static_cast<int>(std::nearbyint(w / 2.0 + offsetX));
  const int cy = static_cast<int>(std::nearbyint(h / 2.0 + offsetY));
  for (int x = -r; x <= r; ++x) {
    for (int y = -r; y <= r; ++y) {
      const int sx = static_cast<int>(std::nearbyint(w / 2.0 - (double(s) * y + x * double(c))));
      const int sy = static_cast<int>(std::nearbyint(h / 2.0 - (double(s) * x - y * double(c))));
      if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
      const int dx = cx + x, dy = cy + y;
      if (dx >= 0 && dy >= 0 && dx < 45 && dy < 45) dst.setPixel(dx, dy, src.pixel(sx, sy));
    }
  }
  return dst;
}

}  // namespace

void WritePreview(const QString& dataDir, const QString& dialogDir, const QString& outDir) {
  QDir().mkpath(outDir);
  // Slot 0 stays empty so that ship numbers 1 to 4 index directly.
  QImage ships[5], lives[5], lasers[5], rockets[5];
  for (int i = 1; i <= 4; ++i) {
    ships[i] = Load(dataDir + QStringLiteral("/Ships/Ship%1.bmp").arg(i));
    lives[i] = Load(dataDir + QStringLiteral("/Ships/Ship%1live.bmp").arg(i));
    lasers[i] = Load(dataDir + QStringLiteral("/Weapons/Laser%1.bmp").arg(i));
    rockets[i] = Load(dataDir + QStringLiteral("/Weapons/Rocket%1.bmp").arg(i));
  }
  const QImage frame = Load(dataDir + "/Ships/ShipLiveAll.bmp");
  const QImage exp = Load(dataDir + "/Exp.bmp");
  const QImage spark = Load(dataDir + "/Spark.bmp");
  const QImage tile = Load(dataDir + "/Background.bmp");
  const QImage loading = Load(dataDir + "/Loading.bmp");
  // Read without Load, whose conversion to RGB32 would discard an alpha channel.
  const QImage title(dialogDir + "/Title.png");
  const QImage about(dialogDir + "/About.png");

  // Sheet 1: sprites, enlarged.
  {
    QImage sheet(1100, 1000, QImage::Format_RGB32);
    sheet.fill(qRgb(24, 26, 32));
    QPainter p(&sheet);
    for (int i = 1; i <= 4; ++i) p.drawImage(10 + (i - 1) * 270, 10, ShowKey(ships[i], 8));
    // x runs on through both loops: the lasers start at 10, the rockets at 290, and the spark
    // lands at 700.
    int x = 10;
    for (int i = 1; i <= 4; ++i, x += 70) p.drawImage(x, 280, ShowKey(lasers[i], 8));
    for (int i = 1; i <= 4; ++i, x += 100) p.drawImage(x, 280, ShowKey(rockets[i], 8));
    p.drawImage(x + 10, 280, ShowKey(spark, 24));
    for (int i = 1; i <= 4; ++i) {
      // Gives 100, 71, 42 and 13, to show the bar at several levels. Each point is 4 pixels wide,
      // so 100 fills the 400.
      const int health = 100 - (i - 1) * 29;
      QImage bar(400, 15, QImage::Format_RGB32);
      bar.fill(tile.pixel(3, 3));
      QPainter bp(&bar);
      bp.drawImage(QPoint(0, 0), lives[i], QRect(0, 0, health * 4, 15));
      bp.end();
      // The frame goes on last, so the fill shows only through its key pixels.
      KeyBlit(bar, 0, 0, frame);
      p.drawImage(QRect(10, 620 + (i - 1) * 40, 800, 30), bar);
    }
    p.drawImage(10, 790, ShowKey(frame, 2));
    for (int i = 1; i <= 4; ++i) p.drawImage(QRect(10, 840 + (i - 1) * 34, 800, 30), lives[i]);
    p.end();
    WritePng(sheet, outDir + "/sheet.png");
  }

  // Sheet 2: explosion over space, tiled background, name pictures.
  {
    QImage sheet(1240, 1060, QImage::Format_RGB32);
    sheet.fill(qRgb(24, 26, 32));
    QImage space(1200, 240, QImage::Format_RGB32);
    // The last row and column of tiles run past the edge and are clipped.
    for (int y = 0; y < 240; y += 128)
      for (int x = 0; x < 1200; x += 128) QPainter(&space).drawImage(x, y, tile);
    // Frames lie side by side in the strip, 120 pixels apart, and are laid out ten to a row. Frame
    // 13 is read from x = 1560 and lands at (360, 120).
    for (int c = 0; c < 20; ++c) KeyBlit(space, (c % 10) * 120, (c / 10) * 120, exp, QRect(c * 120, 0, 120, 120));
    QPainter p(&sheet);
    p.drawImage(10, 10, space);
    // Four copies enlarged twice, so that a seam between tiles would show.
    QImage tiled(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) QPainter(&tiled).drawImage(x * 128, y * 128, tile);
    p.drawImage(QRect(10, 260, 512, 512), tiled);
    p.drawImage(540, 260, loading);
    p.drawImage(540, 370, title);
    p.drawImage(QRect(540, 445, 840 / 2, 130), title);
    // A light patch, to judge the picture's edges against a pale background as well.
    p.fillRect(QRect(540, 590, 200, 200), QColor(0xF0, 0xF0, 0xF0));
    p.drawImage(550, 600, about);
    p.drawImage(QRect(620, 600, 128, 128), about);
    // The raw strip in two halves, with its key colour left in view.
    p.drawImage(QRect(10, 790, 1200, 120), exp.copy(0, 0, 1200, 120));
    p.drawImage(QRect(10, 920, 1200, 120), exp.copy(1200, 0, 1200, 120));
    p.end();
    WritePng(sheet, outDir + "/scenery.png");
  }

  // Turned copies, enlarged: how nearest-pixel turning treats each sprite.
  {
    // 270 is upright; the others include angles off the 45 degree steps, where nearest-pixel
    // sampling is roughest.
    const int headings[] = {270, 290, 315, 337, 0, 22};
    // Each cell is 176 pixels plus a gap of 8, with one more gap at the far edge.
    QImage sheet(6 * 184 + 8, 4 * 184 + 8, QImage::Format_RGB32);
    sheet.fill(qRgb(24, 26, 32));
    QPainter p(&sheet);
    for (int i = 1; i <= 4; ++i) {
      for (int k = 0; k < 6; ++k) {
        QImage cell(45, 45, QImage::Format_RGB32);
        cell.fill(tile.pixel(5, 5));
        KeyBlit(cell, 0, 0, Turn(ships[i], headings[k], 6, 6));
        p.drawImage(QRect(8 + k * 184, 8 + (i - 1) * 184, 176, 176), cell);
      }
    }
    p.end();
    WritePng(sheet, outDir + "/turned.png");
  }

  // A mock frame: the background tiled 8 × 6, ships turned, shots, bars.
  {
    // Needs no fill, since 8 × 128 by 6 × 128 covers it exactly.
    QImage f(1024, 768, QImage::Format_RGB32);
    QPainter p(&f);
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 8; ++c) p.drawImage(c * 128, r * 128, tile);
    p.end();
    struct Pose {
      int ship;
      double x, y;
      int heading;
    };
    const Pose poses[] = {{1, 300, 250, 30}, {2, 720, 210, 160}, {3, 270, 560, 300}, {4, 770, 520, 225}};
    for (const auto& pose : poses) {
      const double h = pose.heading * M_PI / 180;
      for (int k = 1; k <= 3; ++k) {
        // Places the three shots 81, 127 and 173 pixels ahead of the ship along its heading; the
        // middle one is a rocket. As y grows downwards, heading 90 points down.
        const double d = 35 + k * 46;
        KeyBlit(f, static_cast<int>(pose.x + d * std::cos(h)) - 21, static_cast<int>(pose.y + d * std::sin(h)) - 21,
                Turn(k == 2 ? rockets[pose.ship] : lasers[pose.ship], pose.heading, 13, k == 2 ? 5 : 4));
      }
      // Subtracting 22 puts the centre of the turned picture on the pose's position.
      KeyBlit(f, static_cast<int>(pose.x) - 22, static_cast<int>(pose.y) - 22,
              Turn(ships[pose.ship], pose.heading, 6, 6));
    }
    // A row of eight headings that cycles through the ships: 225 is step 5, so it shows ship 2
    // centred at x = 350.
    for (int a = 0; a < 360; a += 45) {
      KeyBlit(f, 150 + (a / 45) * 40 - 22, 400 - 22, Turn(ships[1 + (a / 45) % 4], a, 6, 6));
    }
    KeyBlit(f, 520 - 60, 380 - 60, exp, QRect(6 * 120, 0, 120, 120));
    KeyBlit(f, 880 - 60, 380 - 60, exp, QRect(2 * 120, 0, 120, 120));
    // Opened only now, after the direct pixel writes above, and ended before the frames are keyed
    // on below.
    QPainter sp(&f);
    const int sparkPos[][2] = {{690, 500}, {700, 512}, {681, 521}, {712, 498}, {695, 530}, {676, 505}, {720, 520}};
    for (const auto& s : sparkPos) sp.drawImage(s[0], s[1], spark);
    const int corners[][2] = {{20, 20}, {604, 20}, {20, 748}, {604, 748}};
    const int health[] = {100, 62, 31, 8};
    for (int i = 0; i < 4; ++i) {
      // Crops the fill rather than scaling it: health 62 shows its left 248 pixels.
      sp.drawImage(QPoint(corners[i][0], corners[i][1]), lives[i + 1], QRect(0, 0, health[i] * 4, 15));
    }
    sp.end();
    for (int i = 0; i < 4; ++i) KeyBlit(f, corners[i][0], corners[i][1], frame);
    WritePng(f, outDir + "/frame.png");
  }
}

}  // namespace datagen
