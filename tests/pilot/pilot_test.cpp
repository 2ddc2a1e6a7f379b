#include "pilot/pilot.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pilot/duel.h"
#include "setup/headless_game.h"
#include "sim/frame.h"
#include "state/random.h"

namespace skirmora {
namespace {

// A headless game in which some ships are flown by pilots and the others by
// nobody; counts each ship's deaths and the frames of its last one.
struct PilotGame {
  HeadlessGame run;
  Game& game = run.State;
  PilotCrew crew;
  std::array<int32_t, kMaxShips> deaths{};
  std::array<int64_t, kMaxShips> lastDeath{};
  int64_t frame = 0;

  PilotGame(int32_t ships, const std::array<std::optional<PilotLevel>, kMaxShips>& levels, bool helpKeys = true,
            uint64_t seed = 1) {
    run.Launch({.ShipCount = ships, .ShowFPS = false, .HelpKeys = helpKeys});
    game.World.RandomPosition = game.Random->Seeded(static_cast<float>(seed));
    for (int32_t i = 1; i <= ships; ++i) {
      if (levels[static_cast<size_t>(i - 1)]) crew.Seat(i, *levels[static_cast<size_t>(i - 1)], seed);
    }
    crew.Board(game);
    SpawnAllShips(game);
  }

  void Play(int64_t frames) {
    for (int64_t f = 0; f < frames; ++f) {
      std::array<bool, kMaxShips> alive{};
      for (int32_t i = 1; i <= game.ShipCount; ++i) alive[static_cast<size_t>(i - 1)] = game.World.Ships[i].Alive;
      // Silent: long games need the rules, not the pictures.
      ASSERT_TRUE(TakeControls(game));
      StepFrame(game.World, RulesOf(game), game.KeyState, nullptr);
      ++frame;
      for (int32_t i = 1; i <= game.ShipCount; ++i) {
        if (alive[static_cast<size_t>(i - 1)] && !game.World.Ships[i].Alive) {
          ++deaths[static_cast<size_t>(i - 1)];
          lastDeath[static_cast<size_t>(i - 1)] = frame;
        }
      }
    }
  }
};

// Copies the snapshot as the rules will read it, after the pilots.
class SnapshotLog final : public ControlSource {
 public:
  void PressControls(const Game&, KeyStateArray& keys) override { Snapshots.push_back(keys); }
  std::vector<KeyStateArray> Snapshots;
};

// Everything a frame leaves that a trace shows, folded into one number.
uint64_t Digest(const Game& game) {
  uint64_t h = 1469598103934665603ULL;
  const auto mix = [&h](const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t n = 0; n < size; ++n) h = (h ^ bytes[n]) * 1099511628211ULL;
  };
  for (int32_t i = 1; i <= game.ShipCount; ++i) {
    const Ship& s = game.World.Ships[i];
    for (const double v : {s.X, s.Y, s.VX, s.VY, s.Health, s.ExplosionFrame}) mix(&v, sizeof v);
    for (const int32_t v : {s.Heading, s.LaserCooldown, s.RocketCooldown, s.BulletIndex}) mix(&v, sizeof v);
    const bool flags[] = {s.Alive, s.Exploding};
    mix(flags, sizeof flags);
    for (int32_t k = 1; k <= kBulletSlots; ++k) {
      const Bullet& b = s.Bullets[k];
      if (!b.Alive) continue;
      mix(&k, sizeof k);
      mix(&b.X, sizeof b.X);
      mix(&b.Y, sizeof b.Y);
      mix(&b.Heading, sizeof b.Heading);
    }
  }
  return h;
}

TEST(PilotLevels, NamesReadInAnyCase) {
  const struct {
    const char* Text;
    std::optional<PilotLevel> Level;
  } cases[] = {
      {"Cadet", PilotLevel::Cadet}, {"pilot", PilotLevel::Pilot}, {"ACE", PilotLevel::Ace}, {"aCe", PilotLevel::Ace},
      {"Ac", std::nullopt},         {"Aces", std::nullopt},       {"", std::nullopt},       {"Cadet ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePilotLevel(c.Text), c.Level) << c.Text;
  for (const PilotLevel level : kPilotLevels) EXPECT_EQ(ParsePilotLevel(PilotLevelName(level)), level);
}

// A ship that does nothing is shot down again and again, at every level,
// without the pilot dying on the way.
TEST(Pilots, KillASittingShipAgainAndAgain) {
  for (const PilotLevel level : kPilotLevels) {
    PilotGame g(2, {level, std::nullopt});
    g.Play(20000);
    EXPECT_GE(g.deaths[1], 10) << PilotLevelName(level);
    EXPECT_LE(g.deaths[0], g.deaths[1] / 5) << PilotLevelName(level);
  }
}

// Over a long game the best pilot clearly beats the weakest, with the help
// keys and without.
TEST(Pilots, AceBeatsCadet) {
  for (const bool helpKeys : {true, false}) {
    PilotGame g(2, {PilotLevel::Ace, PilotLevel::Cadet}, helpKeys);
    g.Play(50000);
    const int32_t aceKills = g.deaths[1];
    const int32_t cadetKills = g.deaths[0];
    EXPECT_GE(aceKills, 2 * cadetKills) << "help keys " << helpKeys;
    EXPECT_GE(aceKills - cadetKills, 20) << "help keys " << helpKeys;
  }
}

// A score reads as the rating difference it stands for; draws count half;
// the interval holds the estimate, and closes on it when every duel went
// alike.
TEST(DuelScores, ReadAsEloDifferences) {
  const struct {
    double Score;
    double Elo;
  } cases[] = {{0.5, 0}, {0.64, 99.95}, {0.76, 200.24}, {0.24, -200.24}, {10.0 / 11, 400}};
  for (const auto& c : cases) EXPECT_NEAR(EloOfScore(c.Score), c.Elo, 0.01) << c.Score;

  Tally even;
  for (int n = 0; n < 10; ++n) even.Add({.Wins = 6, .Draws = 2, .Losses = 2});
  EXPECT_DOUBLE_EQ(even.Score(), 0.7);
  EXPECT_NEAR(even.EloLow(), even.Elo(), 1e-3);  // ten duels alike leave no doubt
  Tally mixed = even;
  mixed.Add({.Wins = 1, .Draws = 0, .Losses = 9});
  mixed.Add({.Wins = 19, .Draws = 0, .Losses = 1});
  EXPECT_LT(mixed.EloLow(), mixed.Elo());
  EXPECT_GT(mixed.EloHigh(), mixed.Elo());
  EXPECT_EQ(mixed.Games(), 130);
}

// Each level beats the one below it by at least 100 Elo, counted kill by
// kill over two-minute duels from 32 seeds, each from both seats, with the
// help keys on and off: the interval must clear the mark, so that a step
// only just above it on these games does not pass. The bench's round robin
// (bench_pilots) gives the figures from many more games.
struct LevelStep {
  PilotLevel Stronger;
  PilotLevel Weaker;
  bool HelpKeys;
};

void PrintTo(const LevelStep& step, std::ostream* os) {
  *os << PilotLevelName(step.Stronger) << " against " << PilotLevelName(step.Weaker) << ", help keys "
      << (step.HelpKeys ? "on" : "off");
}

class PilotStrength : public testing::TestWithParam<LevelStep> {};

TEST_P(PilotStrength, EachLevelIsAClearStepAboveTheOneBelow) {
  const LevelStep& step = GetParam();
  HeadlessGame run;
  run.Launch({.ShipCount = 2, .ShowFPS = false, .HelpKeys = false});
  const Tally t = PlayMatch(run.State, step.Stronger, step.Weaker, step.HelpKeys, 32, 9000);
  EXPECT_GE(t.EloLow(), 100) << t.Wins() << " kills won, " << t.Draws() << " drawn, " << t.Losses()
                             << " lost: " << t.Elo() << " Elo, from " << t.EloLow() << " to " << t.EloHigh();
}

INSTANTIATE_TEST_SUITE_P(Steps, PilotStrength,
                         testing::Values(LevelStep{PilotLevel::Ace, PilotLevel::Pilot, true},
                                         LevelStep{PilotLevel::Pilot, PilotLevel::Cadet, true},
                                         LevelStep{PilotLevel::Ace, PilotLevel::Pilot, false},
                                         LevelStep{PilotLevel::Pilot, PilotLevel::Cadet, false}),
                         [](const testing::TestParamInfo<LevelStep>& info) {
                           return std::string(PilotLevelName(info.param.Stronger)) +
                                  std::string(PilotLevelName(info.param.Weaker)) +
                                  (info.param.HelpKeys ? "WithHelpKeys" : "WithoutHelpKeys");
                         });

// Two pilots of a level never settle into a stand-off: each keeps dying and
// coming back all game long.
TEST(Pilots, EvenFightsNeverStall) {
  constexpr int64_t kFrames = 100000;
  constexpr int64_t kLongestCalm = 10000;
  for (const PilotLevel level : kPilotLevels) {
    PilotGame g(2, {level, level});
    std::array<int64_t, 2> longest{};
    for (int64_t played = 0; played < kFrames; played += 500) {
      g.Play(500);
      for (size_t i = 0; i < 2; ++i) longest[i] = std::max(longest[i], g.frame - g.lastDeath[i]);
    }
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_LT(longest[i], kLongestCalm) << PilotLevelName(level) << " ship " << i + 1;
      EXPECT_GE(g.deaths[i], kFrames / kLongestCalm) << PilotLevelName(level) << " ship " << i + 1;
    }
  }
}

// A pilot game is the same game every time, and the same game as a hot-seat
// one in which players press the keys the pilots pressed.
TEST(Pilots, PlayTheSameAsThePlayersOfTheirKeys) {
  constexpr int64_t kFrames = 6000;
  const std::array<std::optional<PilotLevel>, kMaxShips> levels = {PilotLevel::Ace, PilotLevel::Pilot,
                                                                   PilotLevel::Cadet, std::nullopt};
  const auto fly = [&](std::vector<KeyStateArray>* keys) {
    PilotGame g(4, levels);
    SnapshotLog log;
    log.Snapshots.reserve(kFrames);
    g.game.ControlSources.push_back(&log);
    std::vector<uint64_t> digests;
    for (int64_t f = 0; f < kFrames; ++f) {
      g.Play(1);
      digests.push_back(Digest(g.game));
    }
    if (keys != nullptr) *keys = log.Snapshots;
    return digests;
  };
  std::vector<KeyStateArray> pressed;
  const std::vector<uint64_t> first = fly(&pressed);
  EXPECT_EQ(fly(nullptr), first);

  PilotGame players(4, {});
  ASSERT_TRUE(players.game.ControlSources.empty());
  size_t next = 0;
  players.run.Sys.KeyboardScript = [&](KeyStateArray& state) { state = pressed[next++]; };
  std::vector<uint64_t> replayed;
  for (int64_t f = 0; f < kFrames; ++f) {
    players.Play(1);
    replayed.push_back(Digest(players.game));
  }
  EXPECT_EQ(replayed, first);
  // Not a quiet game: ships died along the way.
  EXPECT_GT(players.deaths[0] + players.deaths[1] + players.deaths[2] + players.deaths[3], 5);
}

// With the help keys off no pilot touches them; with them on the better
// pilots use them (so the first half means something).
TEST(Pilots, HelpKeysOnlyWhenTheyWork) {
  for (const bool helpKeys : {false, true}) {
    PilotGame g(3, {PilotLevel::Ace, PilotLevel::Pilot, PilotLevel::Cadet}, helpKeys);
    SnapshotLog log;
    log.Snapshots.reserve(20000);
    g.game.ControlSources.push_back(&log);
    g.Play(20000);
    std::array<int64_t, 3> helpFrames{};
    for (const KeyStateArray& keys : log.Snapshots) {
      for (int32_t i = 1; i <= 3; ++i) {
        const Ship& s = g.game.World.Ships[i];
        if (keys[static_cast<size_t>(s.KeyHelp1)] || keys[static_cast<size_t>(s.KeyHelp2)]) {
          ++helpFrames[static_cast<size_t>(i - 1)];
        }
      }
    }
    if (!helpKeys) {
      EXPECT_EQ(helpFrames, (std::array<int64_t, 3>{0, 0, 0}));
    } else {
      EXPECT_GT(helpFrames[0], 0);
      EXPECT_GT(helpFrames[1], 0);
    }
  }
}

// A pilot flies only a ship in play, and never presses Escape even when its
// ship is bound to it.
TEST(Pilots, KeepToTheirShipAndNeverEndTheGame) {
  PilotGame g(2, {PilotLevel::Ace, std::nullopt});
  PilotCrew extra;
  extra.Seat(3, PilotLevel::Ace);
  extra.Board(g.game);
  EXPECT_EQ(g.game.ControlSources.size(), 1u);  // ship 3 is not in play

  KeyStateArray keys{};
  ComputerPilot stray(3, PilotLevel::Ace);
  stray.PressControls(g.game, keys);
  EXPECT_EQ(keys, KeyStateArray{});

  g.game.World.Ships[1].KeyFire1 = kEscapeCode;
  SnapshotLog log;
  log.Snapshots.reserve(3000);
  g.game.ControlSources.push_back(&log);
  g.Play(3000);  // a frame that saw Escape would fail here
  int64_t flying = 0;
  for (const KeyStateArray& keys : log.Snapshots) {
    EXPECT_EQ(keys[kEscapeCode], 0);
    const Ship& s = g.game.World.Ships[1];
    for (const int32_t code : {s.KeyUp, s.KeyDown, s.KeyFire2}) {
      flying += keys[static_cast<size_t>(code)] != 0 ? 1 : 0;
    }
  }
  EXPECT_GT(flying, 0);  // it still flies on its other keys
}

// Whatever is seated and cleared between boardings, the pilots among the
// game's control sources are exactly the crew's seated pilots of ships in
// play, after the other sources, which keep their order. A cleared pilot is
// destroyed at once, so the lists are compared by address only, and no frame
// runs with a wrong list.
TEST(PilotCrews, BoardExactlyTheSeatedPilotsOfShipsInPlay) {
  PilotGame g(3, {});
  PilotCrew& crew = g.crew;
  SnapshotLog pad, peer, late;
  std::vector<const ControlSource*> others = {&pad, &peer};
  g.game.ControlSources = {&pad, &peer};
  const struct {
    const char* What;
    std::function<void()> Change;
    std::vector<int32_t> Aboard;  // the ships whose pilots follow the others, in order
  } steps[] = {
      {"seat 2", [&] { crew.Seat(2, PilotLevel::Ace); }, {2}},
      {"clear 2", [&] { crew.Clear(2); }, {}},
      {"seat 1 and 3",
       [&] {
         crew.Seat(1, PilotLevel::Cadet);
         crew.Seat(3, PilotLevel::Pilot);
       },
       {1, 3}},
      {"another source after them",
       [&] {
         g.game.ControlSources.push_back(&late);
         others.push_back(&late);
       },
       {1, 3}},
      {"clear 1, seat 2 again",
       [&] {
         crew.Clear(1);
         crew.Seat(2, PilotLevel::Pilot);
       },
       {2, 3}},
      {"seat 4, not in play", [&] { crew.Seat(4, PilotLevel::Ace); }, {2, 3}},
      {"four ships", [&] { g.game.ShipCount = 4; }, {2, 3, 4}},
      {"three ships again", [&] { g.game.ShipCount = 3; }, {2, 3}},
      {"clear 2", [&] { crew.Clear(2); }, {3}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.What);
    step.Change();
    crew.Board(g.game);
    std::vector<const ControlSource*> expected = others;
    for (const int32_t ship : step.Aboard) expected.push_back(crew.At(ship));
    ASSERT_EQ(std::vector<const ControlSource*>(g.game.ControlSources.begin(), g.game.ControlSources.end()), expected);
  }

  // The cleared pilot flies no more; the one left does.
  SnapshotLog log;
  log.Snapshots.reserve(200);
  g.game.ControlSources.push_back(&log);
  g.Play(200);
  std::array<int64_t, 3> held{};
  for (const KeyStateArray& keys : log.Snapshots) {
    for (int32_t i = 2; i <= 3; ++i) {
      const Ship& s = g.game.World.Ships[i];
      for (const int32_t code :
           {s.KeyLeft, s.KeyRight, s.KeyUp, s.KeyDown, s.KeyFire1, s.KeyFire2, s.KeyHelp1, s.KeyHelp2}) {
        held[static_cast<size_t>(i - 1)] += keys[static_cast<size_t>(code)] != 0 ? 1 : 0;
      }
    }
  }
  EXPECT_EQ(held[1], 0);
  EXPECT_GT(held[2], 0);
}

// A pilot's ship is its own: keys held on the keyboard for its controls are
// let go, except one another ship is bound to as well; its two unused
// controls and Escape are left alone.
TEST(Pilots, LetGoOfTheirShipsKeysOnTheKeyboard) {
  PilotGame g(2, {std::nullopt, std::nullopt});
  Ship& ship = g.game.World.Ships[2];
  ship.Alive = false;  // a dead ship's pilot holds nothing but its homing key
  g.game.World.Ships[1].KeyFire3 = ship.KeyUp;
  KeyStateArray keys{};
  for (const int32_t code : {ship.KeyLeft, ship.KeyRight, ship.KeyUp, ship.KeyDown, ship.KeyFire1, ship.KeyFire2,
                             ship.KeyHelp1, ship.KeyFire3, ship.KeyArmour, kEscapeCode}) {
    keys[static_cast<size_t>(code)] = 128;
  }
  ComputerPilot pilot(2, PilotLevel::Pilot);
  pilot.PressControls(g.game, keys);
  const auto down = [&keys](int32_t code) { return keys[static_cast<size_t>(code)] != 0; };
  for (const int32_t code : {ship.KeyLeft, ship.KeyRight, ship.KeyDown, ship.KeyFire1, ship.KeyFire2, ship.KeyHelp1}) {
    EXPECT_FALSE(down(code)) << code;
  }
  EXPECT_TRUE(down(ship.KeyHelp2));  // its shots home while it is dead
  EXPECT_TRUE(down(ship.KeyUp));     // ship 1 is bound to it too
  EXPECT_TRUE(down(ship.KeyFire3));
  EXPECT_TRUE(down(ship.KeyArmour));
  EXPECT_TRUE(down(kEscapeCode));
}

}  // namespace
}  // namespace skirmora
