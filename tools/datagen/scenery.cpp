#include "scenery.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "noise.h"

namespace datagen {
namespace {

constexpr int kTile = 128;

struct Rgb {
  double R = 0, G = 0, B = 0;
};

double Smooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Stars are splatted with wrap-around, so one near an edge continues on the
// opposite side of the tile.
void Star(std::vector<Rgb>& img, double sx, double sy, double sigma, Rgb colour, double spikes) {
  const int reach = static_cast<int>(std::ceil(sigma * 3 + spikes));
  const int cx = static_cast<int>(std::floor(sx)), cy = static_cast<int>(std::floor(sy));
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const double px = cx + dx + 0.5 - sx, py = cy + dy + 0.5 - sy;
      double w = std::exp(-(px * px + py * py) / (2 * sigma * sigma));
      if (spikes > 0) {
        const double ax = std::abs(px), ay = std::abs(py);
        if (ay < 0.6) w += 0.35 * std::max(0.0, 1 - ax / spikes);
        if (ax < 0.6) w += 0.35 * std::max(0.0, 1 - ay / spikes);
      }
      const int x = ((cx + dx) % kTile + kTile) % kTile;
      const int y = ((cy + dy) % kTile + kTile) % kTile;
      Rgb& p = img[static_cast<size_t>(y) * kTile + x];
      p.R += colour.R * w;
      p.G += colour.G * w;
      p.B += colour.B * w;
    }
  }
}

}  // namespace

QImage BackgroundTile() {
  std::vector<Rgb> img(kTile * kTile);
  // Nebula: periodic noise whose lattice repeats exactly once per tile.
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      // Fine-grained and faint: large clouds would show the 128-pixel grid
      // once the tile is repeated across the screen.
      const double u = x / 16.0, v = y / 16.0;
      const double cloud = Fbm(u, v, 8, 4, 1207u);
      const double tint = Fbm(u * 0.5 + 0.37, v * 0.5 + 0.81, 4, 3, 3313u);
      const double dust = Fbm(u * 2, v * 2, 16, 2, 4409u);
      const double glow = Smooth(0.38, 0.8, cloud) * (0.6 + 0.4 * dust);
      Rgb& p = img[static_cast<size_t>(y) * kTile + x];
      p.R = 5 + glow * (5 + 8 * tint);
      p.G = 7 + glow * (4 + 8 * (1 - tint));
      p.B = 15 + glow * (13 + 4 * tint);
    }
  }
  Rng rng(0xB16B00B5u);
  auto tint = [&](double brightness) {
    const double warm = rng.Unit();
    // From blue-white to warm white.
    return Rgb{brightness * (0.78 + 0.22 * warm), brightness * (0.84 + 0.1 * warm), brightness * (1.0 - 0.2 * warm)};
  };
  for (int i = 0; i < 90; ++i) {
    const double x = rng.Range(0, kTile), y = rng.Range(0, kTile);
    Star(img, x, y, 0.42, tint(rng.Range(70, 190)), 0);
  }
  for (int i = 0; i < 14; ++i) {
    const double x = rng.Range(0, kTile), y = rng.Range(0, kTile);
    Star(img, x, y, 0.6, tint(rng.Range(150, 260)), 0);
  }
  // Only two bright ones: across 48 tiles any more would form a lattice.
  for (int i = 0; i < 2; ++i) {
    const double x = rng.Range(0, kTile), y = rng.Range(0, kTile);
    Star(img, x, y, 0.6, tint(rng.Range(230, 270)), 2.0);
  }
  QImage out(kTile, kTile, QImage::Format_RGB32);
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      const Rgb& p = img[static_cast<size_t>(y) * kTile + x];
      auto c = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
      out.setPixel(x, y, qRgb(c(p.R), c(p.G), c(p.B)));
    }
  }
  return out;
}

}  // namespace datagen
