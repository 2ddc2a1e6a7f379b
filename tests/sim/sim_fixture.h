#pragma once
// A game set up the way START leaves it, on the headless platform with blank
// pictures, plus small helpers to put ships and shots where a case needs them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "setup/headless_game.h"
#include "sim/frame.h"
#include "sim/rules.h"
#include "state/random.h"

namespace skirmora::testing {

// START's settings with the help keys on, which most rules need.
inline HotSeatSettings HotSeat(int32_t count, bool showFPS = false) {
  return {.ShipCount = count, .ShowFPS = showFPS, .HelpKeys = true};
}

class SimGame {
 public:
  explicit SimGame(const HotSeatSettings& settings = HotSeat(2)) { run_.Launch(settings); }

  // SpawnShip, bursts and every later draw take these values in order.
  void Script(std::vector<double> values) {
    game.Random = std::make_unique<ScriptedRandom>(std::move(values));
    game.World.RandomPosition = 0;
  }

  // The rules at work on this game's state, settings and KeyState, as a
  // rule called directly sees them; what they show and play goes to `output`.
  Step& step() { return StepInto(&output); }
  // The same with nothing shown or played, for a case that looks only at
  // the state, however many times it steps.
  Step& silent() { return StepInto(nullptr); }

  // The sounds of `ring` among what the rules made since `output` was cleared.
  int32_t Played(Ring ring) const {
    int32_t n = 0;
    for (const OutputItem& item : output.Items())
      n += item.What == Effect::Sound && item.Ship == static_cast<uint8_t>(ring);
    return n;
  }

  // The pictures of one kind among them.
  std::vector<OutputItem> Drawn(Effect what) const {
    std::vector<OutputItem> items;
    for (const OutputItem& item : output.Items()) {
      if (item.What == what) items.push_back(item);
    }
    return items;
  }

  Ship& ShipAt(int32_t i, double x, double y, int32_t heading = 0) {
    Ship& s = game.World.Ships[i];
    s.Alive = true;
    s.Exploding = false;
    s.Health = 100;
    s.X = x;
    s.Y = y;
    s.VX = 0;
    s.VY = 0;
    s.Heading = heading;
    return s;
  }

  Bullet& BulletAt(int32_t i, int32_t k, double x, double y, int32_t heading, int32_t kind = kLaserKind) {
    Bullet& b = game.World.Ships[i].Bullets[k];
    b.Alive = true;
    b.X = x;
    b.Y = y;
    b.Heading = heading;
    b.Kind = kind;
    b.Speed = kind == kLaserKind ? 10 : 5;
    b.Damage = kind == kLaserKind ? 2 : 20;
    return b;
  }

  // Exactly these keys down, in KeyState for direct rule calls and on the
  // keyboard for RunFrame.
  void Press(std::initializer_list<int> codes) {
    platform.PressOnly(codes);
    game.KeyState = platform.Keys;
  }

  // The plays of `ring` on the platform, as RunFrame makes them.
  int32_t PlaysOf(const SoundRing& ring) const {
    int32_t n = 0;
    for (const DirectSoundBuffer* played : platform.Plays) {
      for (int32_t b = 1; b <= ring.Size; ++b) {
        if (ring.Buffers[b].get() == played) ++n;
      }
    }
    return n;
  }

  int32_t LiveSparks() const {
    int32_t n = 0;
    for (const Spark& s : game.World.Sparks) n += s.Alive ? 1 : 0;
    return n;
  }

 private:
  Step& StepInto(FrameOutput* out) {
    settings_ = RulesOf(game);
    step_.emplace(Step{game.World, settings_, game.KeyState, out});
    return *step_;
  }

  HeadlessGame run_;
  RulesSettings settings_;
  std::optional<Step> step_;

 public:
  HeadlessPlatform& platform = run_.Sys;
  Game& game = run_.State;
  FrameOutput output;
};

// Records every copy onto the back buffer.
struct Blit {
  int32_t X;
  int32_t Y;
  const Surface* Source;
  Rect SourceRect;
};

class BlitLog final : public BlitObserver {
 public:
  explicit BlitLog(Game& game) : target_(*game.BackBuffer) { target_.SetBlitObserver(this); }
  ~BlitLog() override { target_.SetBlitObserver(nullptr); }
  void OnBltFast(int32_t x, int32_t y, const Surface& source, const Rect& rect) override {
    Blits.push_back({x, y, &source, rect});
  }
  void OnBlt(const Rect& dest, const Surface& source, const Rect& rect) override {
    Blits.push_back({dest.Left, dest.Top, &source, rect});
  }
  std::vector<Blit> Blits;

 private:
  Surface& target_;
};

}  // namespace skirmora::testing
