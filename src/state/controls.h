#pragma once
// The ten controls of a ship: their order in the Options list (which the key
// capture addresses by row), their labels, and the default bindings.
#include <array>
#include <cstdint>
#include <string_view>

#include "state/records.h"

namespace skirmora {

inline constexpr int32_t kControlCount = 10;

struct Control {
  std::string_view Label;
  int32_t Ship::*Field;
};

// By list index: 0 "Fire1" ... 9 "Armour".
inline constexpr std::array<Control, kControlCount> kControls = {{
    {"Fire1", &Ship::KeyFire1},
    {"Fire2", &Ship::KeyFire2},
    {"Fire3", &Ship::KeyFire3},
    {"Up", &Ship::KeyUp},
    {"Down", &Ship::KeyDown},
    {"Left", &Ship::KeyLeft},
    {"Right", &Ship::KeyRight},
    {"HelpKey1", &Ship::KeyHelp1},
    {"HelpKey2", &Ship::KeyHelp2},
    {"Armour", &Ship::KeyArmour},
}};

// Scan codes by list index, for ships 1 to 4.
inline constexpr std::array<std::array<int32_t, kControlCount>, kMaxShips> kDefaultBindings = {{
    // Fire1 Fire2 Fire3 Up  Down Left Right Help1 Help2 Armour
    {156, 78, 74, 72, 76, 75, 77, 71, 73, 179},
    {57, 46, 47, 17, 31, 30, 32, 16, 18, 42},
    {184, 51, 52, 21, 35, 34, 36, 20, 22, 50},
    {54, 157, 221, 25, 39, 38, 40, 24, 26, 28},
}};

}  // namespace skirmora
