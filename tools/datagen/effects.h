#pragma once
#include <QImage>

namespace datagen {

// Keyed 2400 × 120: twenty 120 × 120 explosion cells side by side.
QImage ExplosionStrip();

// One cell, premultiplied ARGB, before keying (cell 0..19).
QImage ExplosionCell(int cell);

}  // namespace datagen
