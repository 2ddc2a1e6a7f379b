/*
 * Computes an explosion animation pixel by pixel from noise and distance formulas, without drawing
 * shapes. ExplosionCell turns a cell number into a time from 0 to 1, evaluates Flash for the first
 * cell and Fireball for the others at double resolution, and averages the result down.
 * ExplosionStrip keys the cells and sets them side by side. Noise seeds and ember data are fixed
 * across cells, so the cloud and sparks develop smoothly from one frame to the next.
 */
#include "effects.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "canvas.h"
#include "noise.h"

namespace datagen {
namespace {

constexpr int kCell = 120;
constexpr int kCells = 20;
constexpr int kSuper = 2;

struct Rgba {
  double R = 0, G = 0, B = 0, A = 0;  // premultiplied, 0..1
};

// Lays a colour over dst. The incoming colour is not premultiplied, while dst is and stays so; the
// order of calls therefore decides what lies on top.
void Over(Rgba& dst, double r, double g, double b, double a) {
  dst.R = r * a + dst.R * (1 - a);
  dst.G = g * a + dst.G * (1 - a);
  dst.B = b * a + dst.B * (1 - a);
  dst.A = a + dst.A * (1 - a);
}

// An S-shaped step from 0 at e0 to 1 at e1. The edges may be given in reverse for a falloff:
// Smooth(30, 10, r) is 1 up to r = 10 and 0 from 30 on. They must differ, or the division fails.
double Smooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

struct Colour {
  double R, G, B;
};

Colour Lerp(const Colour& a, const Colour& b, double t) {
  return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}

Colour FromHex(uint32_t v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }

// Black-body-ish ramp from cold smoke to white heat.
Colour Heat(double temp, const Colour& smoke) {
  static const std::array<Colour, 5> kRamp = {FromHex(0x6E2A14), FromHex(0xC8401A), FromHex(0xFF8A1E),
                                              FromHex(0xFFD24A), FromHex(0xFFFBE0)};
  temp = std::clamp(temp, 0.0, 1.0);
  if (temp < 0.2) return Lerp(smoke, kRamp[0], temp / 0.2);
  const double s = (temp - 0.2) / 0.2;
  // At temp 0.5, s is 1.5, halfway between ramp entries 1 and 2. At temp 1, s is 4, and the limit
  // of 3 keeps i + 1 inside the array while the fraction becomes 1.
  const int i = std::min(3, static_cast<int>(s));
  return Lerp(kRamp[i], kRamp[i + 1], s - i);
}

struct Ember {
  double Angle, Speed, Life, Width;
};

std::vector<Ember> Embers() {
  Rng rng(0x5EED0E3Bu);
  std::vector<Ember> e;
  for (int i = 0; i < 44; ++i) {
    e.push_back({rng.Range(0, 2 * M_PI), rng.Range(0.45, 1.0), rng.Range(0.35, 0.92), rng.Range(0.9, 1.6)});
  }
  return e;
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  const double len2 = vx * vx + vy * vy;
  // Clamping t to the segment rounds off its ends, and a segment of no length is treated as a
  // point to avoid dividing by zero.
  const double t = len2 > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0, 1.0) : 0;
  const double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

// The first cell: a white flash with a star of rays.
Rgba Flash(double x, double y) {
  const double r = std::hypot(x, y);
  const double a = std::atan2(y, x);
  Rgba px;
  const double halo = Smooth(30, 10, r);
  if (halo > 0) Over(px, 1.0, 0.62, 0.2, halo);
  // The absolute cosine of four times the angle peaks every 45 degrees, giving eight rays; the
  // high power makes them thin. The second term puts eight shorter, thinner rays between them.
  const double rays = std::pow(std::abs(std::cos(a * 4)), 24) * Smooth(48, 8, r) +
                      std::pow(std::abs(std::cos(a * 4 + M_PI / 4)), 40) * Smooth(32, 6, r) * 0.8;
  if (rays > 0) Over(px, 1.0, 0.9, 0.55, std::min(1.0, rays * 1.4));
  const double core = Smooth(16, 5, r);
  if (core > 0) Over(px, 1.0, 1.0, 0.92, core);
  return px;
}

// One pixel at an offset from the cell's centre, built back to front: cloud, then shock ring, then
// embers.
Rgba Fireball(double x, double y, double t, const std::vector<Ember>& embers) {
  Rgba px;
  const double r = std::hypot(x, y);
  // Growth is fast at first and then slows: 14 at t = 0, about 51 at t = 0.5 and 56 at t = 1.
  const double radius = 14 + 42 * (1 - std::pow(1 - t, 3));
  const double q = r / radius;
  // Large lumps shape the cloud; billows (folded noise) give it a puffy skin.
  const double n = Fbm3(x / 16 + 7.3, y / 16 - 2.1, t * 2.0, 4, 911u);
  // The same lumps sampled toward the light (upper left): the difference
  // lights their near slopes and shades the far ones.
  const double lit = Fbm3((x - 1.6) / 16 + 7.3, (y - 1.6) / 16 - 2.1, t * 2.0, 4, 911u) - n;
  const double billow = std::abs(2 * Fbm3(x / 7 - 3.7, y / 7 + 5.9, t * 2.6, 3, 417u) - 1);
  // 1 at the centre, 0 at the nominal radius and negative beyond it, where noise can still push
  // the density up into ragged outlying puffs.
  const double base = 1 - q;
  // Breaking up: a ragged hole opens in the middle and the edge tears into wisps.
  const double hole = std::max(0.0, (t - 0.42) * 1.1) + (n - 0.5) * 0.6 + (billow - 0.5) * 0.2;
  const double ring = t > 0.42 ? Smooth(hole - 0.1, hole + 0.1, q) : 1.0;
  const double density = (base + (n - 0.5) * (0.75 + 0.55 * t) - billow * 0.22 * (0.3 + t)) * ring;
  // The bar for visible cloud rises from 0 to 0.4 after t = 0.35, so thin parts vanish first and
  // the smoke breaks up.
  const double threshold = Smooth(0.35, 1.0, t) * 0.4;
  const double cover = Smooth(threshold, threshold + 0.08, density);
  if (cover > 0) {
    const double heat = 1 - Smooth(0.02, 0.66, t);
    // Embers glowing through the smoke a while after the flame has gone.
    const double smoulder = (1 - Smooth(0.45, 0.85, t)) * Smooth(0.62, 0.75, n) * 0.5;
    const double temp = std::max(heat * (0.42 + 0.85 * base + 0.7 * (n - 0.5) - 0.25 * billow), smoulder);
    const double tone = Fbm3(x / 24 + 1.1, y / 24 + 4.4, t, 2, 77u);
    const Colour warm = Lerp(FromHex(0x64503E), FromHex(0x5A5A60), tone);
    const Colour smoke = Lerp(warm, FromHex(0x222128), Smooth(0.4, 1.0, t));
    const double shade = std::clamp(1.05 - 0.45 * billow + 5.0 * lit, 0.45, 1.5);
    // Fire is shaded by cooling it (darkened yellow would turn olive),
    // smoke by darkening it.
    Colour c = Heat(temp * (0.7 + 0.3 * shade), smoke);
    // Shading fades out as temp goes from 0.15 to 0.45, and above that the colour is left at full
    // brightness.
    const double dim = 1 + (shade - 1) * (1 - Smooth(0.15, 0.45, temp));
    c = {c.R * dim, c.G * dim, c.B * dim};
    Over(px, std::min(1.0, c.R), std::min(1.0, c.G), std::min(1.0, c.B), cover);
  }

  // Shock ring in the first moments.
  if (t > 0 && t < 0.34) {
    const double ringRadius = 20 + 38 * Smooth(0.0, 0.34, t);
    // Stays positive while the ring exists, falling from 1.6 to 0.92 at t = 0.34, so the ring
    // thins as it spreads.
    const double width = 1.6 - 2.0 * t;
    const double broken = ValueNoise(std::atan2(y, x) * 3 + 10, t * 4, 0, 58u);
    const double strength =
        Smooth(width + 1.0, width, std::abs(r - ringRadius)) * (1 - t / 0.34) * 1.6 * Smooth(0.25, 0.45, broken);
    if (strength > 0) Over(px, 1.0, 0.78, 0.45, std::min(1.0, strength));
  }

  // Embers thrown out of the blast, cooling as they fly.
  if (t > 0.05) {
    const double travel = 1 - std::pow(1 - t, 1.8);
    for (const auto& e : embers) {
      if (t > e.Life) continue;
      // The cap of 56 keeps ember heads inside the cell, whose half width is 60. The tail points
      // back toward the centre.
      const double dist = std::min(56.0, 10 + 50 * e.Speed * travel);
      const double dx = std::cos(e.Angle), dy = std::sin(e.Angle);
      const double hx = dx * dist, hy = dy * dist;
      const double tail = 1.5 + 4.5 * e.Speed * (1 - t);
      const double d = SegmentDistance(x, y, hx, hy, hx - dx * tail, hy - dy * tail);
      const double a = Smooth(e.Width, e.Width * 0.45, d);
      if (a <= 0) continue;
      const double age = t / e.Life;
      const Colour c = Heat(1.0 - age * 0.62, FromHex(0x6E2A14));
      Over(px, c.R, c.G, c.B, a);
    }
  }
  return px;
}

}  // namespace

QImage ExplosionCell(int cell) {
  static const std::vector<Ember> embers = Embers();
  const int size = kCell * kSuper;
  QImage big(size, size, QImage::Format_ARGB32_Premultiplied);
  // Cell 0 gives 0 and cell 19 gives 1. Cell 1 is about 0.053, just past the 0.05 at which embers
  // start.
  const double t = cell / static_cast<double>(kCells - 1);
  for (int py = 0; py < size; ++py) {
    auto* line = reinterpret_cast<QRgb*>(big.scanLine(py));
    for (int px = 0; px < size; ++px) {
      // Samples at pixel centres with the origin in the middle of the cell: the first column is at
      // -59.75 and the last at 59.75.
      const double x = (px + 0.5) / kSuper - kCell / 2.0;
      const double y = (py + 0.5) / kSuper - kCell / 2.0;
      const Rgba c = cell == 0 ? Flash(x, y) : Fireball(x, y, t, embers);
      auto to8 = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
      line[px] = qRgba(to8(c.R), to8(c.G), to8(c.B), to8(c.A));
    }
  }
  return Downsample(big, kSuper);
}

QImage ExplosionStrip() {
  QImage strip(kCell * kCells, kCell, QImage::Format_RGB32);
  QPainter p(&strip);
  // Copies pixels as they are, with no blending, so key-coloured pixels arrive unchanged.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  for (int c = 0; c < kCells; ++c) p.drawImage(c * kCell, 0, KeyOut(ExplosionCell(c), 0.5));
  p.end();
  return strip;
}

}  // namespace datagen
