/*
 * Pins the key names from three sides: chosen codes with their exact text, totals over the codes 0
 * to 255, and the keys bound by default. A code without a name must give an empty text, and the
 * counting and binding tests rely on that to tell named codes from the rest.
 */
#include "input/keyname.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "state/controls.h"

namespace skirmora {
namespace {

struct NameCase {
  int32_t Code;
  const char* Name;
};

// Codes outside 0 to 255, such as -1, 256 and -256, must give an empty name just like the unnamed
// ones inside the range.
TEST(KeyName, Table) {
  // clang-format off
  const NameCase cases[] = {
      {1, "Escape"},        {221, "App"},          {0, ""},           {-1, ""},
      {89, ""},             {90, ""},              {222, ""},         {255, ""},
      {256, ""},            {-256, ""},            {29, "Left CTRL"}, {157, "Right CTRL"},
      {43, "\\"},           {181, "\\"},           {84, "F14"},       {85, "F15"},
      {86, "F13"},          {87, "F11"},           {88, "F12"},       {42, "Left SHIFT"},
      {54, "Right Shift"},  {56, "Left ALT"},      {184, "Right ALT"}, {41, "~"},
      {91, "NEC98 Comma"},  {116, "Pause"},        {202, ""},         {204, ""},
      {206, ""},            {212, ""},             {218, ""},         {219, "Left Win"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(KeyName(c.Code), c.Name) << "code " << c.Code;
}

TEST(KeyName, CountsAndLengths) {
  int named = 0;
  std::set<std::string> texts;
  for (int32_t code = 0; code <= 255; ++code) {
    const std::string_view name = KeyName(code);
    if (name.empty()) continue;
    ++named;
    texts.emplace(name);
    // "NumPad Enter" reaches this limit exactly: 6 + 1 + 5 = 12 characters.
    EXPECT_LE(name.size(), 12u) << code;
  }
  EXPECT_EQ(named, 109);
  EXPECT_EQ(texts.size(), 108u);  // 181 repeats 43's text
}

TEST(KeyName, EveryDefaultBindingHasAName) {
  for (size_t ship = 0; ship < kDefaultBindings.size(); ++ship) {
    for (size_t c = 0; c < kControls.size(); ++c) {
      const int32_t code = kDefaultBindings[ship][c];
      EXPECT_FALSE(KeyName(code).empty()) << "ship " << ship + 1 << " " << kControls[c].Label << " code " << code;
    }
  }
  // Indexes count from 0, so [3][1] is the second control of ship 4.
  EXPECT_EQ(KeyName(kDefaultBindings[0][0]), "NumPad Enter");
  EXPECT_EQ(KeyName(kDefaultBindings[3][1]), "Right CTRL");
  EXPECT_EQ(KeyName(kDefaultBindings[1][9]), "Left SHIFT");
}

}  // namespace
}  // namespace skirmora
