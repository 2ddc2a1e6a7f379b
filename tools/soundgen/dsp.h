#pragma once
// Small building blocks for synthesizing the effects: a seeded noise source,
// filters whose corner may move every sample, envelopes and level helpers.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace soundgen {

inline constexpr int32_t kRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

using Signal = std::vector<double>;

Signal Silence(double seconds);
double TimeOf(std::size_t sample);

// xorshift64*: the same seed gives the same sounds on every build.
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed == 0 ? 0x9E3779B97F4A7C15ull : seed) {}
  double Uniform();  // [0, 1)
  double White();    // [-1, 1)

 private:
  uint64_t state_;
};

// RBJ biquad; Set* may be called every sample to sweep the corner.
class Biquad {
 public:
  void SetLowPass(double hz, double q);
  void SetHighPass(double hz, double q);
  void SetBandPass(double hz, double q);  // 0 dB at the centre
  double Process(double x);

 private:
  void Set(double b0, double b1, double b2, double a0, double a1, double a2);
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Leaky integrator of white noise: a deep, rumbling noise.
class BrownNoise {
 public:
  explicit BrownNoise(uint64_t seed) : white_(seed) {}
  double Next();

 private:
  Noise white_;
  double y_ = 0;
};

// exp(-t / tau) after an attack ramp of `attack` seconds.
double Decay(double t, double attack, double tau);
// Exponential glide from `from` to `to` with time constant tau.
double Glide(double t, double from, double to, double tau);

// Scales so the highest absolute sample sits at `dbfs` (negative).
void NormalizePeak(Signal& s, double dbfs);
// Raised-cosine fade over the last `seconds`, ending at exactly zero.
void FadeOut(Signal& s, double seconds);
void FadeIn(Signal& s, double seconds);

}  // namespace soundgen
