#include <gtest/gtest.h>

#include <set>

#include "input/keyname.h"
#include "platform/scancodes.h"

namespace skirmora {
namespace {

// Every key with a name must be reachable from a physical key, or a player
// could never bind or see it; and no physical key may stand for two codes.
TEST(KeyCodeTable, EveryNamedCodeIsReachableAndKeysAreUnique) {
  std::set<int> codes, sdl, linuxInput;
  for (const auto& row : kKeyCodeTable) {
    EXPECT_GE(row.Code, 1);
    EXPECT_TRUE(codes.insert(row.Code).second) << "code " << int(row.Code) << " twice";
    EXPECT_TRUE(sdl.insert(row.Sdl).second) << "SDL scancode " << row.Sdl << " twice";
    EXPECT_TRUE(linuxInput.insert(row.LinuxInput).second) << "input code " << row.LinuxInput << " twice";
  }
  int named = 0;
  for (int code = 0; code < 256; ++code) {
    if (KeyName(code).empty()) continue;
    ++named;
    EXPECT_TRUE(codes.count(code)) << "no key gives code " << code << " (" << KeyName(code) << ")";
  }
  EXPECT_EQ(named, 109);
}

// A player reads a binding's name and presses that key: a key that comes in a
// left and a right copy must be shown with the side it is on.
TEST(KeyCodeTable, KeysOnBothSidesAreNamedForTheirSide) {
  struct Side {
    int Sdl;  // SDL_Scancode
    const char* Prefix;
  };
  const Side sides[] = {
      {224, "Left "}, {228, "Right "},  // Ctrl
      {225, "Left "}, {229, "Right "},  // Shift
      {226, "Left "}, {230, "Right "},  // Alt
      {227, "Left "}, {231, "Right "},  // Windows
  };
  for (const Side& side : sides) {
    const std::string_view name = KeyName(CodeFromSdlScancode(side.Sdl));
    EXPECT_TRUE(name.starts_with(side.Prefix)) << "SDL scancode " << side.Sdl << " reads \"" << name << '"';
  }
}

TEST(KeyCodeTable, BothColumnsOfARowGiveTheSameCode) {
  for (const auto& row : kKeyCodeTable) {
    EXPECT_EQ(CodeFromSdlScancode(row.Sdl), row.Code);
    EXPECT_EQ(CodeFromLinuxInput(row.LinuxInput), row.Code);
  }
  EXPECT_EQ(CodeFromSdlScancode(0), 0);  // SDL_SCANCODE_UNKNOWN
  EXPECT_EQ(CodeFromLinuxInput(0), 0);
}

}  // namespace
}  // namespace skirmora
