/*
 * Checks that LoadBitmapFile returns good pictures pixel for pixel and turns damaged ones into a
 * PlatformError that says what is wrong. The files are made in memory, written to a temporary
 * folder and loaded back by path. Two tables drive the parameterized tests, one of valid layouts
 * and one of damage, so a new case is usually just a new row. A separate test covers scaling.
 */
#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/bmp_file.h"
#include "platform/errors.h"

namespace skirmora {
namespace {

using testing::BmpSpec;
using testing::MakeBmp;
using testing::TempDir;
using testing::WriteFile;

// Relies on the surface storing its rows back to back, so that width times height values are the
// whole picture.
std::vector<uint32_t> PixelsOf(const Surface& s) {
  return std::vector<uint32_t>(s.Pixels(), s.Pixels() + static_cast<size_t>(s.Width()) * s.Height());
}

// Must stay above kDecodeCases, which copies it while globals are initialized in order of
// definition.
const std::vector<uint32_t> k3x2 = {0xFF00FF, 0x123456, 0xABCDEF, 0x000001, 0xFFFFFF, 0x800080};

struct DecodeCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* Name;
  BmpSpec Spec;
};

// Width 3 leaves row padding at 24 and 8 bits.
const DecodeCase kDecodeCases[] = {
    {"Rgb24BottomUp", {3, 2, 24, false, 0, k3x2, {}}},
    {"Rgb24TopDown", {3, 2, 24, true, 0, k3x2, {}}},
    {"Rgb32", {3, 2, 32, false, 0, k3x2, {}}},
    {"Palette8", {3, 2, 8, false, 0, {0, 1, 2, 3, 2, 1}, {0xFF00FF, 0x102030, 0x00FF00, 0x0000FF}}},
};

class BitmapDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BitmapDecode, ReadsEveryPixelInPlace) {
  const DecodeCase& c = GetParam();
  TempDir dir;
  const auto path = dir.Path() / "Picture.bmp";
  WriteFile(path, MakeBmp(c.Spec));
  std::vector<uint32_t> expected = c.Spec.Pixels;
  if (c.Spec.Bpp == 8) {
    // At 8 bits the spec holds palette indices but the surface holds colours, so index 2 becomes
    // 0x00FF00 here.
    for (uint32_t& p : expected) p = c.Spec.Palette[p];
  }
  const auto surface = LoadBitmapFile(path.string(), 3, 2);
  ASSERT_EQ(surface->Width(), 3);
  ASSERT_EQ(surface->Height(), 2);
  EXPECT_EQ(PixelsOf(*surface), expected);
  // The first pixel is 0xFF00FF in every case, and loading still sets no colour key.
  EXPECT_FALSE(surface->HasSourceColorKey());
}

INSTANTIATE_TEST_SUITE_P(Bitmap, BitmapDecode, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Bitmap, APictureOfAnotherSizeIsScaledToTheRequestedOne) {
  TempDir dir;
  const auto path = dir.Path() / "Small.bmp";
  WriteFile(path, MakeBmp({2, 2, 24, false, 0, {0x1, 0x2, 0x3, 0x4}, {}}));
  const auto up = LoadBitmapFile(path.string(), 4, 4);
  // Doubling repeats each pixel in a 2 by 2 block; nothing is blended.
  EXPECT_EQ(PixelsOf(*up), (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
  // Halving the width keeps the left column, 1 and 3, instead of averaging.
  const auto down = LoadBitmapFile(path.string(), 1, 2);
  EXPECT_EQ(PixelsOf(*down), (std::vector<uint32_t>{1, 3}));
}

// --- Damaged files ------------------------------------------------------------

std::vector<uint8_t> Good() { return MakeBmp({4, 4, 24, false, 0, std::vector<uint32_t>(16, 0x808080), {}}); }

// Most rows damage the 4 by 4 picture from Good: 54 header bytes and four rows of 12, 102 bytes in
// all. Cutting it to 40 ends inside the info header, while dropping the last 5 leaves the headers
// whole and the pixels short.
struct DamageCase {
  const char* Name;
  std::function<std::vector<uint8_t>()> Bytes;  // null: no file at all
  const char* Problem;
};

// clang-format off
const DamageCase kDamageCases[] = {
    {"Missing", nullptr, "cannot open"},
    {"Empty", [] { return std::vector<uint8_t>{}; }, "empty"},
    {"TooShortForAnyHeader", [] { auto b = Good(); b.resize(20); return b; }, "truncated header"},
    {"TruncatedInfoHeader", [] { auto b = Good(); b.resize(40); return b; }, "truncated bitmap header"},
    {"TruncatedPixels", [] { auto b = Good(); b.resize(b.size() - 5); return b; }, "truncated pixel data"},
    {"WrongMagic", [] { auto b = Good(); b[0] = 'X'; return b; }, "not a Windows bitmap"},
    {"HugeHeader", [] { auto b = Good(); testing::Put32(b, 18, 100000); testing::Put32(b, 22, 100000); return b; },
     "dimensions 100000×100000"},
    {"NoPixels", [] { auto b = Good(); testing::Put32(b, 18, 0); return b; }, "no pixels"},
    {"UnsupportedDepth", [] { auto b = Good(); testing::Put16(b, 28, 7); return b; }, "bit depth 7"},
    {"Compressed", [] { return MakeBmp({4, 4, 8, false, 1, std::vector<uint32_t>(16, 0), {0, 0}}); },
     "compression"},
    {"PixelsInsideTheHeader", [] { auto b = Good(); testing::Put32(b, 10, 20); return b; }, "pixel data"},
};
// clang-format on

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.Name; }

class BitmapDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(BitmapDamage, FailsNamingTheFileAndTheProblem) {
  const DamageCase& c = GetParam();
  TempDir dir;
  const std::string path = (dir.Path() / "Damaged.bmp").string();
  // Without a Bytes function no file is written, which is the Missing case; calling an empty
  // std::function would throw.
  if (c.Bytes) WriteFile(path, c.Bytes());
  try {
    LoadBitmapFile(path, 4, 4);
    // Reached only if loading succeeded. An exception of another type passes the catch below, and
    // GoogleTest reports it as a failure.
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    const std::string message = e.what();
    // Searching backwards from position 0 can match only at the start, so the message must begin
    // with the path.
    EXPECT_EQ(message.rfind(path, 0), 0u) << message;
    EXPECT_NE(message.find(c.Problem), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Bitmap, BitmapDamage, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace skirmora
