#include "platform/letterbox.h"

#include <gtest/gtest.h>

#include <vector>

namespace skirmora {
namespace {

struct PlaceCase {
  const char* Name;
  int TargetW, TargetH;
  bool InWindow;
  PicturePlace Expected;
};

const PlaceCase kPlaceCases[] = {
    // In a window: the largest whole factor, centred.
    {"WindowOfThePictureItself", 1024, 768, true, {0, 0, 1024, 768, 1}},
    {"WindowJustShortOfTwice", 2047, 1536, true, {511, 384, 1024, 768, 1}},
    {"WindowTwiceAndMore", 2100, 1600, true, {26, 32, 2048, 1536, 2}},
    {"WideWindowBoundByHeight", 4000, 1600, true, {976, 32, 2048, 1536, 2}},
    {"TallWindowBoundByWidth", 3100, 5000, true, {14, 1348, 3072, 2304, 3}},
    // Smaller than the picture: shrunk by a fraction to fit, centred.
    {"WindowSmallerOfTheSameShape", 800, 600, true, {0, 0, 800, 600, 0}},
    {"WindowSmallerAndWide", 900, 600, true, {50, 0, 800, 600, 0}},
    {"WindowSmallerAndTall", 800, 700, true, {0, 50, 800, 600, 0}},
    {"WindowNarrowerOnly", 1000, 2000, true, {0, 625, 1000, 750, 0}},
    // Full screen: stretched to the screen's width or height.
    {"ScreenOfThePictureItself", 1024, 768, false, {0, 0, 1024, 768, 1}},
    {"ScreenWide", 1920, 1080, false, {240, 0, 1440, 1080, 0}},
    {"ScreenTall", 2200, 1700, false, {0, 25, 2200, 1650, 0}},
    {"ScreenTwiceThePicture", 2048, 1536, false, {0, 0, 2048, 1536, 0}},
    {"ScreenSmaller", 800, 600, false, {0, 0, 800, 600, 0}},
    // Nowhere to draw.
    {"NoTarget", 0, 768, true, {0, 0, 0, 0, 0}},
};

class PlacePictureTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlacePictureTest, CentresThePictureAtItsScale) {
  const PlaceCase& c = GetParam();
  const PicturePlace p = PlacePicture(c.TargetW, c.TargetH, 1024, 768, c.InWindow);
  EXPECT_EQ(p.X, c.Expected.X);
  EXPECT_EQ(p.Y, c.Expected.Y);
  EXPECT_EQ(p.W, c.Expected.W);
  EXPECT_EQ(p.H, c.Expected.H);
  EXPECT_EQ(p.Factor, c.Expected.Factor);
}

INSTANTIATE_TEST_SUITE_P(Targets, PlacePictureTest, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return info.param.Name; });

// Every factor the widening has a loop of its own for, and one it has not.
class EnlargeWholeTest : public ::testing::TestWithParam<int> {};

TEST_P(EnlargeWholeTest, MakesEveryPixelASquareAndTouchesNothingElse) {
  const int factor = GetParam();
  constexpr int kW = 5;
  constexpr int kH = 3;
  std::vector<uint32_t> picture(kW * kH);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0x010203u * static_cast<uint32_t>(i + 1);
  // A target with a margin on every side and rows longer than the picture's.
  constexpr int kMargin = 2;
  const int pitchPixels = kW * factor + 2 * kMargin + 3;
  const int rows = kH * factor + 2 * kMargin;
  constexpr uint32_t kUntouched = 0xDEADBEEF;
  std::vector<uint32_t> target(static_cast<size_t>(pitchPixels) * rows, kUntouched);
  auto* corner = reinterpret_cast<uint8_t*>(target.data() + kMargin * pitchPixels + kMargin);
  EnlargeWhole(picture.data(), kW, kH, corner, pitchPixels * 4, factor);

  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < pitchPixels; ++x) {
      const int px = x - kMargin;
      const int py = y - kMargin;
      const bool inside = px >= 0 && py >= 0 && px < kW * factor && py < kH * factor;
      const uint32_t expected = inside ? picture[static_cast<size_t>(py / factor * kW + px / factor)] : kUntouched;
      ASSERT_EQ(target[static_cast<size_t>(y * pitchPixels + x)], expected) << "at " << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Factors, EnlargeWholeTest, ::testing::Values(1, 2, 3, 4, 5));

}  // namespace
}  // namespace skirmora
