/*
 * Holds the surface's copies, fills, flips and locked pixels to a plain per-pixel rule. A typical
 * test fills its surfaces with known values, works out the expected picture with ModelCopy, makes
 * the call and compares the whole destination, so stray writes show as well as missing ones. The
 * expected picture has to be taken before the call, since the model starts from the destination as
 * it then is. Tables of edge cases drive the parameterised tests, and the random tests use fixed
 * seeds, so a failing round comes back on the next run. The last tests cover page restoring and
 * surfaces cut from a slab.
 */
#include "platform/surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <vector>

#include "platform/errors.h"

namespace skirmora {
namespace {

// The backdrop for destinations. It differs from the source pixels used with it, so an untouched
// pixel can be told from a copied one.
constexpr uint32_t kFill = 0xAAAAAA;
constexpr uint32_t kMagenta = 0xFF00FF;

// A snapshot by value, row after row without gaps; later changes to the surface don't reach it.
std::vector<uint32_t> PixelsOf(const Surface& s) {
  return std::vector<uint32_t>(s.Pixels(), s.Pixels() + static_cast<size_t>(s.Width()) * s.Height());
}

// Gives neighbouring pixels different values, so a copy shifted by one column or row can't pass. A
// 4 by 3 surface filled from 0x100 holds 0x100 to 0x10B.
void FillWith(Surface& s, uint32_t first) {
  uint32_t* p = s.Pixels();
  for (int32_t k = 0; k < s.Width() * s.Height(); ++k) p[k] = first + static_cast<uint32_t>(k);
}

// What a copy of `source`'s rectangle to (x, y) must leave in `dest`: the
// per-pixel rule, with keyed pixels (inside low..high) left alone.
std::vector<uint32_t> ModelCopy(const Surface& dest, int32_t x, int32_t y, const Surface& source, const Rect& r,
                                bool keyed) {
  std::vector<uint32_t> out = PixelsOf(dest);
  const ColorKeyRange key = source.SourceColorKey();
  // No bounds are checked here and an all-zero rectangle copies nothing, so callers pass explicit
  // rectangles that fit, and use the model only for copies that should be drawn.
  for (int32_t row = r.Top; row < r.Bottom; ++row) {
    for (int32_t col = r.Left; col < r.Right; ++col) {
      const uint32_t p = source.Pixel(col, row);
      // Both ends of the key range are transparent, and a skipped pixel keeps what the destination
      // had.
      if (keyed && p >= key.Low && p <= key.High) continue;
      // With x 2, y 1 and a rectangle from (0, 0), source pixel (1, 2) lands in row 3, column 3 of
      // an 8 wide surface: index 3 * 8 + 3 = 27.
      out[static_cast<size_t>(y + row - r.Top) * dest.Width() + x + col - r.Left] = p;
    }
  }
  return out;
}

// --- BltFast: only copies lying wholly inside both surfaces are drawn ------

struct BltFastCase {
  // Becomes part of the test's name, so it must be unique in its table and hold only letters and
  // digits.
  const char* Name;
  int32_t X;
  int32_t Y;
  Rect Source;
  // When false, the call must return DDERR_INVALIDRECT and leave the destination as it was;
  // nothing is clipped to fit.
  bool Drawn;
};

// The source is 4 by 3 and the destination 8 by 6, so (4, 3) is the last position that fits: 4 + 4
// = 8 and 3 + 3 = 6. In FarOutside, adding the width to INT32_MAX - 2 would overflow 32 bits, so a
// bounds test that wraps round would wrongly accept it.
const BltFastCase kBltFastCases[] = {
    {"Inside", 2, 1, {0, 0, 4, 3}, true},
    {"PartOfSource", 0, 0, {1, 1, 3, 3}, true},
    {"ExactFitBottomRight", 4, 3, {0, 0, 4, 3}, true},
    {"AllZeroRectIsWholeSource", 1, 1, {0, 0, 0, 0}, true},
    {"OnePastRight", 5, 0, {0, 0, 4, 3}, false},
    {"OnePastBottom", 0, 4, {0, 0, 4, 3}, false},
    {"LeftOfSurface", -1, 0, {0, 0, 4, 3}, false},
    {"AboveSurface", 0, -1, {0, 0, 4, 3}, false},
    {"FarOutside", INT32_MAX - 2, INT32_MAX - 2, {0, 0, 4, 3}, false},
    {"SourceRectBeyondSource", 0, 0, {0, 0, 5, 3}, false},
    {"SourceRectNegative", 0, 0, {-1, 0, 2, 2}, false},
    {"EmptySourceRect", 0, 0, {1, 1, 1, 3}, false},
    {"InvertedSourceRect", 0, 0, {3, 0, 1, 2}, false},
};

class BltFastEdges : public ::testing::TestWithParam<std::tuple<BltFastCase, int32_t>> {};

TEST_P(BltFastEdges, DrawsWhollyInsideCopiesOnly) {
  const auto& [c, flags] = GetParam();
  Surface source(4, 3);
  FillWith(source, 0x100);
  // The key is set for the plain runs too, where it must have no effect. It covers the second and
  // third pixels of the top row.
  source.SetColorKey(DDCKEY_SRCBLT, ColorKeyRange{0x101, 0x102});
  Surface dest(8, 6);
  dest.BltColorFill(Rect{}, kFill);
  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) != 0;
  // The model takes rectangles literally, so the all-zero shorthand is spelled out for it, while
  // BltFast below gets the shorthand itself.
  const Rect whole = c.Source.IsAllZero() ? Rect{0, 0, 4, 3} : c.Source;
  const std::vector<uint32_t> expected = c.Drawn ? ModelCopy(dest, c.X, c.Y, source, whole, keyed) : PixelsOf(dest);

  const int32_t result = dest.BltFast(c.X, c.Y, source, c.Source, flags);

  EXPECT_EQ(result, c.Drawn ? DD_OK : DDERR_INVALIDRECT);
  EXPECT_EQ(PixelsOf(dest), expected);
}

// Runs the 13 cases with and without the key flag, 26 tests in all.
INSTANTIATE_TEST_SUITE_P(Surface, BltFastEdges,
                         ::testing::Combine(::testing::ValuesIn(kBltFastCases),
                                            ::testing::Values(DDBLTFAST_WAIT, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY)),
                         [](const auto& info) {
                           // The suffix keeps the two runs of a case apart, as test names must not
                           // repeat.
                           return std::string(std::get<0>(info.param).Name) +
                                  ((std::get<1>(info.param) & DDBLTFAST_SRCCOLORKEY) ? "_Keyed" : "_Plain");
                         });

// --- Blt and BltColorFill ---------------------------------------------------

struct BltCase {
  const char* Name;
  // Edges, not a size: Right and Bottom are one past the last pixel.
  Rect Dest;
  Rect Source;
  bool Drawn;
};

// The cases that are drawn have a destination as large as their source, 4 by 3, because ModelCopy
// can't stretch.
const BltCase kBltCases[] = {
    {"OneToOneInside", {2, 1, 6, 4}, {0, 0, 4, 3}, true},
    {"AllZeroSourceIsWholeSource", {4, 3, 8, 6}, {0, 0, 0, 0}, true},
    {"DestPartlyOutside", {6, 0, 10, 3}, {0, 0, 4, 3}, false},
    {"DestNegative", {-1, 0, 3, 3}, {0, 0, 4, 3}, false},
    {"SourceOutside", {0, 0, 4, 3}, {1, 0, 5, 3}, false},
    {"EmptyDest", {2, 2, 2, 5}, {0, 0, 4, 3}, false},
    {"EmptySource", {0, 0, 4, 3}, {0, 2, 4, 2}, false},
};

class BltEdges : public ::testing::TestWithParam<BltCase> {};

TEST_P(BltEdges, DrawsWhollyInsideCopiesOnly) {
  const BltCase& c = GetParam();
  Surface source(4, 3);
  FillWith(source, 0x100);
  Surface dest(8, 6);
  dest.BltColorFill(Rect{}, kFill);
  const Rect whole = c.Source.IsAllZero() ? Rect{0, 0, 4, 3} : c.Source;
  const std::vector<uint32_t> expected =
      c.Drawn ? ModelCopy(dest, c.Dest.Left, c.Dest.Top, source, whole, false) : PixelsOf(dest);

  EXPECT_EQ(dest.Blt(c.Dest, source, c.Source, DDBLT_WAIT), c.Drawn ? DD_OK : DDERR_INVALIDRECT);
  EXPECT_EQ(PixelsOf(dest), expected);
}

INSTANTIATE_TEST_SUITE_P(Surface, BltEdges, ::testing::ValuesIn(kBltCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Blt, StretchesToTheDestinationRectangleByNearestPixel) {
  Surface source(2, 1);
  source.SetLockedPixel(0, 0, 0x11);
  source.SetLockedPixel(1, 0, 0x22);
  Surface dest(4, 2);
  ASSERT_EQ(dest.Blt(Rect{}, source, Rect{}, DDBLT_WAIT), DD_OK);
  // Destination column c reads source column c * 2 / 4, so columns 0 and 1 take 0x11 and columns 2
  // and 3 take 0x22. Both rows come from the single source row, and no values are blended.
  EXPECT_EQ(PixelsOf(dest), (std::vector<uint32_t>{0x11, 0x11, 0x22, 0x22, 0x11, 0x11, 0x22, 0x22}));
}

struct FillCase {
  const char* Name;
  Rect Dest;
  bool Drawn;
};

// The surface is 8 by 6, so a right edge of 8 still fits and 9 is refused.
const FillCase kFillCases[] = {
    {"Inside", {1, 1, 3, 2}, true},         {"AllZeroIsWholeSurface", {0, 0, 0, 0}, true},
    {"WholeSurface", {0, 0, 8, 6}, true},   {"StartsLeftOfSurface", {-1, 0, 2, 2}, false},
    {"EndsPastRight", {0, 0, 9, 1}, false}, {"Empty", {2, 2, 2, 4}, false},
};

class FillEdges : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillEdges, FillsWhollyInsideRectanglesOnly) {
  const FillCase& c = GetParam();
  Surface dest(8, 6);
  dest.BltColorFill(Rect{}, kFill);
  // Starts from the filled backdrop; for a refused rectangle this stays the expected picture.
  std::vector<uint32_t> expected = PixelsOf(dest);
  if (c.Drawn) {
    const Rect r = c.Dest.IsAllZero() ? Rect{0, 0, 8, 6} : c.Dest;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
      // The 8 is the width of dest and must change along with it.
      for (int32_t x = r.Left; x < r.Right; ++x) expected[static_cast<size_t>(y) * 8 + x] = 0x123456;
    }
  }
  EXPECT_EQ(dest.BltColorFill(c.Dest, 0x123456), c.Drawn ? DD_OK : DDERR_INVALIDRECT);
  EXPECT_EQ(PixelsOf(dest), expected);
}

INSTANTIATE_TEST_SUITE_P(Surface, FillEdges, ::testing::ValuesIn(kFillCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Colour keys --------------------------------------------------------------

TEST(ColorKey, SkipsExactlyTheValuesFromLowToHighWhenAskedFor) {
  // Values on and just beside the key range 0x100000 to 0x1000FF: the first is one below Low, the
  // fifth one above High. The last two lie far outside it.
  const uint32_t row[] = {0x0FFFFF, 0x100000, 0x100001, 0x1000FF, 0x100100, 0, kMagenta};
  constexpr int32_t n = static_cast<int32_t>(std::size(row));
  struct Case {
    const char* Name;
    bool KeySet;
    int32_t Flags;
    // One entry for each pixel of the row above, so its length must stay n.
    std::vector<bool> Copied;
  } cases[] = {
      {"keyed copy", true, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY, {true, false, false, false, true, true, true}},
      {"plain copy of a keyed surface", true, DDBLTFAST_WAIT, std::vector<bool>(n, true)},
      {"keyed copy of a surface without key", false, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY,
       std::vector<bool>(n, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Surface source(n, 1);
    for (int32_t x = 0; x < n; ++x) source.SetLockedPixel(x, 0, row[x]);
    if (c.KeySet) source.SetColorKey(DDCKEY_SRCBLT, ColorKeyRange{0x100000, 0x1000FF});
    EXPECT_EQ(source.HasSourceColorKey(), c.KeySet);
    Surface dest(n, 1);
    dest.BltColorFill(Rect{}, kFill);
    ASSERT_EQ(dest.BltFast(0, 0, source, Rect{}, c.Flags), DD_OK);
    // A skipped pixel must still show the backdrop, not zero or the key colour.
    for (int32_t x = 0; x < n; ++x) EXPECT_EQ(dest.Pixel(x, 0), c.Copied[x] ? row[x] : kFill) << "x " << x;
  }
}

TEST(ColorKey, OnlyTheSourceKeyFlagSetsAKey) {
  Surface s(2, 2);
  // Without the flag the range is ignored and the surface stays without a key.
  s.SetColorKey(0, ColorKeyRange{kMagenta, kMagenta});
  EXPECT_FALSE(s.HasSourceColorKey());
  s.SetColorKey(DDCKEY_SRCBLT, ColorKeyRange{kMagenta, kMagenta});
  EXPECT_TRUE(s.HasSourceColorKey());
  EXPECT_EQ(s.SourceColorKey().Low, kMagenta);
  EXPECT_EQ(s.SourceColorKey().High, kMagenta);
}

// A keyed copy must see the picture as it is now, however it was changed
// after the key was set.
TEST(ColorKey, KeyedCopiesFollowChangesMadeAfterTheKeyWasSet) {
  struct Change {
    const char* Name;
    // A plain function pointer is enough, since the changes capture nothing and work on the sprite
    // they are given.
    void (*Apply)(Surface&);
  } changes[] = {
      {"SetLockedPixel",
       [](Surface& s) {
         SurfaceDesc d;
         s.Lock(Rect{}, d, 0, 0);
         s.SetLockedPixel(0, 0, 0x010203);  // was transparent
         s.SetLockedPixel(3, 1, kMagenta);  // was opaque
         s.Unlock(Rect{});
       }},
      {"BltColorFill",
       [](Surface& s) {
         // Turns a 3 by 2 block transparent, so pixels that were copied before must now be
         // skipped.
         s.BltColorFill(Rect{1, 0, 4, 2}, kMagenta);
       }},
      {"Blt into it",
       [](Surface& s) {
         Surface other(2, 2);
         other.BltColorFill(Rect{}, 0x445566);
         s.Blt(Rect{0, 0, 2, 2}, other, Rect{}, DDBLT_WAIT);
       }},
      {"BltFast into it",
       [](Surface& s) {
         Surface other(3, 1);
         other.BltColorFill(Rect{}, 0x778899);
         // Fits exactly: three pixels from column 2 end at the sprite's right edge, 5, in its last
         // row.
         s.BltFast(2, 2, other, Rect{}, DDBLTFAST_WAIT);
       }},
      {"write through Pixels()", [](Surface& s) { s.Pixels()[6] = 0x00ABCD; }},  // was transparent
      {"new key range",
       [](Surface& s) {
         // Swaps the roles: pixels 1 and 2, holding 0x100 and 0x200, become transparent and the
         // magenta ones opaque.
         s.SetColorKey(DDCKEY_SRCBLT, ColorKeyRange{0x000100, 0x000200});
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.Name);
    Surface sprite(5, 3);
    // Every third pixel, from 0 on, is transparent, and the others have values of their own. Pixel
    // 6 is one of the transparent ones.
    for (int32_t k = 0; k < 15; ++k) sprite.Pixels()[k] = (k % 3 == 0) ? kMagenta : 0x000100u * k;
    sprite.SetColorKey(DDCKEY_SRCBLT, ColorKeyRange{kMagenta, kMagenta});
    Surface warm(5, 3);
    // A keyed copy before the change, so that anything the surface remembers from it is out of
    // date when the checked copy is made.
    warm.BltFast(0, 0, sprite, Rect{}, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
    c.Apply(sprite);
    Surface dest(7, 5);
    dest.BltColorFill(Rect{}, kFill);
    const Rect part{1, 0, 5, 3};
    // Taken after the change, since the model reads the sprite's pixels and key as they are now.
    const std::vector<uint32_t> expected = ModelCopy(dest, 2, 1, sprite, part, true);
    ASSERT_EQ(dest.BltFast(2, 1, sprite, part, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY), DD_OK);
    EXPECT_EQ(PixelsOf(dest), expected);
  }
}

// Keyed copies of random pictures through random rectangles, as the explosion
// strip is drawn one cell at a time, against the per-pixel rule.
TEST(ColorKey, KeyedCopyOfAnyRectangleMatchesThePixelRule) {
  std::mt19937 rng(7);
  // Sixteen values wide, so key.Low + rng() % 16 below reaches both ends of the range.
  const ColorKeyRange key{0xFF00F0, 0xFF00FF};
  for (int round = 0; round < 300; ++round) {
    const int32_t w = 1 + static_cast<int32_t>(rng() % 70);
    const int32_t h = 1 + static_cast<int32_t>(rng() % 12);
    Surface source(w, h);
    uint32_t* p = source.Pixels();
    // From 0, with hardly a transparent pixel, to 3, with about three in four, so that both long
    // runs and scattered pixels occur.
    const uint32_t density = rng() % 4;
    for (int32_t k = 0; k < w * h; ++k) p[k] = (rng() % 4 < density) ? key.Low + rng() % 16 : rng() & 0xFFFFFF;
    source.SetColorKey(DDCKEY_SRCBLT, key);
    const int32_t l = static_cast<int32_t>(rng() % w);
    const int32_t t = static_cast<int32_t>(rng() % h);
    // Never empty and never past the source. With w 70 and l 69, rng() % 1 is 0 and the right edge
    // is 70.
    const Rect r{l, t, l + 1 + static_cast<int32_t>(rng() % (w - l)), t + 1 + static_cast<int32_t>(rng() % (h - t))};
    Surface dest(80, 14);
    // These values lie above 0xFFFFFF, which no source pixel does, so an untouched pixel can't
    // pass for a copied one.
    FillWith(dest, 0x1000000);
    // Reaches both borders: for a rectangle 70 wide, x runs from 0 to 10, and 10 + 70 = 80 just
    // fits.
    const int32_t x = static_cast<int32_t>(rng() % (81 - r.Width()));
    const int32_t y = static_cast<int32_t>(rng() % (15 - r.Height()));
    const std::vector<uint32_t> expected = ModelCopy(dest, x, y, source, r, true);
    // Fetching ahead is a hint only: the copy is the same with it.
    if (round % 2 == 1) dest.FetchAhead(source);
    ASSERT_EQ(dest.BltFast(x, y, source, r, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY), DD_OK);
    ASSERT_EQ(PixelsOf(dest), expected) << "round " << round;
  }
}

// --- Pixels, flipping, attached surfaces -----------------------------------

TEST(LockedPixels, OffTheSurfaceWritesNothingAndReadsZero) {
  // Column 5 of row 0 would be index 5 in a 5 wide picture, which is pixel (0, 1), so each
  // coordinate needs its own test. The INT32 limits would overflow in an index worked out before
  // that test.
  const std::pair<int32_t, int32_t> outside[] = {{-1, 0}, {0, -1},        {5, 0},         {0, 4},
                                                 {5, 4},  {INT32_MIN, 0}, {0, INT32_MAX}, {1005, 1004}};
  Surface s(5, 4);
  FillWith(s, 0x10);
  const std::vector<uint32_t> before = PixelsOf(s);
  SurfaceDesc desc;
  s.Lock(Rect{}, desc, 0, 0);
  EXPECT_EQ(desc.Width, 5);
  EXPECT_EQ(desc.Height, 4);
  for (const auto& [x, y] : outside) {
    s.SetLockedPixel(x, y, 0xDEAD);
    EXPECT_EQ(s.GetLockedPixel(x, y), 0u) << x << "," << y;
  }
  // Catches a write that landed on another pixel of the surface.
  EXPECT_EQ(PixelsOf(s), before);
  s.SetLockedPixel(4, 3, 0xBEEF);
  EXPECT_EQ(s.GetLockedPixel(4, 3), 0xBEEFu);
  s.Unlock(Rect{});
}

// Notes what each Present call would show; one corner pixel is enough because the test fills whole
// surfaces with one colour.
class RecordingPresenter final : public Presenter {
 public:
  void Present(const Surface& primary, bool flipped) override {
    shown.push_back(primary.Pixel(0, 0));
    flips.push_back(flipped);
  }
  std::vector<uint32_t> shown;
  std::vector<bool> flips;
};

TEST(Flip, SwapsTheVisibleAndTheBackPicture) {
  // Declared before the surface, which is given only its address, so that it is destroyed after
  // it.
  RecordingPresenter presenter;
  Surface primary(4, 2);
  primary.AttachBackBuffer(std::make_unique<Surface>(4, 2));
  primary.SetPresenter(&presenter);
  // A plain pointer to a surface that primary owns; it must not be deleted here.
  Surface* back = primary.GetAttachedSurface(DDSCAPS_BACKBUFFER);
  primary.BltColorFill(Rect{}, 0x1);
  back->BltColorFill(Rect{}, 0x2);

  primary.Flip(nullptr, 0);
  EXPECT_EQ(PixelsOf(primary), std::vector<uint32_t>(8, 0x2));
  EXPECT_EQ(PixelsOf(*back), std::vector<uint32_t>(8, 0x1));
  // A flip exchanges the pictures, not the objects, so a pointer to the back buffer stays good
  // across flips.
  EXPECT_EQ(primary.GetAttachedSurface(DDSCAPS_BACKBUFFER), back);
  primary.Flip(nullptr, 0);
  EXPECT_EQ(PixelsOf(primary), std::vector<uint32_t>(8, 0x1));
  // The fill on the visible surface shows at once, the back buffer's only when flipped.
  EXPECT_EQ(presenter.shown, (std::vector<uint32_t>{0x1, 0x2, 0x1}));
  // The first entry comes from the fill, the other two from the flips. The back buffer's own fill
  // adds none.
  EXPECT_EQ(presenter.flips, (std::vector<bool>{false, true, true}));
}

TEST(Flip, FlippedBackBufferKeepsItsKeyedCopiesRight) {
  Surface primary(3, 1);
  primary.AttachBackBuffer(std::make_unique<Surface>(3, 1));
  Surface* back = primary.GetAttachedSurface(DDSCAPS_BACKBUFFER);
  back->BltColorFill(Rect{}, kMagenta);
  back->SetColorKey(DDCKEY_SRCBLT, ColorKeyRange{kMagenta, kMagenta});
  primary.BltColorFill(Rect{}, 0x5);
  primary.Flip(nullptr, 0);  // the back buffer now holds 0x5 everywhere
  Surface dest(3, 1);
  // A copy still going by the magenta picture from before the flip would skip every pixel and
  // leave dest without 0x5.
  dest.BltFast(0, 0, *back, Rect{}, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
  EXPECT_EQ(PixelsOf(dest), std::vector<uint32_t>(3, 0x5));
}

// The frame restores the back buffer from the background after every flip,
// and after the first time only what was written since is copied back. Whatever
// was drawn in between, by any operation, on either page, and whatever became
// of the background, the restored page is the background.
TEST(Restore, ARestoredPageIsItsPictureWhateverWasDrawnSince) {
  std::mt19937 rng(13);
  constexpr int32_t kW = 100;  // not whole tiles either way
  constexpr int32_t kH = 70;
  Surface background(kW, kH);
  FillWith(background, 0x10000);
  Surface sprite(9, 7);
  FillWith(sprite, 0x200000);
  // A hole in the middle of the sprite, so keyed drawing leaves one pixel of the page alone.
  sprite.SetLockedPixel(4, 3, kMagenta);
  sprite.SetColorKey(DDCKEY_SRCBLT, ColorKeyRange{kMagenta, kMagenta});
  Surface primary(kW, kH);
  primary.AttachBackBuffer(std::make_unique<Surface>(kW, kH));
  Surface* back = primary.GetAttachedSurface(DDSCAPS_BACKBUFFER);
  // From -10 to n + 9, so some operations fall off the surface at either side and are refused.
  const auto anywhere = [&](int32_t n) { return static_cast<int32_t>(rng() % (n + 20)) - 10; };
  for (int frame = 0; frame < 400; ++frame) {
    // Up to five operations; none at all is a case too, a page restored with nothing drawn.
    for (int op = static_cast<int>(rng() % 6); op > 0; --op) {
      // One in four goes to the visible page, which the flip below turns into the back buffer, so
      // writes to both pages have to be accounted for.
      Surface& page = rng() % 4 == 0 ? primary : *back;
      const int32_t x = anywhere(kW);
      const int32_t y = anywhere(kH);
      const uint32_t color = rng() & 0xFFFFFF;
      switch (rng() % 6) {
        case 0: page.BltFast(x, y, sprite, Rect{}, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY); break;
        case 1: page.BltFast(x, y, sprite, Rect{1, 1, 5, 6}, DDBLTFAST_WAIT); break;
        case 2: page.BltColorFill(Rect{x, y, x + 13, y + 5}, color); break;
        case 3: page.SetLockedPixel(x, y, color); break;
        case 4:
          // Held at 0 on the left and top but free to run past the right and bottom, where the
          // call is refused. The 9 by 7 sprite is stretched to 3 by 11.
          page.Blt(Rect{std::max(x, 0), std::max(y, 0), std::max(x, 0) + 3, std::max(y, 0) + 11}, sprite, Rect{},
                   DDBLTFAST_WAIT);
          break;
        default:
          // Writes through a raw pointer have no bounds check of their own.
          if (x >= 0 && y >= 0 && x < kW && y < kH) {
            if (rng() % 2 == 0) {
              page.Pixels()[static_cast<size_t>(y) * kW + x] = color;
            } else {
              // The pointer is indexed from the corner of the whole surface, not of the rectangle,
              // which here covers just the pixel written.
              page.PixelsWithin(Rect{x, y, x + 1, y + 1})[static_cast<size_t>(y) * kW + x] = color;
            }
          }
          break;
      }
    }
    // The right edge runs from -9 to 110. Zero, negative and over-wide ones are refused, so the
    // background doesn't change every time.
    if (rng() % 25 == 0) background.BltColorFill(Rect{0, 0, 1 + anywhere(kW), 3}, rng() & 0xFFFFFF);
    if (rng() % 25 == 0) background.Pixels()[rng() % (kW * kH)] = rng() & 0xFFFFFF;
    primary.Flip(nullptr, 0);
    // After the flip, back holds what was the visible page. What was drawn on the other page is
    // checked when a later flip brings it back.
    back->BltFast(0, 0, background, Rect{}, DDBLTFAST_WAIT);
    ASSERT_EQ(PixelsOf(*back), PixelsOf(background)) << "frame " << frame;
  }
}

// --- Surfaces from a slab -------------------------------------------------

TEST(SurfaceSlab, GivesZeroDisjointSurfacesThatOutliveIt) {
  // Declared outside the block, so the surfaces are still in use after the slab has been
  // destroyed.
  std::vector<std::unique_ptr<Surface>> taken;
  {
    SurfaceSlab slab(45, 45, 5);
    for (int n = 0; n < 5; ++n) taken.push_back(slab.Take());
    // The slab was made for five, and a sixth request throws.
    EXPECT_THROW(slab.Take(), PlatformError);
  }
  for (size_t n = 0; n < taken.size(); ++n) {
    ASSERT_EQ(taken[n]->Width(), 45);
    ASSERT_EQ(taken[n]->Height(), 45);
    EXPECT_EQ(PixelsOf(*taken[n]), std::vector<uint32_t>(45 * 45, 0u)) << n;
    // Each surface gets a colour of its own while later ones have yet to be checked for zero, so a
    // shared pixel shows up there or in the second loop.
    taken[n]->BltColorFill(Rect{}, 0x100u + static_cast<uint32_t>(n));
  }
  for (size_t n = 0; n < taken.size(); ++n) {
    EXPECT_EQ(PixelsOf(*taken[n]), std::vector<uint32_t>(45 * 45, 0x100u + static_cast<uint32_t>(n))) << n;
  }
}

// Every keyed picture of a slab surface, the first and the rebuilt ones, long
// after the slab's room for them is used up, copies by the pixel rule.
TEST(SurfaceSlab, KeyedCopiesFollowThePixelRuleThroughEveryRebuild) {
  std::mt19937 rng(11);
  const ColorKeyRange key{kMagenta, kMagenta};
  constexpr int32_t kW = 9;
  constexpr int32_t kH = 6;
  std::vector<std::unique_ptr<Surface>> sprites;
  {
    SurfaceSlab slab(kW, kH, 3);
    // All the room is taken up front; the twelve rounds then run with the slab already gone.
    for (int n = 0; n < 3; ++n) sprites.push_back(slab.Take());
  }
  for (int round = 0; round < 12; ++round) {
    for (auto& sprite : sprites) {
      uint32_t* p = sprite->Pixels();
      // Alternating pixels, the most a keyed picture can take, every other round.
      for (int32_t k = 0; k < kW * kH; ++k) {
        // In even rounds every odd k is transparent. The width of 9 is odd, so the pattern shifts
        // by one on each row and gives a checkerboard. In odd rounds about one pixel in three is
        // transparent.
        p[k] = (round % 2 == 0 ? k % 2 == 1 : rng() % 3 == 0) ? kMagenta : rng() & 0xFFFFFF;
      }
      // Set once only: later rounds change pixels through Pixels(), and keyed copies must follow
      // without a new key.
      if (round == 0) sprite->SetColorKey(DDCKEY_SRCBLT, key);
      // Two larger each way, which leaves a one-pixel border round a whole copy at (1, 1) where
      // stray writes would show.
      Surface dest(kW + 2, kH + 2);
      FillWith(dest, 0x1000000);
      // Rounds 0, 3, 6 and 9 copy the whole sprite by the all-zero shorthand, the others a 7 by 5
      // part starting at (1, 1).
      const Rect part = round % 3 == 0 ? Rect{} : Rect{1, 1, kW - 1, kH};
      const Rect model = part.IsAllZero() ? Rect{0, 0, kW, kH} : part;
      const std::vector<uint32_t> expected = ModelCopy(dest, 1, 1, *sprite, model, true);
      ASSERT_EQ(dest.BltFast(1, 1, *sprite, part, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY), DD_OK);
      ASSERT_EQ(PixelsOf(dest), expected) << "round " << round;
    }
  }
}

TEST(AttachedSurface, ASurfaceWithoutBackBufferFails) {
  Surface s(2, 2);
  EXPECT_THROW(s.GetAttachedSurface(DDSCAPS_BACKBUFFER), PlatformError);
  s.Flip(nullptr, 0);  // nothing to flip: no effect
}

TEST(SurfaceDesc, ReportsTheSize) {
  Surface s(45, 12);
  SurfaceDesc d;
  s.GetSurfaceDesc(d);
  EXPECT_EQ(d.Width, 45);
  EXPECT_EQ(d.Height, 12);
  // Both bits must be set; other flags may be there as well.
  EXPECT_EQ(d.Flags & (DDSD_WIDTH | DDSD_HEIGHT), DDSD_WIDTH | DDSD_HEIGHT);
  // A negative size is refused by the constructor, before a surface exists.
  EXPECT_THROW(Surface(-1, 3), PlatformError);
}

}  // namespace
}  // namespace skirmora
