/*
 * Starts the program on a headless platform that loads real picture files, then checks what InitDX
 * leaves behind: the order of platform calls, the surfaces in Game, the picture shown while
 * loading, and the error for a missing or damaged file. The fixture writes generated bitmaps into
 * a temporary Data folder and Launch reads them, so a test has to write its pictures first.
 * FilesFor is the one list that both the written files and the expected reads come from. Turned
 * pictures are compared pixel by pixel with RotateSurfaceReference.
 */
#include "gfx/initdx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/rotate.h"
#include "platform/bmp_file.h"
#include "platform/errors.h"
#include "setup/headless_game.h"

namespace skirmora {
namespace {

using testing::BmpSpec;
using testing::MakeBmp;
using testing::TempDir;
using testing::WriteFile;

constexpr uint32_t kMagenta = 0xFF00FF;

// A picture file of the Data folder, the size it is written at (the loader
// scales; Exp.bmp is written small to keep the test quick) and the size asked for.
struct PictureFile {
  std::string Path;
  // FileW by FileH is what gets generated; W and H only go into the expected load call. Exp.bmp
  // thus costs 240 * 12 = 2880 generated pixels instead of 2400 * 120 = 288000.
  int32_t FileW, FileH;
  int32_t W, H;
};

std::vector<PictureFile> ShipFiles(int32_t i) {
  const std::string n = std::to_string(i);
  return {{"Ships/Ship" + n + "live.bmp", 400, 15, 400, 15},
          {"Ships/Ship" + n + ".bmp", 32, 32, 32, 32},
          {"Weapons/Laser" + n + ".bmp", 7, 40, 7, 40},
          {"Weapons/Rocket" + n + ".bmp", 11, 40, 11, 40}};
}

// Every file InitDX reads for `ships` ships, in the order it reads them.
std::vector<PictureFile> FilesFor(int32_t ships) {
  std::vector<PictureFile> files = {{"Loading.bmp", 500, 100, 500, 100}};
  for (int32_t i = 1; i <= ships; ++i) {
    for (auto& f : ShipFiles(i)) files.push_back(f);
  }
  files.push_back({"Ships/ShipLiveAll.bmp", 400, 15, 400, 15});
  files.push_back({"Exp.bmp", 240, 12, 2400, 120});
  files.push_back({"Spark.bmp", 3, 3, 3, 3});
  files.push_back({"Background.bmp", 128, 128, 128, 128});
  return files;
}

// Distinct, non-black, mostly opaque pixels, different for every file.
uint32_t PixelOf(size_t file, int32_t x, int32_t y) {
  // Multiplication binds tighter than ^, and the unsigned products wrap modulo 2^32. The + 1 keeps
  // the first picture's term from being zero.
  uint32_t v = static_cast<uint32_t>(file + 1) * 2654435761u ^ static_cast<uint32_t>(x) * 73856093u ^
               static_cast<uint32_t>(y) * 19349663u;
  v &= 0xFFFFFF;
  // x + y = 0 counts too, so the top-left pixel of every picture is key-coloured; the loading test
  // looks for that very pixel on the screen.
  if ((x + y) % 7 == 0) v = kMagenta;  // some transparent pixels in every picture
  // Black is kept for surfaces nothing was drawn on, so a picture pixel can't pass for an
  // untouched one.
  return v == 0 ? 1 : v;
}

class InitDXTest : public ::testing::Test {
 protected:
  void WritePictures(int32_t ships) {
    const auto files = FilesFor(ships);
    for (size_t f = 0; f < files.size(); ++f) {
      BmpSpec spec{files[f].FileW, files[f].FileH, 24, false, 0, {}, {}};
      for (int32_t y = 0; y < spec.Height; ++y) {
        for (int32_t x = 0; x < spec.Width; ++x) spec.Pixels.push_back(PixelOf(f, x, y));
      }
      WriteFile(Data(files[f].Path), MakeBmp(spec));
    }
  }
  std::filesystem::path Data(const std::string& relative) const { return dir_.Path() / "Data" / relative; }
  std::string Folder() const { return dir_.Path().string(); }

  // The program started on the pictures written so far.
  HeadlessGame& Run() {
    // Built on first use and the same one afterwards, so a test can set Windowed or OnPresent
    // before Launch and read the call log after it.
    if (!run_) {
      run_ = std::make_unique<HeadlessGame>(
          HeadlessPlatform::Options{.LoadPictureFiles = true, .ProgramFolder = Folder()});
    }
    return *run_;
  }
  HeadlessPlatform& Platform() { return Run().Sys; }
  Game& TheGame() { return Run().State; }
  void Launch(int32_t ships) { Run().Launch({.ShipCount = ships}); }

  std::vector<std::string> PictureReads() {
    std::vector<std::string> reads;
    for (const std::string& c : Platform().Calls) {
      if (c.rfind("DirectDraw.CreateSurfaceFromFile ", 0) == 0) reads.push_back(c);
    }
    return reads;
  }

 private:
  TempDir dir_;
  std::unique_ptr<HeadlessGame> run_;
};

std::vector<uint32_t> PixelsOf(const Surface& s) {
  // Copies Width * Height pixels as one run, which relies on the rows lying in memory without
  // padding between them.
  return std::vector<uint32_t>(s.Pixels(), s.Pixels() + static_cast<size_t>(s.Width()) * s.Height());
}

class InitDXShips : public InitDXTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(InitDXShips, ReadsOnlyTheFilesOfShipsInPlayInOrder) {
  const int32_t ships = GetParam();
  WritePictures(ships);  // nothing for the ships above the count
  Launch(ships);
  std::vector<std::string> expected;
  for (const PictureFile& f : FilesFor(ships)) {
    expected.push_back("DirectDraw.CreateSurfaceFromFile " + Folder() + "/Data/" + f.Path + " " + std::to_string(f.W) +
                       " " + std::to_string(f.H));
  }
  // Comparing the whole lists also catches a file read twice, left out or read in another order,
  // and a read for a ship above the count.
  EXPECT_EQ(PictureReads(), expected);
}

TEST_P(InitDXShips, SetsUpTheDisplayBeforeAnyPicture) {
  const int32_t ships = GetParam();
  WritePictures(ships);
  Launch(ships);
  const std::vector<std::string> expected = {
      "ShowWindow 1 0",
      "DirectDrawCreate ",
      "DirectDraw.SetCooperativeLevel 1 17",
      "DirectDraw.SetDisplayMode 1024 768 32 75 0",
      "DirectInputCreate",
      "DirectInput.CreateDevice GUID_SysKeyboard",
      "DirectSoundCreate ",
      "DirectSound.SetCooperativeLevel 1 1",
      "Keyboard.SetCommonDataFormat 1",
      "Keyboard.SetCooperativeLevel 1 10",
      "Keyboard.Acquire",
      "DirectDraw.CreateSurface primary 33 536 1",
      "ShowWindow 1 1",
  };
  const auto& calls = Platform().Calls;
  const auto first = std::find(calls.begin(), calls.end(), "ShowWindow 1 0");
  // The 13 listed calls and at least one more must be there, or the range and the index below
  // would run past the end. If the first call was not found, the difference is 0 and the test
  // stops here.
  ASSERT_GE(calls.end() - first, static_cast<std::ptrdiff_t>(expected.size() + 1));
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(expected.size())), expected);
  EXPECT_EQ(first[static_cast<std::ptrdiff_t>(expected.size())].rfind("DirectDraw.CreateSurfaceFromFile", 0), 0u);
}

TEST_P(InitDXShips, LoadsTurnsTilesAndKeysEveryPicture) {
  const int32_t ships = GetParam();
  WritePictures(ships);
  Launch(ships);
  Game& g = TheGame();

  // Turned pictures: rows 1..ShipCount, each heading the reference turn of
  // its sprite into a key-coloured square; nothing above the count.
  struct Kind {
    const char* Name;
    OneBased<SpriteRow, kMaxShips>& Rows;
    OneBased<std::unique_ptr<Surface>, kMaxShips>& Sprites;
    int32_t OffsetX, OffsetY;
  } kinds[] = {{"ship", g.ShipSurf, g.ShipSprite, 6, 6},
               {"laser", g.LaserSurf, g.LaserSprite, 13, 4},
               {"rocket", g.RocketSurf, g.RocketSprite, 13, 5}};
  for (Kind& k : kinds) {
    for (int32_t i = 1; i <= kMaxShips; ++i) {
      SCOPED_TRACE(std::string(k.Name) + " " + std::to_string(i));
      if (i > ships) {
        EXPECT_EQ(k.Sprites[i], nullptr);
        for (int32_t a = 0; a < 360; ++a) ASSERT_EQ(k.Rows[i][static_cast<size_t>(a)], nullptr);
        continue;
      }
      ASSERT_NE(k.Sprites[i], nullptr);
      EXPECT_FALSE(k.Sprites[i]->HasSourceColorKey());
      for (int32_t a = 0; a < 360; ++a) {
        const Surface* turned = k.Rows[i][static_cast<size_t>(a)].get();
        ASSERT_NE(turned, nullptr);
        // Filled before the turn, so a pixel the turn leaves unwritten holds the key colour. There
        // must be some: a ship has 32 * 32 = 1024 pixels, the square 45 * 45 = 2025.
        Surface expected(45, 45);
        expected.BltColorFill(Rect{}, kMagenta);
        RotateSurfaceReference(*k.Sprites[i], expected, a, k.OffsetX, k.OffsetY, kCopyEveryPixel);
        ASSERT_EQ(PixelsOf(*turned), PixelsOf(expected)) << "heading " << a;
        ASSERT_TRUE(turned->HasSourceColorKey()) << "heading " << a;
        ASSERT_EQ(turned->SourceColorKey().Low, kMagenta);
        ASSERT_EQ(turned->SourceColorKey().High, kMagenta);
      }
    }
  }

  // Sizes, and the key on exactly the surfaces drawn with one.
  struct Plain {
    const char* Name;
    const Surface* S;
    int32_t W, H;
    bool Keyed;
  };
  std::vector<Plain> plain = {{"LoadingSurf", g.LoadingSurf.get(), 500, 100, false},
                              {"ShipLiveAll", g.ShipLiveAll.get(), 400, 15, true},
                              {"ExpSurf", g.ExpSurf.get(), 2400, 120, true},
                              {"SparkSurf", g.SparkSurf.get(), 3, 3, false},
                              {"TileSurf", g.TileSurf.get(), 128, 128, false},
                              {"BackgroundSurf", g.BackgroundSurf.get(), 1024, 768, false},
                              {"Primary", g.Primary.get(), 1024, 768, false},
                              {"BackBuffer", g.BackBuffer, 1024, 768, false}};
  for (int32_t i = 1; i <= ships; ++i) plain.push_back({"ShipLive", g.ShipLive[i].get(), 400, 15, false});
  for (const Plain& p : plain) {
    SCOPED_TRACE(p.Name);
    ASSERT_NE(p.S, nullptr);
    EXPECT_EQ(p.S->Width(), p.W);
    EXPECT_EQ(p.S->Height(), p.H);
    EXPECT_EQ(p.S->HasSourceColorKey(), p.Keyed);
  }
  for (int32_t i = ships + 1; i <= kMaxShips; ++i) EXPECT_EQ(g.ShipLive[i], nullptr);
  EXPECT_EQ(g.ColorKey.Low, kMagenta);
  EXPECT_EQ(g.ColorKey.High, kMagenta);

  // 48 whole tiles from the top-left corner on, none cut.
  for (int32_t y = 0; y < 768; ++y) {
    for (int32_t x = 0; x < 1024; ++x) {
      // Pixel (300, 130) has to equal tile pixel (44, 2). 1024 / 128 = 8 and 768 / 128 = 6 come
      // out whole, which is why no tile is cut.
      ASSERT_EQ(g.BackgroundSurf->Pixel(x, y), g.TileSurf->Pixel(x % 128, y % 128)) << x << "," << y;
    }
  }
  // Nothing is drawn into the back buffer, and nothing is flipped.
  EXPECT_EQ(PixelsOf(*g.BackBuffer), std::vector<uint32_t>(1024 * 768, 0u));
  EXPECT_EQ(Platform().Flips, 0);
}

INSTANTIATE_TEST_SUITE_P(InitDX, InitDXShips, ::testing::Values(2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Ships"; });

TEST_F(InitDXTest, InAWindowTheDesktopKeepsItsDisplayMode) {
  WritePictures(2);
  TheGame().Windowed = true;
  Launch(2);
  const auto& calls = Platform().Calls;
  const auto made = std::find(calls.begin(), calls.end(), "DirectDrawCreate ");
  ASSERT_LT(made + 2, calls.end());
  // The last number is 17 on the full screen and 8 in a window. DirectInputCreate then follows at
  // once, where the full screen has SetDisplayMode in between.
  EXPECT_EQ(made[1], "DirectDraw.SetCooperativeLevel 1 8");
  EXPECT_EQ(made[2], "DirectInputCreate");
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.starts_with("DirectDraw.SetDisplayMode"); }),
            0);
}

TEST_F(InitDXTest, TheLoadingPictureShowsOnBlackBeforeAnyTurn) {
  WritePictures(2);
  std::vector<uint32_t> shown;
  bool turnedYet = false;
  // Each presentation overwrites shown, so the last one of the launch is compared below, while
  // turnedYet stays true once set. The hook captures locals by reference, so nothing may be
  // presented after the test body has returned.
  Platform().OnPresent = [&](const Surface& primary, bool) {
    shown = PixelsOf(primary);
    turnedYet = turnedYet || TheGame().ShipSurf[1][0] != nullptr;
  };
  Launch(2);
  ASSERT_FALSE(shown.empty());
  EXPECT_FALSE(turnedYet);
  const Surface& loading = *TheGame().LoadingSurf;
  for (int32_t y = 0; y < 768; ++y) {
    for (int32_t x = 0; x < 1024; ++x) {
      // 500 by 100 centred on 1024 by 768: (1024 - 500) / 2 = 262 and (768 - 100) / 2 = 334. The
      // right and lower bounds are exclusive.
      const bool inside = x >= 262 && x < 762 && y >= 334 && y < 434;
      const uint32_t expected = inside ? loading.Pixel(x - 262, y - 334) : 0u;
      ASSERT_EQ(shown[static_cast<size_t>(y) * 1024 + x], expected) << x << "," << y;
    }
  }
  // Unkeyed: the picture's key-coloured pixels are shown too.
  EXPECT_EQ(shown[334 * 1024 + 262], kMagenta);
}

// --- Missing and damaged pictures ----------------------------------------------

struct BrokenFile {
  const char* Name;
  const char* Path;
  bool Missing;  // otherwise its header is damaged
  bool TurnedBeforeFailing;
};

// The last column places the turning between two files: if loading stops at ShipLiveAll.bmp or
// earlier, the last turn is missing; if it stops at Exp.bmp or later, it is there. Moving the
// turning within InitDX means changing these flags.
const BrokenFile kBrokenFiles[] = {
    {"MissingLoading", "Loading.bmp", true, false},
    {"DamagedShip2", "Ships/Ship2.bmp", false, false},
    {"MissingRocket1", "Weapons/Rocket1.bmp", true, false},
    {"DamagedShipLiveAll", "Ships/ShipLiveAll.bmp", false, false},
    {"MissingExp", "Exp.bmp", true, true},
    {"DamagedSpark", "Spark.bmp", false, true},
    {"MissingBackground", "Background.bmp", true, true},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name where it would
// otherwise dump the struct's bytes.
void PrintTo(const BrokenFile& b, std::ostream* os) { *os << b.Name; }

class InitDXBroken : public InitDXTest, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(InitDXBroken, StopsWithAnErrorNamingTheFile) {
  const BrokenFile& b = GetParam();
  WritePictures(2);
  if (b.Missing) {
    std::filesystem::remove(Data(b.Path));
  } else {
    // Five bytes end inside the 14-byte file header of a bitmap.
    WriteFile(Data(b.Path), {'B', 'M', 1, 2, 3});
  }
  Game& g = TheGame();
  try {
    Launch(2);
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find(Data(b.Path).string()), std::string::npos) << e.what();
  }
  // The display mode was already changed, and nothing was read after the broken file.
  const auto& calls = Platform().Calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "DirectDraw.SetDisplayMode 1024 768 32 75 0"), calls.end());
  // The broken file's path stands right after the prefix in the last recorded load, so the failing
  // load was itself logged and no other came after it.
  EXPECT_EQ(PictureReads().back().find(Data(b.Path).string()), std::string("DirectDraw.CreateSurfaceFromFile ").size());
  // The last heading of the last rocket row for 2 ships is taken as the sign that the turning is
  // done.
  const Surface* lastTurn = g.RocketSurf[2][359].get();
  ASSERT_EQ(lastTurn != nullptr, b.TurnedBeforeFailing);
  if (b.TurnedBeforeFailing) {
    Surface expected(45, 45);
    expected.BltColorFill(Rect{}, kMagenta);
    RotateSurfaceReference(*g.RocketSprite[2], expected, 359, 13, 5, kCopyEveryPixel);
    EXPECT_EQ(PixelsOf(*lastTurn), PixelsOf(expected));
  }
}

INSTANTIATE_TEST_SUITE_P(InitDX, InitDXBroken, ::testing::ValuesIn(kBrokenFiles),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace skirmora
