/*
 * Turns images and text into files on disk. The bitmap writer builds the complete file in memory,
 * headers first and pixel rows after, then hands it to the byte writer that text also uses, while
 * PNG goes through Qt's encoder. Each route creates the parent folder first and reports failure by
 * throwing.
 */
#include "bmp_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace datagen {
namespace {

void MakeParent(const QString& path) {
  const QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) throw std::runtime_error("cannot create folder " + dir.toStdString());
}

// Low byte first whatever the host's byte order, as BMP fields require: 2835 is 0x0B13 and goes
// out as 13 0B.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFFu);
  Put16(b, v >> 16);
}

void WriteBytes(const char* data, qint64 size, const QString& path) {
  MakeParent(path);
  QFile file(path);
  // A short write counts as a failure, and the explicit flush brings out errors that buffering
  // could otherwise hold back until the file closes.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data, size) != size || !file.flush()) {
    throw std::runtime_error("cannot write " + path.toStdString());
  }
}

}  // namespace

void WriteBmp24(const QImage& image, const QString& path) {
  // RGB32 stores one QRgb per pixel, which the cast of each scan line below depends on.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const uint32_t w = static_cast<uint32_t>(rgb.width());
  const uint32_t h = static_cast<uint32_t>(rgb.height());
  // Rounds each row up to a multiple of 4: five pixels take 15 bytes, so the stride is 16 and one
  // zero byte follows.
  const uint32_t stride = (w * 3 + 3) / 4 * 4;
  const uint32_t pixelBytes = stride * h;
  constexpr uint32_t kHeaders = 14 + 40;
  constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch

  std::vector<uint8_t> b;
  b.reserve(kHeaders + pixelBytes);
  b.push_back('B');
  b.push_back('M');
  Put32(b, kHeaders + pixelBytes);
  Put32(b, 0);
  Put32(b, kHeaders);
  Put32(b, 40);
  Put32(b, w);
  Put32(b, h);  // positive height: bottom-up
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);  // BI_RGB
  Put32(b, pixelBytes);
  Put32(b, kPixelsPerMetre);
  Put32(b, kPixelsPerMetre);
  Put32(b, 0);
  Put32(b, 0);
  for (uint32_t row = 0; row < h; ++row) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(static_cast<int>(h - 1 - row)));
    for (uint32_t x = 0; x < w; ++x) {
      b.push_back(static_cast<uint8_t>(qBlue(line[x])));
      b.push_back(static_cast<uint8_t>(qGreen(line[x])));
      b.push_back(static_cast<uint8_t>(qRed(line[x])));
    }
    for (uint32_t pad = w * 3; pad < stride; ++pad) b.push_back(0);
  }
  WriteBytes(reinterpret_cast<const char*>(b.data()), static_cast<qint64>(b.size()), path);
}

void WritePng(const QImage& image, const QString& path) {
  MakeParent(path);
  if (!image.save(path, "PNG")) throw std::runtime_error("cannot write " + path.toStdString());
}

void WriteText(const QByteArray& text, const QString& path) { WriteBytes(text.constData(), text.size(), path); }

}  // namespace datagen
