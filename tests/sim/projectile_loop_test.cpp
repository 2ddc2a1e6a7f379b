// The projectile loop of a ship flies all its projectiles in stages before it
// draws them and tests them for hits; the sparks keep their cosine and sine.
// Both must come out exactly as the plain slot-by-slot steps would
// (ProjectilesAndHitsInSlotOrder): the same state to the last bit and the
// same drawings and sounds in the same order.
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim_fixture.h"

namespace skirmora::testing {
namespace {

// What one game did, in terms that two games can compare: pictures and sound
// buffers by their place in the game, not by address.
struct Trace {
  std::vector<std::string> Blits;
  std::vector<std::string> Plays;
};

// Every projectile picture of the game by address, to name the drawn ones.
std::unordered_map<const Surface*, std::string> PictureNames(const Game& game) {
  std::unordered_map<const Surface*, std::string> names;
  for (int32_t i = 1; i <= kMaxShips; ++i) {
    for (size_t h = 0; h < 360; ++h) {
      names[game.LaserSurf[i][h].get()] = "laser " + std::to_string(i) + " " + std::to_string(h);
      names[game.RocketSurf[i][h].get()] = "rocket " + std::to_string(i) + " " + std::to_string(h);
    }
  }
  return names;
}

std::string SoundName(const Game& game, const DirectSoundBuffer* played) {
  const std::pair<const char*, const SoundRing*> rings[] = {{"laser", &game.LaserSounds},
                                                            {"rocket", &game.RocketSounds},
                                                            {"laser hit", &game.LaserExpSounds},
                                                            {"rocket hit", &game.RocketExpSounds},
                                                            {"ship", &game.ShipExpSounds}};
  for (const auto& [name, ring] : rings) {
    for (int32_t b = 1; b <= ring->Size; ++b) {
      if (ring->Buffers[b].get() == played) return std::string(name) + " " + std::to_string(b);
    }
  }
  return "other";
}

Trace TraceOf(const SimGame& sim, const BlitLog& log, const std::unordered_map<const Surface*, std::string>& pictures) {
  Trace t;
  for (const Blit& b : log.Blits) {
    const auto name = pictures.find(b.Source);
    t.Blits.push_back(std::to_string(b.X) + "," + std::to_string(b.Y) + " " +
                      (name == pictures.end() ? "other" : name->second));
  }
  for (const DirectSoundBuffer* played : sim.platform.Plays) t.Plays.push_back(SoundName(sim.game, played));
  return t;
}

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

void ExpectSameState(const Game& a, const Game& b, const std::string& where) {
  EXPECT_EQ(Bits(a.LastAngle), Bits(b.LastAngle)) << where;
  EXPECT_EQ(a.SparkIndex, b.SparkIndex) << where;
  for (int32_t i = 1; i <= a.ShipCount; ++i) {
    const Ship& s = a.Ships[i];
    const Ship& t = b.Ships[i];
    EXPECT_EQ(Bits(s.X), Bits(t.X)) << where << " ship " << i;
    EXPECT_EQ(Bits(s.Y), Bits(t.Y)) << where << " ship " << i;
    EXPECT_EQ(Bits(s.Health), Bits(t.Health)) << where << " ship " << i;
    EXPECT_EQ(s.Alive, t.Alive) << where << " ship " << i;
    EXPECT_EQ(s.Exploding, t.Exploding) << where << " ship " << i;
    EXPECT_EQ(s.ExplosionX, t.ExplosionX) << where << " ship " << i;
    EXPECT_EQ(s.ExplosionY, t.ExplosionY) << where << " ship " << i;
    for (int32_t k = 1; k <= kBulletSlots; ++k) {
      const Bullet& p = s.Bullets[k];
      const Bullet& q = t.Bullets[k];
      ASSERT_EQ(Bits(p.X), Bits(q.X)) << where << " ship " << i << " slot " << k;
      ASSERT_EQ(Bits(p.Y), Bits(q.Y)) << where << " ship " << i << " slot " << k;
      ASSERT_EQ(p.Heading, q.Heading) << where << " ship " << i << " slot " << k;
      ASSERT_EQ(p.Alive, q.Alive) << where << " ship " << i << " slot " << k;
    }
  }
  for (int32_t n = 1; n <= kSparkSlots; ++n) {
    const Spark& s = a.Sparks[n];
    const Spark& t = b.Sparks[n];
    ASSERT_EQ(s.X, t.X) << where << " spark " << n;
    ASSERT_EQ(s.Y, t.Y) << where << " spark " << n;
    ASSERT_EQ(s.Age, t.Age) << where << " spark " << n;
    ASSERT_EQ(s.Alive, t.Alive) << where << " spark " << n;
    ASSERT_EQ(Bits(s.Heading), Bits(t.Heading)) << where << " spark " << n;
  }
}

// One crowded moment: ships now and then on top of each other, projectiles
// around them and far out, some straight above or on a ship, so that
// collisions, hits by the lowest ship, hits on dead ships, ends at the
// bounds, GetAngle's kept angle and headings toward half degrees all happen.
void Crowd(SimGame& sim, std::mt19937& gen, int32_t shooter, bool homing) {
  Game& game = sim.game;
  std::uniform_real_distribution<double> unit(0, 1);
  const auto near = [&](double centre, double reach) { return centre + (unit(gen) * 2 - 1) * reach; };
  std::vector<double> randoms(4000);
  for (double& r : randoms) r = unit(gen);
  sim.Script(randoms);
  game.LastAngle = unit(gen) * 6;
  for (int32_t i = 1; i <= game.ShipCount; ++i) {
    Ship& s = sim.ShipAt(i, unit(gen) * 1024, unit(gen) * 768);
    if (i > 1 && unit(gen) < 0.3) {
      s.X = near(game.Ships[i - 1].X, 40);
      s.Y = near(game.Ships[i - 1].Y, 40);
    }
    s.Alive = unit(gen) < 0.8;
    s.Health = std::floor(unit(gen) * 120) - 10;
  }
  for (int32_t k = 1; k <= kBulletSlots; ++k) {
    const double pick = unit(gen);
    const Ship& aim = game.Ships[1 + static_cast<int32_t>(unit(gen) * game.ShipCount) % game.ShipCount];
    double x = unit(gen) * 1500 - 240;
    double y = unit(gen) * 1200 - 240;
    if (pick < 0.4) {
      x = near(aim.X, 45);
      y = near(aim.Y, 45);
    } else if (pick < 0.45) {
      x = aim.X;  // straight above or below the ship: no arctangent
      y = unit(gen) < 0.5 ? aim.Y : near(aim.Y, 60);
    } else if (pick < 0.55) {
      // Toward the ship at a half degree: the heading's rounding is decided
      // by GetAngle's last bits.
      const double radians = (std::floor(unit(gen) * 360) + 0.5) * M_PI / 180;
      const double length = 30 + unit(gen) * 300;
      x = aim.X - length * std::cos(radians);
      y = aim.Y - length * std::sin(radians);
    }
    Bullet& b = sim.BulletAt(shooter, k, x, y, static_cast<int32_t>(unit(gen) * 360),
                             unit(gen) < 0.5 ? kLaserKind : kRocketKind);
    b.Alive = unit(gen) < 0.7;
  }
  if (homing) {
    sim.Press({game.Ships[shooter].KeyHelp2});
  } else {
    sim.Press({});
  }
}

TEST(ProjectileLoop, SameAsSlotBySlot) {
  std::mt19937 gen(2024);
  int32_t hits = 0;
  int32_t collisions = 0;
  for (int32_t ships = 2; ships <= kMaxShips; ++ships) {
    // Set up once per number of ships: the rounds reuse the two games.
    SimGame staged(HotSeat(ships));
    SimGame plain(HotSeat(ships));
    const auto stagedPictures = PictureNames(staged.game);
    const auto plainPictures = PictureNames(plain.game);
    for (int32_t round = 0; round < 80; ++round) {
      const int32_t shooter = 1 + round % ships;
      const bool homing = round % 4 != 3;
      staged.game.HelpKeys = plain.game.HelpKeys = round % 7 != 6;
      const std::mt19937 start = gen;
      Crowd(staged, gen, shooter, homing);
      gen = start;
      Crowd(plain, gen, shooter, homing);
      staged.platform.Plays.clear();
      plain.platform.Plays.clear();
      BlitLog stagedLog(staged.game);
      BlitLog plainLog(plain.game);

      ProjectilesAndHits(staged.game, shooter);
      ProjectilesAndHitsInSlotOrder(plain.game, shooter);

      const std::string where = std::to_string(ships) + " ships, round " + std::to_string(round);
      ExpectSameState(staged.game, plain.game, where);
      const Trace a = TraceOf(staged, stagedLog, stagedPictures);
      const Trace b = TraceOf(plain, plainLog, plainPictures);
      EXPECT_EQ(a.Blits, b.Blits) << where;
      EXPECT_EQ(a.Plays, b.Plays) << where;
      for (const std::string& p : b.Plays) {
        hits += p.starts_with("laser hit") || p.starts_with("rocket hit") ? 1 : 0;
        collisions += p.starts_with("ship") ? 1 : 0;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
  // The crowd is busy enough to matter.
  EXPECT_GT(hits, 200);
  EXPECT_GT(collisions, 10);
}

// A spark's cosine and sine follow its heading, whoever sets it.
TEST(SparkStep, TakesTheCosineAndSineOfAChangedHeading) {
  SimGame sim;
  Game& game = sim.game;
  Spark& s = game.Sparks[3];
  s = Spark{500, 300, 0, 8, true, 0};
  SparkStep(game);
  EXPECT_EQ(s.X, 508);
  EXPECT_EQ(s.Y, 300);
  s.Heading = 90;
  SparkStep(game);
  EXPECT_EQ(s.X, 508);
  EXPECT_EQ(s.Y, 308);
  s = Spark{500, 300, 0, 8, true, 180};  // a new spark in the slot
  SparkStep(game);
  EXPECT_EQ(s.X, 492);
  EXPECT_EQ(s.Y, 300);
}

}  // namespace
}  // namespace skirmora::testing
