#pragma once
// The game's name and emblem: loading picture, title, About picture, icons.
#include <QByteArray>
#include <QImage>

namespace datagen {

// Opaque 500 × 100 on black: the name and a loading line.
QImage LoadingPicture();
// Opaque 420 × 65: the name in large blue letters on white.
QImage TitlePicture();
// The emblem with alpha at `size` × `size` (About picture, icons).
QImage EmblemPicture(int size);
// The same emblem as an SVG document (viewBox 0 0 128 128).
QByteArray EmblemSvg();

}  // namespace datagen
