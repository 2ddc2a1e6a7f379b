#pragma once
// Writes pictures the way the game's loader and old paint programs expect:
// 24-bit uncompressed Windows bitmaps, bottom-up, rows padded to 4 bytes.
#include <QImage>
#include <QString>

namespace datagen {

// Writes `image` (any format; alpha is ignored) to `path`, creating folders.
// Throws std::runtime_error when the file cannot be written.
void WriteBmp24(const QImage& image, const QString& path);

// Writes a PNG, creating folders; throws std::runtime_error on failure.
void WritePng(const QImage& image, const QString& path);

// Writes text to a file, creating folders; throws std::runtime_error on failure.
void WriteText(const QByteArray& text, const QString& path);

}  // namespace datagen
