#pragma once
#include <QImage>

namespace datagen {

// Opaque 128 × 128 space tile: faint nebula and stars, seamless when tiled.
QImage BackgroundTile();

}  // namespace datagen
