/*
 * Supplies the sample-level pieces the sounds are built from. Noise and the filters carry state
 * from sample to sample, so they are called once per sample in time order; Decay and Glide are
 * plain functions of time in seconds. The fades and NormalizePeak change a finished signal in
 * place.
 */
#include "dsp.h"

#include <algorithm>
#include <cmath>

namespace soundgen {

Signal Silence(double seconds) { return Signal(static_cast<size_t>(std::lround(seconds * kRate)), 0.0); }

double TimeOf(std::size_t sample) { return static_cast<double>(sample) / kRate; }

double Noise::Uniform() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  const uint64_t r = state_ * 0x2545F4914F6CDD1Dull;
  // The top 53 bits times 2^-53 give at most 1 - 2^-53, so the result never rounds up to 1.
  return static_cast<double>(r >> 11) * (1.0 / 9007199254740992.0);
}

double Noise::White() { return 2.0 * Uniform() - 1.0; }

void Biquad::Set(double b0, double b1, double b2, double a0, double a1, double a2) {
  // Dividing by a0 here leaves Process without a division. The sample history is untouched, so a
  // moving corner causes no restart.
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = a1 / a0;
  a2_ = a2 / a0;
}

void Biquad::SetLowPass(double hz, double q) {
  // The corner is held to 0.45 * 44100 = 19845 Hz, below the 22050 Hz limit of the sample rate.
  const double w = 2 * kPi * std::min(hz, 0.45 * kRate) / kRate;
  const double alpha = std::sin(w) / (2 * q);
  const double c = std::cos(w);
  Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::SetHighPass(double hz, double q) {
  const double w = 2 * kPi * std::min(hz, 0.45 * kRate) / kRate;
  const double alpha = std::sin(w) / (2 * q);
  const double c = std::cos(w);
  Set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::SetBandPass(double hz, double q) {
  const double w = 2 * kPi * std::min(hz, 0.45 * kRate) / kRate;
  const double alpha = std::sin(w) / (2 * q);
  const double c = std::cos(w);
  Set(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

double Biquad::Process(double x) {
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

double BrownNoise::Next() {
  // The leak keeps the walk from drifting off; the gain brings it to about ±1.
  y_ = 0.995 * y_ + 0.1 * white_.White();
  return y_;
}

double Decay(double t, double attack, double tau) {
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / tau);
}

double Glide(double t, double from, double to, double tau) { return to + (from - to) * std::exp(-t / tau); }

void NormalizePeak(Signal& s, double dbfs) {
  double peak = 0;
  for (double v : s) peak = std::max(peak, std::abs(v));
  // A silent or empty signal has no peak to divide by.
  if (peak == 0) return;
  const double gain = std::pow(10.0, dbfs / 20.0) / peak;
  for (double& v : s) v *= gain;
}

void FadeOut(Signal& s, double seconds) {
  // min keeps a fade longer than the signal inside it; with n = 0 the loop, and so the division,
  // never runs.
  const size_t n = std::min(s.size(), static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i + 1) / static_cast<double>(n);  // 1/n .. 1
    s[s.size() - n + i] *= 0.5 * (1 + std::cos(kPi * x));
  }
}

void FadeIn(Signal& s, double seconds) {
  const size_t n = std::min(s.size(), static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < n; ++i) s[i] *= 0.5 * (1 - std::cos(kPi * static_cast<double>(i) / static_cast<double>(n)));
}

}  // namespace soundgen
