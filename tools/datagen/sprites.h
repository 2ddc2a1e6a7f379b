#pragma once
// The small sprites: ships, health bars, lasers, rockets, the spark.
#include <QImage>

namespace datagen {

// Keyed 32 × 32, nose up, on #FF00FF.
QImage ShipSprite(int ship);
// Ship drawn with alpha at any size (for the About picture and icons).
QImage ShipPicture(int ship, int size, int supersample = 8);

// Opaque 400 × 15: the bar's fill in the ship's colour.
QImage HealthFill(int ship);
// Keyed 400 × 15: the frame drawn over every bar, key where the fill shows.
QImage HealthFrame();

// Keyed 7 × 40 and 11 × 40, pointing up.
QImage LaserSprite(int ship);
QImage RocketSprite(int ship);

// Opaque 3 × 3.
QImage SparkSprite();

}  // namespace datagen
