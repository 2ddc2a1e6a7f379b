#pragma once
// The one table from physical keys to the game's keyboard codes (DirectInput
// scan codes). Each row names a key three ways: the game's code, SDL's
// scancode (what the game's keyboard reads) and the Linux input code (what
// X11 and Wayland report, plus 8, and what the key-capture dialog reads). A
// key captured in the dialog is therefore the key the game reads.
//
// Where a code's display name and the key that would classically produce it
// disagree, the key whose name is shown wins, so that pressing F13 shows
// "F13" and the numeric keypad's divide key shows "NumPad /". The keypad's
// decimal point, which has no name of its own, gets an unnamed code.
#include <array>
#include <cstdint>

namespace skirmora {

struct KeyCodeRow {
  uint8_t Code;        // DirectInput scan code, 1..255
  int16_t Sdl;         // SDL_Scancode value
  int16_t LinuxInput;  // Linux KEY_* value (X11 key code − 8)
};

// clang-format off
inline constexpr std::array<KeyCodeRow, 110> kKeyCodeTable = {{
    {1, 41, 1},      // Escape
    {2, 30, 2},      {3, 31, 3},     {4, 32, 4},     {5, 33, 5},     {6, 34, 6},
    {7, 35, 7},      {8, 36, 8},     {9, 37, 9},     {10, 38, 10},   {11, 39, 11},  // 1..0
    {12, 45, 12},    // -
    {13, 46, 13},    // =
    {14, 42, 14},    // Backspace
    {15, 43, 15},    // Tab
    {16, 20, 16},    {17, 26, 17},   {18, 8, 18},    {19, 21, 19},   {20, 23, 20},
    {21, 28, 21},    {22, 24, 22},   {23, 12, 23},   {24, 18, 24},   {25, 19, 25},  // Q..P
    {26, 47, 26},    // [
    {27, 48, 27},    // ]
    {28, 40, 28},    // Enter
    {29, 224, 29},   // Left Ctrl
    {30, 4, 30},     {31, 22, 31},   {32, 7, 32},    {33, 9, 33},    {34, 10, 34},
    {35, 11, 35},    {36, 13, 36},   {37, 14, 37},   {38, 15, 38},  // A..L
    {39, 51, 39},    // ;
    {40, 52, 40},    // '
    {41, 53, 41},    // ` ~
    {42, 225, 42},   // Left Shift
    {43, 49, 43},    // backslash
    {44, 29, 44},    {45, 27, 45},   {46, 6, 46},    {47, 25, 47},   {48, 5, 48},
    {49, 17, 49},    {50, 16, 50},  // Z..M
    {51, 54, 51},    // ,
    {52, 55, 52},    // .
    {53, 56, 53},    // /
    {54, 229, 54},   // Right Shift
    {55, 85, 55},    // keypad *
    {56, 226, 56},   // Left Alt
    {57, 44, 57},    // Space
    {58, 57, 58},    // Caps Lock
    {59, 58, 59},    {60, 59, 60},   {61, 60, 61},   {62, 61, 62},   {63, 62, 63},
    {64, 63, 64},    {65, 64, 65},   {66, 65, 66},   {67, 66, 67},   {68, 67, 68},  // F1..F10
    {69, 83, 69},    // Num Lock
    {70, 71, 70},    // Scroll Lock
    {71, 95, 71},    {72, 96, 72},   {73, 97, 73},   // keypad 7 8 9
    {74, 86, 74},    // keypad -
    {75, 92, 75},    {76, 93, 76},   {77, 94, 77},   // keypad 4 5 6
    {78, 87, 78},    // keypad +
    {79, 89, 79},    {80, 90, 80},   {81, 91, 81},   {82, 98, 82},  // keypad 1 2 3 0
    {83, 84, 98},    // keypad /
    {84, 105, 184},  // F14
    {85, 106, 185},  // F15
    {86, 104, 183},  // F13
    {87, 68, 87},    // F11
    {88, 69, 88},    // F12
    {89, 99, 83},    // keypad . (no name)
    {91, 139, 95},   // Japanese keypad comma
    {116, 72, 119},  // Pause
    {156, 88, 96},   // keypad Enter
    {157, 228, 97},  // Right Ctrl
    {179, 133, 121}, // keypad comma
    {181, 100, 86},  // the extra ISO key beside Left Shift, a backslash on many layouts
    {183, 70, 99},   // Print Screen
    {184, 230, 100}, // Right Alt
    {199, 74, 102},  // Home
    {200, 82, 103},  // Up
    {201, 75, 104},  // Page Up
    {203, 80, 105},  // Left
    {205, 79, 106},  // Right
    {207, 77, 107},  // End
    {208, 81, 108},  // Down
    {209, 78, 109},  // Page Down
    {210, 73, 110},  // Insert
    {211, 76, 111},  // Delete
    {219, 227, 125}, // Left Windows
    {220, 231, 126}, // Right Windows
    {221, 101, 127}, // Menu
}};
// clang-format on

// The game code of an SDL scancode or of a Linux input code; 0 for a key the
// game does not know.
constexpr uint8_t CodeFromSdlScancode(int sdl) {
  for (const auto& row : kKeyCodeTable) {
    if (row.Sdl == sdl) return row.Code;
  }
  return 0;
}
constexpr uint8_t CodeFromLinuxInput(int linuxInput) {
  for (const auto& row : kKeyCodeTable) {
    if (row.LinuxInput == linuxInput) return row.Code;
  }
  return 0;
}

}  // namespace skirmora
