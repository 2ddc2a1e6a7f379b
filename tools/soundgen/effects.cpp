/*
 * Synthesizes five effects sample by sample. Each function starts from a silent signal of fixed
 * length and sums a few layers, such as filtered noise, a gliding sine or crackle, shaped by
 * decaying envelopes. Oscillators, filters and noise carry state, so samples are made in time
 * order; fixed seeds make each run repeat the last. The layer weights set the balance alone,
 * because NormalizePeak fixes the level at the end, after the fades that could otherwise lower the
 * peak.
 */
#include "effects.h"

#include <cmath>

namespace soundgen {
namespace {

// Sparse clicks of random size whose rate follows `rate(t)` per second: the
// crackle of burning debris and sparks.
class Crackle {
 public:
  // keep_ is the share of the envelope left after one sample, so a click falls to 1/e in
  // clickSeconds; 0.0012 s is about 53 samples.
  Crackle(uint64_t seed, double clickSeconds) : noise_(seed), keep_(std::exp(-1.0 / (clickSeconds * kRate))) {}
  template <class Rate>
  double Next(double t, Rate rate) {
    // rate(t) / kRate is the chance of a click in this sample: 900 per second gives about 0.02.
    // Adding to env_ lets a new click pile onto one still ringing; sizes run from 0.3 to 1.
    if (noise_.Uniform() < rate(t) / kRate) env_ += 0.3 + 0.7 * noise_.Uniform();
    env_ *= keep_;
    return env_ * noise_.White();
  }

 private:
  Noise noise_;
  double keep_;
  double env_ = 0;
};

// A sine whose pitch glides down: the body of every blast.
class Boom {
 public:
  Boom(double fromHz, double toHz, double glideTau) : from_(fromHz), to_(toHz), tau_(glideTau) {}
  double Next(double t) {
    // Summing phase steps, rather than taking the sine of frequency times time, keeps the wave
    // unbroken while the pitch moves. It relies on one call per sample; t sets the pitch alone.
    phase_ += 2 * kPi * Glide(t, from_, to_, tau_) / kRate;
    // A little soft clipping gives the speaker-filling harmonics of a boom.
    return std::tanh(1.6 * std::sin(phase_)) / std::tanh(1.6);
  }

 private:
  double from_, to_, tau_;
  double phase_ = 0;
};

}  // namespace

Signal LaserShot() {
  Signal s = Silence(0.20);
  Noise noise(0x1A5E);
  Biquad click;
  click.SetHighPass(3000, 0.7);
  double phase = 0, phase2 = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = TimeOf(i);
    // The falling pitch is what makes a zap; a faint wobble keeps it alive.
    const double hz = Glide(t, 2900, 320, 0.038) * (1 + 0.03 * std::sin(2 * kPi * 55 * t));
    phase += 2 * kPi * hz / kRate;
    phase2 += 2 * kPi * hz * 1.503 / kRate;
    const double tone = 0.6 * std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase) +
                        0.3 * std::sin(phase2) * std::exp(-t / 0.03);
    const double spark = click.Process(noise.White()) * std::exp(-t / 0.004);
    s[i] = tone * Decay(t, 0.002, 0.07) + 0.5 * spark;
  }
  FadeIn(s, 0.0005);
  FadeOut(s, 0.03);
  NormalizePeak(s, -10.5);
  return s;
}

Signal RocketLaunch() {
  Signal s = Silence(1.2);
  Noise noise(0x50C7E7);
  BrownNoise rumble(0xB0D7);
  Biquad rush, body;
  body.SetLowPass(300, 0.7);
  Boom thump(120, 42, 0.06);
  Crackle sparks(0xC7AC, 0.0012);
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = TimeOf(i);
    // The rushing band rises as the motor lights, then falls away as it leaves.
    const double centre = t < 0.22 ? 450 + 2300 * (t / 0.22) : Glide(t - 0.22, 2750, 550, 0.45);
    // The two branches meet at 450 + 2300 = 2750 Hz when t is 0.22, so the centre does not jump.
    // Setting the band anew each sample keeps the filter's history.
    rush.SetBandPass(centre, 0.9);
    const double whoosh = rush.Process(noise.White()) * Decay(t, 0.035, 0.42);
    const double low = body.Process(rumble.Next()) * Decay(t, 0.02, 0.3);
    const double ignition = thump.Next(t) * Decay(t, 0.003, 0.07);
    const double crackle = sparks.Next(t, [](double u) { return 900 * std::exp(-u / 0.25); });
    s[i] = 1.6 * whoosh + 1.2 * low + 0.7 * ignition + 0.18 * crackle;
  }
  FadeIn(s, 0.0005);
  FadeOut(s, 0.12);
  NormalizePeak(s, -11.0);
  return s;
}

Signal LaserHit() {
  Signal s = Silence(0.35);
  Noise noise(0x41E7);
  Biquad hiss, crackleTone;
  hiss.SetHighPass(1600, 0.7);
  crackleTone.SetBandPass(3200, 0.8);
  Crackle crackle(0xC4AC1E, 0.0015);
  Boom thud(190, 90, 0.03);
  double ping = 0, ring = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = TimeOf(i);
    const double burst = hiss.Process(noise.White()) * Decay(t, 0.001, 0.018);
    const double sparks = crackleTone.Process(crackle.Next(t, [](double u) { return 2600 * std::exp(-u / 0.07); }));
    // A short ring-modulated ping: the metallic sting of the hit.
    ping += 2 * kPi * 1850 / kRate;
    // The product of the 1850 Hz and 470 Hz sines holds the tones 1380 Hz and 2320 Hz, their
    // difference and sum.
    ring += 2 * kPi * 470 / kRate;
    const double sting = std::sin(ping) * std::sin(ring) * Decay(t, 0.001, 0.045);
    const double body = thud.Next(t) * Decay(t, 0.002, 0.03);
    s[i] = 0.8 * burst + 1.4 * sparks + 0.35 * sting + 0.45 * body;
  }
  FadeIn(s, 0.0005);
  FadeOut(s, 0.06);
  NormalizePeak(s, -10.0);
  return s;
}

Signal RocketImpact() {
  Signal s = Silence(1.1);
  Noise noise(0x12A9AC7);
  Biquad blast, debrisTone;
  debrisTone.SetLowPass(2600, 0.7);
  Boom boom(96, 36, 0.16);
  Crackle debris(0xDEB815, 0.002);
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = TimeOf(i);
    // The corner closes as the blast fades: 4500 Hz at first, about 1830 Hz after 0.12 s, then on
    // towards 280 Hz.
    blast.SetLowPass(Glide(t, 4500, 280, 0.12), 0.8);
    const double roar = blast.Process(noise.White()) * Decay(t, 0.002, 0.2);
    const double body = boom.Next(t) * Decay(t, 0.003, 0.26);
    const double bits = debrisTone.Process(debris.Next(t, [](double u) { return 320 * std::exp(-u / 0.3); }));
    s[i] = 1.0 * body + 1.1 * roar + 0.5 * bits;
  }
  FadeIn(s, 0.0005);
  FadeOut(s, 0.15);
  NormalizePeak(s, -9.5);
  return s;
}

Signal ShipExplosion() {
  Signal s = Silence(2.2);
  Noise noise(0x5417E);
  BrownNoise rumble(0x7E11B);
  Biquad blast, deep, after, debrisTone;
  deep.SetLowPass(220, 0.7);
  after.SetLowPass(1400, 0.7);
  debrisTone.SetLowPass(3000, 0.7);
  Boom boom(72, 27, 0.35);
  Crackle debris(0xDEB, 0.0025);
  // Later blasts as the wreck breaks up: start (s), size.
  struct AfterBlast {
    double At, Size;
  };
  constexpr AfterBlast kAfter[] = {{0.27, 0.55}, {0.62, 0.42}, {1.04, 0.26}};
  // One Boom for each entry of kAfter, matched by index, as each keeps its own phase.
  Boom afterBooms[] = {Boom(64, 30, 0.12), Boom(58, 28, 0.12), Boom(52, 26, 0.12)};
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = TimeOf(i);
    blast.SetLowPass(Glide(t, 5200, 200, 0.28), 0.7);
    const double roar = blast.Process(noise.White()) * Decay(t, 0.004, 0.32);
    const double body = boom.Next(t) * Decay(t, 0.004, 0.55);
    const double low = deep.Process(rumble.Next()) * Decay(t, 0.015, 0.8);
    double later = 0;
    // Taken once outside the loop, since the after-blasts share this filter and it must advance
    // one step per sample.
    const double afterNoise = after.Process(noise.White());
    for (size_t k = 0; k < std::size(kAfter); ++k) {
      const double u = t - kAfter[k].At;
      // A blast that has not begun leaves its Boom untouched, so its phase starts from 0. At t =
      // 0.7 the first two sound, with u = 0.43 and 0.08.
      if (u < 0) continue;
      later +=
          kAfter[k].Size * (afterBooms[k].Next(u) * Decay(u, 0.004, 0.2) + 0.8 * afterNoise * Decay(u, 0.003, 0.1));
    }
    const double bits = debrisTone.Process(debris.Next(t, [](double u) { return 180 * std::exp(-u / 0.7); }));
    s[i] = 1.0 * body + 1.0 * roar + 2.2 * low + later + 0.45 * bits;
  }
  FadeIn(s, 0.0005);
  FadeOut(s, 0.35);
  NormalizePeak(s, -9.5);
  return s;
}

}  // namespace soundgen
