// The projectile loop of a ship flies all its projectiles in stages before it
// draws them and tests them for hits; the sparks keep their cosine and sine.
// Both must come out exactly as the plain slot-by-slot steps would
// (ProjectilesAndHitsInSlotOrder): the same state to the last bit, every
// field of it, and the same drawings and sounds in the same order.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace skirmora::testing {
namespace {

// What a step showed and played, in order, as text a failure can print.
std::vector<std::string> OutputOf(const SimGame& sim) {
  std::vector<std::string> out;
  for (const OutputItem& item : sim.output.Items()) {
    out.push_back(std::to_string(static_cast<int>(item.What)) + " " + std::to_string(item.Ship) + " " +
                  std::to_string(item.Detail) + " at " + std::to_string(item.X) + "," + std::to_string(item.Y));
  }
  return out;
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
  game.World.LastAngle = unit(gen) * 6;
  for (int32_t i = 1; i <= game.ShipCount; ++i) {
    Ship& s = sim.ShipAt(i, unit(gen) * 1024, unit(gen) * 768);
    if (i > 1 && unit(gen) < 0.3) {
      s.X = near(game.World.Ships[i - 1].X, 40);
      s.Y = near(game.World.Ships[i - 1].Y, 40);
    }
    s.Alive = unit(gen) < 0.8;
    s.Health = std::floor(unit(gen) * 120) - 10;
  }
  for (int32_t k = 1; k <= kBulletSlots; ++k) {
    const double pick = unit(gen);
    const Ship& aim = game.World.Ships[1 + static_cast<int32_t>(unit(gen) * game.ShipCount) % game.ShipCount];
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
    sim.Press({game.World.Ships[shooter].KeyHelp2});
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
    for (int32_t round = 0; round < 80; ++round) {
      const int32_t shooter = 1 + round % ships;
      const bool homing = round % 4 != 3;
      staged.game.HelpKeys = plain.game.HelpKeys = round % 7 != 6;
      const std::mt19937 start = gen;
      Crowd(staged, gen, shooter, homing);
      gen = start;
      Crowd(plain, gen, shooter, homing);
      staged.output.Clear();
      plain.output.Clear();

      ProjectilesAndHits(staged.step(), shooter);
      ProjectilesAndHitsInSlotOrder(plain.step(), shooter);

      const std::string where = std::to_string(ships) + " ships, round " + std::to_string(round);
      const char* differs = DifferingPart(staged.game.World, plain.game.World);
      EXPECT_EQ(differs, nullptr) << where << ": " << differs;
      EXPECT_EQ(OutputOf(staged), OutputOf(plain)) << where;
      hits += plain.Played(Ring::LaserExp) + plain.Played(Ring::RocketExp);
      collisions += plain.Played(Ring::ShipExp);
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
  Spark& s = game.World.Sparks[3];
  s = Spark{500, 300, 0, 8, true, 0};
  SparkStep(sim.step());
  EXPECT_EQ(s.X, 508);
  EXPECT_EQ(s.Y, 300);
  s.Heading = 90;
  SparkStep(sim.step());
  EXPECT_EQ(s.X, 508);
  EXPECT_EQ(s.Y, 308);
  s = Spark{500, 300, 0, 8, true, 180};  // a new spark in the slot
  SparkStep(sim.step());
  EXPECT_EQ(s.X, 492);
  EXPECT_EQ(s.Y, 300);
}

}  // namespace
}  // namespace skirmora::testing
