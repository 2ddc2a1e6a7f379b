// The frame as a step: the rules' state is one value that a copy saves and
// restores, every field of it in its hash, and a step shows and plays
// nothing itself, so it runs with no platform at all.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <type_traits>

#include "sim/frame.h"
#include "sim/rules.h"
#include "sim/sync_check.h"
#include "state/controls.h"
#include "state/fields.h"

namespace skirmora {
namespace {

// A game of the rules alone: four ships with their default keys, seeded.
struct RulesOnly {
  RulesOnly() {
    world.Ships.Resize(kMaxShips);
    for (int32_t i = 1; i <= kMaxShips; ++i) {
      for (int32_t c = 0; c < kControlCount; ++c) {
        world.Ships[i].*kControls[static_cast<size_t>(c)].Field =
            kDefaultBindings[static_cast<size_t>(i - 1)][static_cast<size_t>(c)];
      }
    }
    world.RandomPosition = random.Seeded(0.5f);
    SpawnAllShips(world, settings);
  }

  // Every ship's keys pressed at random, a few at a time, as players would.
  KeyStateArray KeysFor(std::mt19937& gen) const {
    KeyStateArray keys{};
    for (int32_t i = 1; i <= kMaxShips; ++i) {
      for (int32_t c = 0; c < kControlCount; ++c) {
        if (gen() % 3 == 0) keys[static_cast<size_t>(world.Ships[i].*kControls[static_cast<size_t>(c)].Field)] = 128;
      }
    }
    return keys;
  }

  SeededRandom random;
  RulesSettings settings{kMaxShips, true, &random};
  WorldState world;
};

// Every field as the hash sees it: change any one and the hash changes. A
// field added later is walked like the rest, so it cannot be forgotten.
TEST(WorldState, EveryFieldCountsInTheHash) {
  RulesOnly game;
  std::mt19937 gen(3);
  for (int frame = 0; frame < 120; ++frame) StepFrame(game.world, game.settings, game.KeysFor(gen), nullptr);
  const uint64_t hash = HashWorld(game.world);

  size_t leaves = 0;
  fields::ForEachLeaf(game.world, [&leaves](const auto&) { ++leaves; });
  auto changed = std::make_unique<WorldState>();
  for (size_t n = 0; n < leaves; ++n) {
    *changed = game.world;
    size_t at = 0;
    fields::ForEachLeaf(*changed, [&](auto& v) {
      if (at++ != n) return;
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, bool>) {
        v = !v;
      } else {
        v += 1;
      }
    });
    ASSERT_NE(HashWorld(*changed), hash) << "field " << n << " of " << leaves;
  }
  EXPECT_GT(leaves, size_t{kMaxShips * kBulletSlots * 7});
}

TEST(WorldState, NamesThePartThatDiffers) {
  RulesOnly game;
  const WorldState& a = game.world;
  struct Case {
    const char* Part;
    void (*Change)(WorldState&);
  };
  const Case cases[] = {
      {"ships", [](WorldState& w) { w.Ships[3].VX += 1e-12; }},
      {"ships", [](WorldState& w) { w.Ships.Entries[4].Alive = !w.Ships.Entries[4].Alive; }},
      {"projectiles", [](WorldState& w) { w.Ships[2].Bullets[150].Damage += 1; }},
      {"sparks", [](WorldState& w) { w.Sparks[7].HeadingCos += 1; }},
      {"sparks", [](WorldState& w) { w.SparkIndex += 1; }},
      {"random source", [](WorldState& w) { w.RandomPosition += 1; }},
      {"sound rings", [](WorldState& w) { w.RingPositions[4] += 1; }},
      {"kept angle", [](WorldState& w) { w.LastAngle = -w.LastAngle; }},  // 0 and -0 differ
      {"frame number", [](WorldState& w) { w.Frame += 1; }},
  };
  EXPECT_EQ(DifferingPart(a, a), nullptr);
  for (const Case& c : cases) {
    WorldState b = a;
    c.Change(b);
    EXPECT_STREQ(DifferingPart(a, b), c.Part);
    EXPECT_STREQ(DifferingPart(b, a), c.Part);
  }
}

// A game saved, played on, restored and played again, silently, comes to
// the same state bit for bit; the step that shows and plays leaves the
// state as the silent one does.
TEST(Step, RestoredAndReplayedSilentlyGivesTheSameGame) {
  RulesOnly game;
  std::mt19937 gen(11);
  std::vector<KeyStateArray> keys;
  for (int frame = 0; frame < 600; ++frame) keys.push_back(game.KeysFor(gen));
  auto out = std::make_unique<FrameOutput>();
  int32_t sounds = 0;
  for (size_t frame = 0; frame < keys.size(); frame += 8) {
    const WorldState saved = game.world;
    for (size_t n = frame; n < frame + 8; ++n) {
      StepFrame(game.world, game.settings, keys[n], out.get());
      for (const OutputItem& item : out->Items()) sounds += item.What == Effect::Sound;
    }
    const WorldState played = game.world;
    game.world = saved;
    for (size_t n = frame; n < frame + 8; ++n) StepFrame(game.world, game.settings, keys[n], nullptr);
    ASSERT_EQ(DifferingPart(played, game.world), nullptr) << "frames " << frame << " on";
  }
  EXPECT_EQ(game.world.Frame, 600);
  EXPECT_GT(sounds, 100);  // a game with shots, hits and deaths, not an empty one
}

// The rings move on with every sound, in a silent step too, each at its
// own size, and the output names the buffer.
TEST(Step, EachRingWrapsAtItsOwnSize) {
  WorldState world;
  const RulesSettings settings;
  const KeyStateArray keys{};
  FrameOutput out;
  Step step{world, settings, keys, &out};
  for (int32_t ring = 0; ring < kRings; ++ring) {
    const int32_t size = kRingSizes[static_cast<size_t>(ring)];
    out.Clear();
    for (int32_t play = 1; play <= size + 1; ++play) PlayRing(step, static_cast<Ring>(ring));
    ASSERT_EQ(out.Items().size(), static_cast<size_t>(size + 1));
    for (int32_t play = 1; play <= size + 1; ++play) {
      const OutputItem& item = out.Items()[static_cast<size_t>(play - 1)];
      EXPECT_EQ(item.What, Effect::Sound);
      EXPECT_EQ(item.Ship, ring);
      EXPECT_EQ(item.Detail, (play - 1) % size + 1) << "ring " << ring << ", play " << play;
    }
  }
  Step silent{world, settings, keys, nullptr};
  PlayRing(silent, Ring::ShipExp);
  EXPECT_EQ(world.RingPositions, (std::array<int32_t, kRings>{1, 1, 1, 1, 2}));
}

// Every ship firing into every ship at once, with all 600 projectiles in
// reach: the output has room for the busiest frame there can be.
TEST(Step, TheBusiestFrameFitsItsOutput) {
  RulesOnly game;
  for (int32_t i = 1; i <= kMaxShips; ++i) {
    Ship& s = game.world.Ships[i];
    s.X = 500 + 40 * i;
    s.Y = 400;
    for (Bullet& b : s.Bullets) b = Bullet{s.X + 1, 400, 0, true, 0, 20, kRocketKind};
  }
  KeyStateArray keys{};
  for (int32_t i = 1; i <= kMaxShips; ++i) {
    keys[static_cast<size_t>(game.world.Ships[i].KeyFire1)] = 128;
    keys[static_cast<size_t>(game.world.Ships[i].KeyFire2)] = 128;
  }
  auto out = std::make_unique<FrameOutput>();
  StepFrame(game.world, game.settings, keys, out.get());
  size_t sounds = 0;
  for (const OutputItem& item : out->Items()) sounds += item.What == Effect::Sound;
  EXPECT_GT(sounds, size_t{kMaxShips * kBulletSlots - 8});
  EXPECT_LE(out->Items().size(), kMostDraws + kMostSounds);
}

// A source that keeps a count of its own outside the state, as a careless
// change might: from its 200th value on it hands out other values, so
// frames played again go another way.
class CountingRandom final : public RandomSource {
 public:
  double Next(uint64_t& position) const override {
    const double v = seeded_.Next(position);
    return ++calls_ > 200 ? v / 2 : v;
  }
  uint64_t Seeded(float seed) const override { return seeded_.Seeded(seed); }

 private:
  SeededRandom seeded_;
  mutable int64_t calls_ = 0;
};

// A game checked against itself: the real rules pass at every depth; state
// kept outside WorldState fails, named by the frames played again and the
// part that went another way.
TEST(SyncCheck, PassesTheRulesAndCatchesStateKeptOutside) {
  for (const int32_t depth : {1, 8, 16}) {
    RulesOnly game;
    std::mt19937 gen(5);
    SyncCheck sync(depth);
    for (int frame = 1; frame <= 300; ++frame) {
      const KeyStateArray keys = game.KeysFor(gen);
      sync.Starting(game.world);
      StepFrame(game.world, game.settings, keys, nullptr);
      const auto difference = sync.Check(game.world, game.settings, keys);
      ASSERT_FALSE(difference) << "depth " << depth << ", frame " << frame << ": " << difference->Part;
    }
  }

  RulesOnly game;
  CountingRandom counting;
  game.settings.Random = &counting;
  std::mt19937 gen(5);
  SyncCheck sync(8);
  std::optional<SyncCheck::Difference> difference;
  int frame = 0;
  while (!difference && frame < 1000) {
    ++frame;
    const KeyStateArray keys = game.KeysFor(gen);
    sync.Starting(game.world);
    StepFrame(game.world, game.settings, keys, nullptr);
    difference = sync.Check(game.world, game.settings, keys);
  }
  ASSERT_TRUE(difference);
  EXPECT_EQ(difference->To, frame);
  EXPECT_EQ(difference->From, frame - 7);
  // A spark burst draws the values, so the sparks go another way first.
  EXPECT_STREQ(difference->Part, "sparks");
}

}  // namespace
}  // namespace skirmora
