/*
 * Checks the turning of pictures into 45 by 45 squares, one at a time and in batches of jobs.
 * Known landing points are tested on both the fast version and the reference; after that the
 * reference is the yardstick which the fast version and the threaded batches must match pixel for
 * pixel. Destinations are filled with a colour first, because a turn leaves the pixels it does not
 * land on as they were. Sources without the key colour let a test tell written pixels from
 * untouched ones.
 */
#include "gfx/rotate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "state/rounding.h"

namespace skirmora {
namespace {

constexpr uint32_t kMagenta = 0xFF00FF;

struct Picture {
  const char* Name;
  int32_t W;
  int32_t H;
  int32_t OffsetX;
  int32_t OffsetY;
  // The offset plus half the size, with halves going to the even number: the laser's 13 + 3.5 =
  // 16.5 gives 16, the rocket's 13 + 5.5 = 18.5 gives 18.
  int32_t Cx;  // where the picture's centre lands
  int32_t Cy;
  // How far the written positions reach over all headings, beyond 0..44.
  int32_t MinX, MaxX, MinY, MaxY;
};

const Picture kPictures[] = {
    {"Ship", 32, 32, 6, 6, 22, 22, -1, 45, -1, 45},
    {"Laser", 7, 40, 13, 4, 16, 24, -4, 36, 4, 44},
    {"Rocket", 11, 40, 13, 5, 18, 25, -3, 39, 4, 46},
};

// Every pixel its own value, none of them the key colour.
std::unique_ptr<Surface> NumberedPicture(int32_t w, int32_t h) {
  auto s = std::make_unique<Surface>(w, h);
  // Rows follow each other, so pixel (x, y) has number y * w + x; a 32 by 32 ship runs from
  // 0x010000 to 0x0103FF.
  for (int32_t k = 0; k < w * h; ++k) s->Pixels()[k] = 0x010000u + static_cast<uint32_t>(k);
  return s;
}

std::unique_ptr<Surface> Filled(int32_t w, int32_t h, uint32_t colour) {
  auto s = std::make_unique<Surface>(w, h);
  s->BltColorFill(Rect{}, colour);
  return s;
}

std::vector<uint32_t> PixelsOf(const Surface& s) {
  return std::vector<uint32_t>(s.Pixels(), s.Pixels() + static_cast<size_t>(s.Width()) * s.Height());
}

using RotateFn = void (*)(Surface&, Surface&, int32_t, int32_t, int32_t, int32_t);
// Gives RotateSurface the exact signature of RotateFn, so that it can stand in kVersions beside
// the reference.
void Fast(Surface& src, Surface& dst, int32_t a, int32_t ox, int32_t oy, int32_t key) {
  RotateSurface(src, dst, a, ox, oy, key);
}
const std::pair<const char*, RotateFn> kVersions[] = {{"fast", Fast}, {"reference", RotateSurfaceReference}};

// Heading 0 points right and growing headings turn clockwise on the screen. The picture is also
// mirrored: at 90 its top goes down while its right edge stays on the right. The top pixel lies 16
// from the centre and the right one 15, hence 22 + 16 = 38 and 22 - 15 = 7 at heading 0.
TEST(RotateSurface, ShipPixelsLandWhereTheHeadingPutsThem) {
  struct Row {
    int32_t Angle;
    int32_t TopX, TopY;      // where source (16, 0) lands
    int32_t RightX, RightY;  // where source (31, 16) lands
  } rows[] = {{0, 38, 22, 22, 7}, {90, 22, 38, 37, 22}, {180, 6, 22, 22, 37}, {270, 22, 6, 7, 22}};
  const auto ship = NumberedPicture(32, 32);
  for (const auto& [name, rotate] : kVersions) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(r.Angle));
      const auto dest = Filled(45, 45, kMagenta);
      rotate(*ship, *dest, r.Angle, 6, 6, kCopyEveryPixel);
      EXPECT_EQ(dest->Pixel(r.TopX, r.TopY), ship->Pixel(16, 0));
      EXPECT_EQ(dest->Pixel(r.RightX, r.RightY), ship->Pixel(31, 16));
    }
  }
}

TEST(RotateSurface, TheCentreGetsTheCentrePixelAtEveryHeading) {
  for (const Picture& p : kPictures) {
    const auto source = NumberedPicture(p.W, p.H);
    // Widths of 7 and 11 put the centre on a half, 3.5 and 5.5, so it is rounded with ToInt32; an
    // integer division would drop the half.
    const uint32_t centre = source->Pixel(ToInt32(p.W / 2.0), ToInt32(p.H / 2.0));
    for (int32_t a = 0; a < 360; ++a) {
      const auto dest = Filled(45, 45, kMagenta);
      RotateSurface(*source, *dest, a, p.OffsetX, p.OffsetY, kCopyEveryPixel);
      ASSERT_EQ(dest->Pixel(p.Cx, p.Cy), centre) << p.Name << " at " << a;
    }
  }
}

TEST(RotateSurface, KeyMinusOneCopiesTheKeyColourAndAnyOtherKeySkipsItsValue) {
  struct Case {
    int32_t Key;
    bool MagentaCopied;
    bool GreenCopied;
  } cases[] = {{kCopyEveryPixel, true, true}, {static_cast<int32_t>(kMagenta), false, true}, {0x00FF00, true, false}};
  auto source = Filled(32, 32, 0x00FF00);
  // This one magenta pixel lands on the centre (22, 22). At heading 0 its neighbour (23, 22) comes
  // from source (16, 15), which is green, so the two checks see one pixel of each colour.
  source->SetLockedPixel(16, 16, kMagenta);
  for (const auto& [name, rotate] : kVersions) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + " key " + std::to_string(c.Key));
      // The background is neither of the two source colours, so a skipped pixel cannot be mistaken
      // for a copied one.
      const auto dest = Filled(45, 45, 0x123456);
      rotate(*source, *dest, 0, 6, 6, c.Key);
      EXPECT_EQ(dest->Pixel(22, 22), c.MagentaCopied ? kMagenta : 0x123456u);
      EXPECT_EQ(dest->Pixel(23, 22), c.GreenCopied ? 0x00FF00u : 0x123456u);
    }
  }
}

// Turned into a roomy canvas, the picture is seen whole, reaching past the
// 45×45 square; turned into the square itself, what is inside must be exactly
// that, with the rest dropped rather than wrapped into other rows.
TEST(RotateSurface, PositionsBeyondTheSquareAreDroppedAndTheRestIsExact) {
  // With 28 the laser's centre goes from 16.5 to 44.5 and rounds to 44, which is 16 + 28. An odd
  // 27 would give 43.5, which rounds to 44 and not to 16 + 27 = 43.
  constexpr int32_t kShift = 28;  // even, so the rounding of the centre is unchanged
  // Large enough that nothing is cut: the positions reach from -4 + 28 = 24 to 46 + 28 = 74.
  constexpr int32_t kRoom = 101;
  for (const Picture& p : kPictures) {
    const auto source = NumberedPicture(p.W, p.H);
    int32_t minX = kRoom, maxX = -1, minY = kRoom, maxY = -1;
    for (int32_t a = 0; a < 360; ++a) {
      for (const auto& [name, rotate] : kVersions) {
        SCOPED_TRACE(std::string(p.Name) + " " + name + " at " + std::to_string(a));
        const auto room = Filled(kRoom, kRoom, kMagenta);
        rotate(*source, *room, a, p.OffsetX + kShift, p.OffsetY + kShift, kCopyEveryPixel);
        const auto square = Filled(45, 45, kMagenta);
        rotate(*source, *square, a, p.OffsetX, p.OffsetY, kCopyEveryPixel);
        for (int32_t y = 0; y < kRoom; ++y) {
          for (int32_t x = 0; x < kRoom; ++x) {
            const uint32_t v = room->Pixel(x, y);
            const int32_t sx = x - kShift;
            const int32_t sy = y - kShift;
            if (sx >= 0 && sx < 45 && sy >= 0 && sy < 45) {
              // In a surface 45 wide, column 45 of a row has the same index as column 0 of the
              // next, so a position that was not dropped would show here as a stray pixel.
              ASSERT_EQ(square->Pixel(sx, sy), v) << sx << "," << sy;
            }
            // Still the background, since NumberedPicture never holds magenta; only written
            // positions count towards the reach.
            if (v == kMagenta) continue;
            minX = std::min(minX, sx), maxX = std::max(maxX, sx);
            minY = std::min(minY, sy), maxY = std::max(maxY, sy);
          }
        }
      }
    }
    EXPECT_EQ(minX, p.MinX) << p.Name;
    EXPECT_EQ(maxX, p.MaxX) << p.Name;
    EXPECT_EQ(minY, p.MinY) << p.Name;
    EXPECT_EQ(maxY, p.MaxY) << p.Name;
  }
}

TEST(RotateSurface, FastTurnsEqualTheReferenceForEveryPictureAndHeading) {
  // A fixed seed gives the same pictures on every run, so a failure can be repeated.
  std::mt19937 rng(2024);
  for (const Picture& p : kPictures) {
    auto source = std::make_unique<Surface>(p.W, p.H);
    for (int32_t k = 0; k < p.W * p.H; ++k) source->Pixels()[k] = (rng() % 5 == 0) ? kMagenta : rng() & 0xFFFFFF;
    // A colour known to be in the picture, so that this key really skips something; it may happen
    // to be magenta again.
    const int32_t someValue = static_cast<int32_t>(source->Pixel(p.W / 3, p.H / 3));
    for (const int32_t key : {kCopyEveryPixel, static_cast<int32_t>(kMagenta), someValue}) {
      for (int32_t a = 0; a < 360; ++a) {
        const auto fast = Filled(45, 45, kMagenta);
        const auto reference = Filled(45, 45, kMagenta);
        RotateSurface(*source, *fast, a, p.OffsetX, p.OffsetY, key);
        RotateSurfaceReference(*source, *reference, a, p.OffsetX, p.OffsetY, key);
        ASSERT_EQ(PixelsOf(*fast), PixelsOf(*reference)) << p.Name << " at " << a << " key " << key;
      }
    }
  }
}

// Pictures of one size turned alike share their landings; a laser between
// them, and the pieces handed to each thread, break those runs of jobs.
TEST(RunRotations, EveryJobIsDoneWhateverTheNumberOfThreads) {
  std::mt19937 rng(9);
  std::vector<std::unique_ptr<Surface>> ships;
  for (int32_t n = 0; n < 3; ++n) {
    ships.push_back(std::make_unique<Surface>(32, 32));
    for (int32_t k = 0; k < 32 * 32; ++k) ships.back()->Pixels()[k] = rng() & 0xFFFFFF;
  }
  const auto laser = NumberedPicture(7, 40);
  for (const int32_t threads : {1, 3, 64}) {
    // Made anew for each thread count. Squares left from the previous run would already hold the
    // right pixels and hide a job that was not done.
    std::vector<std::unique_ptr<Surface>> turned;
    std::vector<RotationJob> jobs;
    for (int32_t a = 0; a < 360; ++a) {
      for (const auto& ship : ships) {
        turned.push_back(Filled(45, 45, kMagenta));
        // Jobs hold plain pointers while turned owns the surfaces. They stay valid as the vector
        // grows, because only the owning pointers move.
        jobs.push_back({ship.get(), turned.back().get(), a, 6, 6});
      }
      turned.push_back(Filled(45, 45, kMagenta));
      jobs.push_back({laser.get(), turned.back().get(), a, 13, 4});
    }
    RunRotations(jobs, threads);
    for (const RotationJob& j : jobs) {
      const auto expected = Filled(45, 45, kMagenta);
      // The job's source is const but the reference takes a plain reference; the surfaces
      // themselves were not created const.
      RotateSurfaceReference(const_cast<Surface&>(*j.Source), *expected, j.Angle, j.OffsetX, j.OffsetY,
                             kCopyEveryPixel);
      ASSERT_EQ(PixelsOf(*j.Destination), PixelsOf(*expected)) << threads << " threads, heading " << j.Angle;
    }
  }
  RunRotations({}, 4);  // nothing to do is fine
}

// Turned and keyed in one visit: the same surfaces as the turn and then the
// key, one after the other.
TEST(RunRotations, TheFrameKeysEachSurfaceAfterItsTurn) {
  const auto ship = NumberedPicture(32, 32);
  const ColorKeyRange key{kMagenta, kMagenta};
  // Room for exactly the 360 surfaces taken below, one per heading. Declared before turned, so it
  // outlives them.
  SurfaceSlab slab(45, 45, 360);
  slab.Fill(kMagenta);
  std::vector<std::unique_ptr<Surface>> turned;
  std::vector<RotationJob> jobs;
  for (int32_t a = 0; a < 360; ++a) {
    turned.push_back(slab.Take());
    jobs.push_back({ship.get(), turned.back().get(), a, 6, 6});
  }
  RunRotations(jobs, 3, RotationFrame{.SetKey = true, .Key = key});
  for (const RotationJob& j : jobs) {
    const auto expected = Filled(45, 45, kMagenta);
    RotateSurfaceReference(*ship, *expected, j.Angle, j.OffsetX, j.OffsetY, kCopyEveryPixel);
    ASSERT_EQ(PixelsOf(*j.Destination), PixelsOf(*expected)) << "heading " << j.Angle;
    ASSERT_TRUE(j.Destination->HasSourceColorKey());
    expected->SetColorKey(DDCKEY_SRCBLT, key);
    Surface drawn(45, 45);
    Surface wanted(45, 45);
    // Compares what the key does rather than its stored values: both squares are drawn with it
    // onto new surfaces, and the results must agree.
    drawn.BltFast(0, 0, *j.Destination, Rect{}, DDBLTFAST_SRCCOLORKEY);
    wanted.BltFast(0, 0, *expected, Rect{}, DDBLTFAST_SRCCOLORKEY);
    ASSERT_EQ(PixelsOf(drawn), PixelsOf(wanted)) << "heading " << j.Angle;
  }
}

}  // namespace
}  // namespace skirmora
