#pragma once
// Each player's colour. Blue, orange, ivory and crimson stay apart under
// protanopia, deuteranopia and tritanopia (simulated CIELAB distance > 35
// between every pair), and none comes near the key's magenta.
#include <QColor>

namespace datagen {

struct ShipColours {
  QColor Light;
  QColor Base;
  QColor Dark;
  QColor Deep;  // outlines and shadows
};

inline const ShipColours& ShipColour(int ship) {
  static const ShipColours kColours[4] = {
      {QColor(0xB4, 0xDA, 0xFF), QColor(0x40, 0x90, 0xFF), QColor(0x1C, 0x4C, 0xA8), QColor(0x0A, 0x1A, 0x42)},
      {QColor(0xFF, 0xDC, 0x96), QColor(0xFF, 0xA0, 0x20), QColor(0xB0, 0x5A, 0x08), QColor(0x40, 0x1C, 0x02)},
      {QColor(0xFF, 0xFF, 0xF6), QColor(0xEE, 0xEA, 0xC8), QColor(0x9C, 0x98, 0x80), QColor(0x34, 0x32, 0x28)},
      {QColor(0xFF, 0xA2, 0x98), QColor(0xD8, 0x34, 0x3C), QColor(0x86, 0x14, 0x1E), QColor(0x34, 0x06, 0x0A)},
  };
  return kColours[(ship - 1) & 3];
}

}  // namespace datagen
