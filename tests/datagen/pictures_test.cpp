// The generated pictures as the game will read them: sizes and format,
// hard colour-key edges, sprites that survive every turn, a seamless tile.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/surface.h"
#include "state/rounding.h"

namespace {

using skirmora::LoadBitmapFile;
using skirmora::Surface;

constexpr uint32_t kKey = 0xFF00FF;
const std::string kData = SKIRMORA_TEST_DATA_DIR;
const std::string kIcons = SKIRMORA_TEST_ICON_DIR;
const std::string kInterface = SKIRMORA_TEST_INTERFACE_DIR;

enum class Kind { Opaque, Keyed, KeyedSprite };

struct Picture {
  std::string Path;
  int32_t Width;
  int32_t Height;
  Kind Type;
  // Keyed sprites only: the offsets InitDX turns them with.
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
};

std::vector<Picture> AllPictures() {
  std::vector<Picture> p = {
      {"Loading.bmp", 500, 100, Kind::Opaque},
      {"Exp.bmp", 2400, 120, Kind::Keyed},
      {"Spark.bmp", 3, 3, Kind::Opaque},
      {"Background.bmp", 128, 128, Kind::Opaque},
      {"Ships/ShipLiveAll.bmp", 400, 15, Kind::Keyed},
  };
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    p.push_back({"Ships/Ship" + n + ".bmp", 32, 32, Kind::KeyedSprite, 6, 6});
    p.push_back({"Ships/Ship" + n + "live.bmp", 400, 15, Kind::Opaque});
    p.push_back({"Weapons/Laser" + n + ".bmp", 7, 40, Kind::KeyedSprite, 13, 4});
    p.push_back({"Weapons/Rocket" + n + ".bmp", 11, 40, Kind::KeyedSprite, 13, 5});
  }
  return p;
}

std::vector<Picture> Only(bool (*pick)(const Picture&)) {
  std::vector<Picture> out;
  for (const auto& p : AllPictures()) {
    if (pick(p)) out.push_back(p);
  }
  return out;
}

std::unique_ptr<Surface> Load(const Picture& p) { return LoadBitmapFile(kData + "/" + p.Path, p.Width, p.Height); }

bool NearMagenta(uint32_t c) {
  const uint32_t r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
  return r > 200 && b > 200 && g < 60;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

std::string Name(const testing::TestParamInfo<Picture>& info) {
  std::string s;
  for (char c : info.param.Path) s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return s;
}

class EveryPicture : public testing::TestWithParam<Picture> {};

// The plainest bitmap layout, which every reader takes: 24-bit BI_RGB, bottom-up, padded
// rows, at the size the game asks for, so nothing gets rescaled.
TEST_P(EveryPicture, IsA24BitBottomUpBitmapOfTheRequestedSize) {
  const Picture& p = GetParam();
  std::ifstream in(kData + "/" + p.Path, std::ios::binary);
  ASSERT_TRUE(in) << p.Path;
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(b.size(), 54u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(Le32(b, 14), 40u);
  EXPECT_EQ(static_cast<int32_t>(Le32(b, 18)), p.Width);
  EXPECT_EQ(static_cast<int32_t>(Le32(b, 22)), p.Height);  // positive: bottom-up
  EXPECT_EQ(b[28] | b[29] << 8, 24);
  EXPECT_EQ(Le32(b, 30), 0u);
  const uint32_t stride = (static_cast<uint32_t>(p.Width) * 3 + 3) / 4 * 4;
  EXPECT_EQ(b.size(), Le32(b, 10) + stride * static_cast<uint32_t>(p.Height));
  EXPECT_EQ(Le32(b, 2), b.size());

  const auto s = Load(p);
  EXPECT_EQ(s->Width(), p.Width);
  EXPECT_EQ(s->Height(), p.Height);
}

// Keyed pictures are either exactly the key or a colour far from it: a
// blended pink edge would show as a fringe around every sprite. Opaque
// pictures are shown without a key, so the key colour must not appear at all.
TEST_P(EveryPicture, HasHardKeyEdgesAndNoPink) {
  const Picture& p = GetParam();
  const auto s = Load(p);
  int keyed = 0, drawn = 0, pink = 0;
  for (int32_t y = 0; y < p.Height; ++y) {
    for (int32_t x = 0; x < p.Width; ++x) {
      const uint32_t c = s->Pixel(x, y) & 0xFFFFFF;
      if (c == kKey) {
        ++keyed;
      } else {
        ++drawn;
        if (NearMagenta(c)) ++pink;
      }
    }
  }
  EXPECT_EQ(pink, 0) << p.Path;
  if (p.Type == Kind::Opaque) {
    EXPECT_EQ(keyed, 0) << p.Path;
  } else {
    EXPECT_GT(keyed, 0) << p.Path << " has no transparent part";
    EXPECT_GT(drawn, 0) << p.Path << " is empty";
  }
}

INSTANTIATE_TEST_SUITE_P(Data, EveryPicture, testing::ValuesIn(AllPictures()), Name);

class Sprite : public testing::TestWithParam<Picture> {};

// The game's rotation mirrors the picture; only a symmetric one looks the
// same at every heading.
TEST_P(Sprite, IsMirrorSymmetric) {
  const Picture& p = GetParam();
  const auto s = Load(p);
  for (int32_t y = 0; y < p.Height; ++y) {
    for (int32_t x = 0; x < p.Width / 2; ++x) {
      ASSERT_EQ(s->Pixel(x, y), s->Pixel(p.Width - 1 - x, y)) << p.Path << " at (" << x << ", " << y << ")";
    }
  }
}

// Turned into its 45 × 45 surfaces, no drawn pixel may fall off the edge at
// any heading: a source pixel k lands about (k − W/2, l − H/2) away from the
// centre the offsets give, turned, and half a diagonal more by the rounding.
TEST_P(Sprite, StaysOnItsTurnedSurfaceAtEveryHeading) {
  const Picture& p = GetParam();
  const auto art = Load(p);
  const int32_t cx = skirmora::ToInt32(p.Width / 2.0 + p.OffsetX);
  const int32_t cy = skirmora::ToInt32(p.Height / 2.0 + p.OffsetY);
  const double margin = std::min({cx, cy, 44 - cx, 44 - cy}) - 1.0;
  for (int32_t y = 0; y < p.Height; ++y) {
    for (int32_t x = 0; x < p.Width; ++x) {
      if ((art->Pixel(x, y) & 0xFFFFFF) == kKey) continue;
      EXPECT_LE(std::hypot(x - p.Width / 2.0, y - p.Height / 2.0), margin)
          << p.Path << ": pixel (" << x << ", " << y << ") is cut off at some headings";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Data, Sprite,
                         testing::ValuesIn(Only([](const Picture& p) { return p.Type == Kind::KeyedSprite; })), Name);

struct Mask {
  std::vector<bool> On;
  double R = 0, G = 0, B = 0;  // mean colour of the drawn pixels
};

Mask ShipMask(int i) {
  const auto s = LoadBitmapFile(kData + "/Ships/Ship" + std::to_string(i) + ".bmp", 32, 32);
  Mask m;
  int n = 0;
  for (int32_t k = 0; k < 32 * 32; ++k) {
    const uint32_t c = s->Pixels()[k] & 0xFFFFFF;
    m.On.push_back(c != kKey);
    if (c != kKey) {
      m.R += c >> 16 & 255;
      m.G += c >> 8 & 255;
      m.B += c & 255;
      ++n;
    }
  }
  m.R /= n;
  m.G /= n;
  m.B /= n;
  return m;
}

// Players tell their ships apart by colour and by outline.
TEST(Ships, DifferInShapeAndColour) {
  std::array<Mask, 4> m = {ShipMask(1), ShipMask(2), ShipMask(3), ShipMask(4)};
  for (int a = 0; a < 4; ++a) {
    for (int b = a + 1; b < 4; ++b) {
      int differ = 0;
      for (size_t k = 0; k < m[a].On.size(); ++k) differ += m[a].On[k] != m[b].On[k];
      EXPECT_GE(differ, 80) << "ships " << a + 1 << " and " << b + 1 << " have nearly the same outline";
      const double d = std::hypot(m[a].R - m[b].R, m[a].G - m[b].G, m[a].B - m[b].B);
      EXPECT_GE(d, 60) << "ships " << a + 1 << " and " << b + 1 << " have nearly the same colour";
    }
  }
}

// The health frame is open inside, where the fill must show, and solid at
// its rim.
TEST(HealthFrame, IsOpenInsideAndSolidAtTheRim) {
  const auto s = LoadBitmapFile(kData + "/Ships/ShipLiveAll.bmp", 400, 15);
  for (int32_t x = 0; x < 400; ++x) {
    EXPECT_NE(s->Pixel(x, 0) & 0xFFFFFF, kKey) << x;
    EXPECT_NE(s->Pixel(x, 14) & 0xFFFFFF, kKey) << x;
  }
  int open = 0;
  for (int32_t x = 4; x < 396; ++x) open += (s->Pixel(x, 7) & 0xFFFFFF) == kKey;
  EXPECT_GE(open, 380);
}

// Each explosion cell keeps clear of its borders, so none is visibly cut and
// no cell bleeds into the next; all but the last, faded one show something.
TEST(Explosion, CellsStayInsideTheirSquares) {
  const auto s = LoadBitmapFile(kData + "/Exp.bmp", 2400, 120);
  for (int32_t c = 0; c < 20; ++c) {
    int drawn = 0;
    for (int32_t y = 0; y < 120; ++y) {
      for (int32_t x = 0; x < 120; ++x) {
        const bool on = (s->Pixel(120 * c + x, y) & 0xFFFFFF) != kKey;
        drawn += on;
        if (x == 0 || y == 0 || x == 119 || y == 119) {
          ASSERT_FALSE(on) << "cell " << c << " at (" << x << ", " << y << ")";
        }
      }
    }
    if (c < 19) {
      EXPECT_GE(drawn, 100) << "cell " << c;
    }
  }
}

// Tiled 8 × 6 across the screen, the tile's opposite edges meet: the jump
// across the seam is no larger than between neighbouring rows or columns
// inside the tile.
TEST(Background, TilesWithoutASeam) {
  const auto s = LoadBitmapFile(kData + "/Background.bmp", 128, 128);
  auto diff = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const uint32_t a = s->Pixel(x0, y0), b = s->Pixel(x1, y1);
    return std::abs(int(a >> 16 & 255) - int(b >> 16 & 255)) + std::abs(int(a >> 8 & 255) - int(b >> 8 & 255)) +
           std::abs(int(a & 255) - int(b & 255));
  };
  double inside = 0, acrossX = 0, acrossY = 0;
  for (int32_t k = 0; k < 128; ++k) {
    acrossX += diff(127, k, 0, k);
    acrossY += diff(k, 127, k, 0);
    for (int32_t j = 0; j < 127; ++j) inside += diff(j, k, j + 1, k) + diff(k, j, k, j + 1);
  }
  inside /= 2 * 127;
  EXPECT_LE(acrossX, 1.5 * inside + 128) << "left and right edges do not meet";
  EXPECT_LE(acrossY, 1.5 * inside + 128) << "top and bottom edges do not meet";
  // Dark enough that sprites stand out on it.
  double sum = 0;
  for (int32_t k = 0; k < 128 * 128; ++k) {
    const uint32_t c = s->Pixels()[k];
    sum += (c >> 16 & 255) + (c >> 8 & 255) + (c & 255);
  }
  EXPECT_LT(sum / (128 * 128 * 3), 40);
}

struct Png {
  std::string Path;
  int Width;
  int Height;
  bool Transparent;  // round emblem: corners see through
};

class InterfacePicture : public testing::TestWithParam<Png> {};

TEST_P(InterfacePicture, HasItsSize) {
  const Png& p = GetParam();
  QImage img(QString::fromStdString(p.Path));
  ASSERT_FALSE(img.isNull()) << p.Path;
  EXPECT_EQ(img.width(), p.Width);
  EXPECT_EQ(img.height(), p.Height);
  if (p.Transparent) {
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(p.Width / 2, p.Height / 2)), 255);
  } else {
    EXPECT_FALSE(img.hasAlphaChannel() && qAlpha(img.pixel(0, 0)) != 255);
  }
}

INSTANTIATE_TEST_SUITE_P(Data, InterfacePicture,
                         testing::Values(Png{kInterface + "/Title.png", 420, 65, false},
                                         Png{kInterface + "/About.png", 64, 64, true},
                                         Png{kIcons + "/64x64/apps/skirmora.png", 64, 64, true},
                                         Png{kIcons + "/128x128/apps/skirmora.png", 128, 128, true}));

// The title is blue letters on white: mostly white, with a good share of
// blue and no other hue.
TEST(Title, IsBlueOnWhite) {
  QImage img(QString::fromStdString(kInterface + "/Title.png"));
  ASSERT_FALSE(img.isNull());
  int white = 0, blue = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 245 && c.green() > 245 && c.blue() > 245) ++white;
      if (c.blue() > c.red() + 40 && c.blue() > c.green()) ++blue;
    }
  }
  const int all = img.width() * img.height();
  EXPECT_GT(white, all / 3);
  EXPECT_GT(blue, all / 8);
}

TEST(Icon, SvgIsWellFormedWithAViewBox) {
  QFile f(QString::fromStdString(kIcons + "/scalable/apps/skirmora.svg"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&f);
  ASSERT_TRUE(xml.readNextStartElement());
  EXPECT_EQ(xml.name(), QStringLiteral("svg"));
  EXPECT_EQ(xml.namespaceUri(), QStringLiteral("http://www.w3.org/2000/svg"));
  EXPECT_EQ(xml.attributes().value("viewBox"), QStringLiteral("0 0 128 128"));
  int paths = 0;
  std::set<QString> ids, refs;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement) {
      if (xml.name() == QStringLiteral("path")) {
        ++paths;
        const QString fill = xml.attributes().value("fill").toString();
        if (fill.startsWith("url(#")) refs.insert(fill.mid(5, fill.size() - 6));
        EXPECT_FALSE(xml.attributes().value("d").isEmpty());
      }
      const QString id = xml.attributes().value("id").toString();
      if (!id.isEmpty()) {
        EXPECT_TRUE(ids.insert(id).second) << "duplicate id " << id.toStdString();
      }
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_GT(paths, 10);
  for (const auto& r : refs) EXPECT_TRUE(ids.count(r)) << "undefined gradient " << r.toStdString();
}

}  // namespace
