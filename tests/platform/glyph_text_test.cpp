// GlyphText against the Qt drawing it stands in for, pixel for pixel, and its
// promise of no allocation. Runs on Qt's offscreen platform.
#include "platform/sdl/glyph_text.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Every allocation of this test program is counted.
namespace {
size_t allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace skirmora {
namespace {

QFont DefaultFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPixelSize(13);
  f.setBold(true);
  return f;
}

// The drawing GlyphText replaces, as the platform did it through Qt.
void QtDrawText(Surface& target, int32_t x, int32_t y, std::string_view text, uint32_t color) {
  QImage image(reinterpret_cast<uchar*>(target.Pixels()), target.Width(), target.Height(), target.Width() * 4,
               QImage::Format_RGB32);
  QPainter painter(&image);
  static const QFont font = DefaultFont();
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const QPoint at(x, y + metrics.ascent());
  const QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  painter.setPen(Qt::black);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx != 0 || dy != 0) painter.drawText(at + QPoint(dx, dy), line);
    }
  }
  painter.setPen(QColor::fromRgb(color & 0xFFFFFFu));
  painter.drawText(at, line);
}

const GlyphText& Glyphs() {
  static const GlyphText glyphs;
  return glyphs;
}

enum class Ground { Black, WhiteNoAlpha, OpaqueBlue, Noise };

void Fill(Surface& s, Ground ground) {
  uint32_t* p = s.Pixels();
  uint32_t seed = 12345;
  for (int32_t i = 0; i < s.Width() * s.Height(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    switch (ground) {
      case Ground::Black: p[i] = 0; break;
      case Ground::WhiteNoAlpha: p[i] = 0x00FFFFFFu; break;
      case Ground::OpaqueBlue: p[i] = 0xFF336699u; break;
      case Ground::Noise: p[i] = seed; break;  // every alpha byte too: Qt keeps it in its blend
    }
  }
}

struct Difference {
  int pixels = 0;
  int maxChannel = 0;
};

Difference Compare(const Surface& a, const Surface& b) {
  Difference d;
  for (int32_t y = 0; y < a.Height(); ++y) {
    for (int32_t x = 0; x < a.Width(); ++x) {
      const uint32_t p = a.Pixel(x, y), q = b.Pixel(x, y);
      if (p == q) continue;
      ++d.pixels;
      for (int shift = 0; shift < 32; shift += 8) {
        d.maxChannel = std::max(
            d.maxChannel, std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)));
      }
    }
  }
  return d;
}

// Both drawings of one line over the same ground; the difference.
Difference Versus(int32_t w, int32_t h, Ground ground, int32_t x, int32_t y, std::string_view text, uint32_t color) {
  Surface qt(w, h), ours(w, h);
  Fill(qt, ground);
  Fill(ours, ground);
  QtDrawText(qt, x, y, text, color);
  Glyphs().Draw(ours, x, y, text, color);
  return Compare(qt, ours);
}

TEST(GlyphText, MatchesQtPixelForPixel) {
  struct Case {
    int32_t w, h, x, y;
    const char* text;
    uint32_t color;
  };
  const Case cases[] = {
      {1024, 768, 10, 750, "FPS: 75", 0xFFFFFF},  // the counter where the game draws it
      {120, 30, 10, 8, "FPS: 0", 0xFFFFFF},
      {120, 30, 10, 8, "FPS: 74", 0xFFFFFF},
      {120, 30, 10, 8, "FPS: 76", 0xFFFFFF},
      {200, 30, 3, 8, "FPS: 1234567890", 0xFFFFFF},
      {200, 30, 3, 8, "FPS: -2147483648", 0xFFFFFF},
      {120, 30, 10, 8, "FPS: 75", 0x12FF8040},  // the high byte of the colour is no alpha
      {120, 30, 10, 8, "FPS: 75", 0x000000},
      {120, 30, 10, 8, "", 0xFFFFFF},
      {120, 30, 10, 8, "   ", 0xFFFFFF},
      {120, 30, -7, -6, "FPS: 75", 0xFFFFFF},  // clipped at the top left
      {120, 30, 80, 20, "FPS: 75", 0xFFFFFF},  // and at the bottom right
      {120, 30, -500, 8, "FPS: 75", 0xFFFFFF},
      {120, 30, 10, 40, "FPS: 75", 0xFFFFFF},
      {900, 30, 2, 8,
       " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", 0xC0C0C0},
      {300, 30, 2, 8, "AVATAR To Wa Yo LT F. P, V.", 0xFFFF00},  // kerned pairs
      {300, 30, 2, 8, "jjj ggg ___ |||", 0x00FF00},              // below the baseline and the box
  };
  for (const Ground ground : {Ground::Black, Ground::WhiteNoAlpha, Ground::OpaqueBlue, Ground::Noise}) {
    for (const Case& c : cases) {
      const Difference d = Versus(c.w, c.h, ground, c.x, c.y, c.text, c.color);
      EXPECT_EQ(d.pixels, 0) << '"' << c.text << "\" at " << c.x << ',' << c.y << " on ground "
                             << static_cast<int>(ground) << ", largest channel difference " << d.maxChannel;
    }
  }
}

// Every glyph at every position within a pixel that a line can give it: the
// prefix moves the glyph on by its 64ths.
TEST(GlyphText, EveryGlyphAtEverySubPixelPosition) {
  const QFontMetricsF metrics(DefaultFont());
  std::vector<std::string> prefixes;
  for (int ps = 0; ps < 4; ++ps) {
    for (int ones = 0; ones < 32; ++ones) prefixes.push_back(std::string(ps, 'P') + std::string(ones, '1'));
  }
  for (int g = 32; g < 127; ++g) {
    std::vector<bool> seen(64, false);
    for (const std::string& prefix : prefixes) {
      const std::string line = prefix + static_cast<char>(g);
      const qreal at = metrics.horizontalAdvance(QString::fromStdString(line)) - metrics.horizontalAdvance(QChar(g));
      const int fraction = static_cast<int>(std::lround(at * 64)) & 63;
      if (seen[fraction]) continue;
      seen[fraction] = true;
      const Difference d = Versus(360, 24, Ground::Noise, 2, 5, line, 0xFFFFFF);
      EXPECT_EQ(d.pixels, 0) << '"' << line << "\" (" << fraction << "/64), largest channel difference "
                             << d.maxChannel;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 64) << "glyph " << g;
  }
}

// Every pair, for the kerning; not the ligatures ff, fi and fl, which Qt draws
// as one glyph of its own.
TEST(GlyphText, EveryPairAsQtSpacesIt) {
  for (int a = 32; a < 127; ++a) {
    for (int b = 32; b < 127; ++b) {
      if (a == 'f' && (b == 'f' || b == 'i' || b == 'l')) continue;
      const char line[] = {static_cast<char>(a), static_cast<char>(b)};
      const Difference d = Versus(40, 20, Ground::OpaqueBlue, 4, 2, std::string_view(line, 2), 0xFFFFFF);
      EXPECT_EQ(d.pixels, 0) << '"' << std::string_view(line, 2) << "\", largest channel difference " << d.maxChannel;
    }
  }
}

// Bytes outside printable ASCII draw nothing and take no room.
TEST(GlyphText, OtherCharactersDrawNothing) {
  struct Case {
    std::string_view text, printable;
  };
  const Case cases[] = {
      {std::string_view("FPS:\0 75", 8), "FPS: 75"},
      {"FPS:\t75\n", "FPS:75"},
      {"\x7f\x80\xff", ""},
      {"caf\xc3\xa9!", "caf!"},
      {"\x1b[0m1", "[0m1"},
  };
  for (const Case& c : cases) {
    Surface with(140, 30), without(140, 30);
    Fill(with, Ground::Noise);
    Fill(without, Ground::Noise);
    Glyphs().Draw(with, 5, 8, c.text, 0xFFFFFF);
    Glyphs().Draw(without, 5, 8, c.printable, 0xFFFFFF);
    EXPECT_EQ(Compare(with, without).pixels, 0) << '"' << c.printable << '"';
  }
}

TEST(GlyphText, FarOutsideTheSurfaceDrawsNothing) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  const int32_t at[][2] = {{kMin, kMin}, {kMax, kMax}, {kMin, 5},  {kMax, 5},
                           {5, kMin},    {5, kMax},    {-1000, 5}, {5, -20}};
  for (const auto& p : at) {
    Surface s(64, 16), untouched(64, 16);
    Fill(s, Ground::Noise);
    Fill(untouched, Ground::Noise);
    Glyphs().Draw(s, p[0], p[1], "FPS: 75 WWWWWWWW", 0xFFFFFF);
    EXPECT_EQ(Compare(s, untouched).pixels, 0) << p[0] << ',' << p[1];
  }
}

TEST(GlyphText, DrawingAllocatesNothing) {
  const GlyphText& glyphs = Glyphs();
  Surface s(1024, 768);
  const std::string_view lines[] = {"FPS: 75", "FPS: 1234567890", "", "caf\xc3\xa9\t~", "AVATAR"};
  const size_t before = allocations;
  ::operator delete(::operator new(1));  // the count is live
  ASSERT_EQ(allocations - before, 1u);
  for (int i = 0; i < 1000; ++i) glyphs.Draw(s, 10 + i % 7 - 20 * (i % 3), 750 - i % 11, lines[i % 5], 0xFFFFFF);
  EXPECT_EQ(allocations - before, 1u);
}

}  // namespace
}  // namespace skirmora

// Fonts need a QGuiApplication for the whole run; listing the tests (as CTest's
// discovery does at build time) needs none.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<QGuiApplication> app;
  if (!::testing::GTEST_FLAG(list_tests)) app = std::make_unique<QGuiApplication>(argc, argv);
  return RUN_ALL_TESTS();
}
