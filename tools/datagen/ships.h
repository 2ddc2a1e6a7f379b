#pragma once
// The four player ships as vector shapes in a 32 × 32 box, nose up, mirror
// symmetric about x = 16.
#include <vector>

#include "shapes.h"

namespace datagen {

std::vector<Shape> ShipShapes(int ship);

// The engine glow drawn behind a ship, `strength` 0..1.
std::vector<Shape> EngineGlow(int ship, double strength);

}  // namespace datagen
