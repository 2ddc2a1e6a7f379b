/*
 * Gives the text shown for a keyboard scan code with a single index into a table of 256 entries.
 * The table is worked out from the list of pairs during compilation, so there is nothing to set up
 * before the first call.
 */
#include "input/keyname.h"

#include <array>
#include <utility>

namespace skirmora {
namespace {

// The 109 named codes. 181 shares its text with 43; the letter case and the
// order F14, F15, F13 are the game's own. 157 is the right-hand Ctrl key, so
// it must not read "Left CTRL": a player would press a key that does nothing.
constexpr std::pair<int32_t, std::string_view> kNames[] = {
    {1, "Escape"},
    {2, "1"},
    {3, "2"},
    {4, "3"},
    {5, "4"},
    {6, "5"},
    {7, "6"},
    {8, "7"},
    {9, "8"},
    {10, "9"},
    {11, "0"},
    {12, "-"},
    {13, "="},
    {14, "Backspace"},
    {15, "Tab"},
    {16, "Q"},
    {17, "W"},
    {18, "E"},
    {19, "R"},
    {20, "T"},
    {21, "Y"},
    {22, "U"},
    {23, "I"},
    {24, "O"},
    {25, "P"},
    {26, "["},
    {27, "]"},
    {28, "Enter"},
    {29, "Left CTRL"},
    {30, "A"},
    {31, "S"},
    {32, "D"},
    {33, "F"},
    {34, "G"},
    {35, "H"},
    {36, "J"},
    {37, "K"},
    {38, "L"},
    {39, ";"},
    {40, "'"},
    {41, "~"},
    {42, "Left SHIFT"},
    {43, "\\"},
    {44, "Z"},
    {45, "X"},
    {46, "C"},
    {47, "V"},
    {48, "B"},
    {49, "N"},
    {50, "M"},
    {51, "Comma"},
    {52, "Period"},
    {53, "/"},
    {54, "Right Shift"},
    {55, "NumPad *"},
    {56, "Left ALT"},
    {57, "Space"},
    {58, "Caps Lock"},
    {59, "F1"},
    {60, "F2"},
    {61, "F3"},
    {62, "F4"},
    {63, "F5"},
    {64, "F6"},
    {65, "F7"},
    {66, "F8"},
    {67, "F9"},
    {68, "F10"},
    {69, "Num Lock"},
    {70, "Scroll Lock"},
    {71, "NumPad 7"},
    {72, "NumPad 8"},
    {73, "NumPad 9"},
    {74, "NumPad -"},
    {75, "NumPad 4"},
    {76, "NumPad 5"},
    {77, "NumPad 6"},
    {78, "NumPad +"},
    {79, "NumPad 1"},
    {80, "NumPad 2"},
    {81, "NumPad 3"},
    {82, "NumPad 0"},
    {83, "NumPad /"},
    {84, "F14"},
    {85, "F15"},
    {86, "F13"},
    {87, "F11"},
    {88, "F12"},
    {91, "NEC98 Comma"},
    {116, "Pause"},
    {156, "NumPad Enter"},
    {157, "Right CTRL"},
    {179, "NumPad Comma"},
    {181, "\\"},
    {183, "Print Screen"},
    {184, "Right ALT"},
    {199, "Home"},
    {200, "Up"},
    {201, "Page Up"},
    {203, "Left"},
    {205, "Right"},
    {207, "End"},
    {208, "Down"},
    {209, "Page Down"},
    {210, "Insert"},
    {211, "Delete"},
    {219, "Left Win"},
    {220, "Right Win"},
    {221, "App"},
};

// Starts with 256 empty names and fills in the listed ones, so codes absent from kNames, such as
// 89 and 90, stay empty. If a code were listed twice, the later text would win.
constexpr std::array<std::string_view, 256> BuildTable() {
  std::array<std::string_view, 256> table{};
  // A code outside 0 to 255 added to the list would stop the build, because a constant expression
  // may not index past the array.
  for (const auto& [code, name] : kNames) table[static_cast<size_t>(code)] = name;
  return table;
}

// The views point at string literals, so a name handed out stays valid as long as the program
// runs.
constexpr std::array<std::string_view, 256> kTable = BuildTable();

}  // namespace

// The range is tested before the cast, which would turn -1 into a huge index. 30 gives "A"; 90 and
// 256 both give an empty view.
std::string_view KeyName(int32_t code) {
  if (code < 0 || code > 255) return {};
  return kTable[static_cast<size_t>(code)];
}

}  // namespace skirmora
