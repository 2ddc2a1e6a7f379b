/*
 * Checks the contact rules: two ships colliding, and a projectile reaching a ship. Tests place
 * ships and projectiles at chosen distances, call CollisionTest or HitTest directly, then read the
 * world and the effects gathered in sim.output. A hit takes health and ends the projectile but
 * leaves the ship alive; DeathTest has to run afterwards to turn used-up health into a death.
 * World and output persist between table cases, so the loops reset what they count.
 */
#include "sim_fixture.h"
#include "state/rounding.h"

namespace skirmora::testing {
namespace {

class Hits : public ::testing::Test {
 protected:
  SimGame sim{HotSeat(3)};
  Game& game = sim.game;
  void SetUp() override {
    sim.Script({0.5});
    // ShipAt brings back the ships a test needs. One left alive at its starting place could
    // otherwise take part unnoticed.
    for (int32_t i = 1; i <= 3; ++i) game.World.Ships[i].Alive = false;
  }
  // Every ship j against projectile k of ship i, as the frame runs them.
  void HitAll(int32_t i, int32_t k) {
    // Upward from 1 and including the owner i: the tests for the lowest index and for a ship's own
    // projectiles rely on this.
    for (int32_t j = 1; j <= game.ShipCount; ++j) HitTest(sim.step(), i, k, j);
  }
};

TEST_F(Hits, ShipsCollideWithinThirtyTwo) {
  struct Case {
    double DX, DY;
    bool Alive1, Alive2;
    bool Collide;
  };
  const Case cases[] = {
      {32, 0, true, true, true},   {32.001, 0, true, true, false}, {0, -32, true, true, true},
      {-20, 20, true, true, true}, {10, 0, false, true, false},    {10, 0, true, false, false},
  };
  for (const auto& c : cases) {
    sim.output.Clear();
    sim.ShipAt(1, 500, 400).Alive = c.Alive1;
    sim.ShipAt(2, 500 + c.DX, 400 + c.DY).Alive = c.Alive2;
    CollisionTest(sim.step(), 1, 2);
    EXPECT_EQ(game.World.Ships[1].Exploding, c.Collide) << c.DX << "," << c.DY;
    EXPECT_EQ(game.World.Ships[2].Exploding, c.Collide) << c.DX << "," << c.DY;
    // Both ships explode and each plays its own sound, hence two.
    EXPECT_EQ(sim.Played(Ring::ShipExp), c.Collide ? 2 : 0);
  }
  // A ship never collides with itself.
  sim.ShipAt(3, 500, 400);
  CollisionTest(sim.step(), 3, 3);
  EXPECT_TRUE(game.World.Ships[3].Alive);
}

TEST_F(Hits, ProjectileHitsWithinTwentyFive) {
  struct Case {
    double DX, DY;
    int32_t Kind;
    bool Hit;
    double Health;
  };
  // (-15, 20) is exactly 25 away and still hits. (18, 18) is within 25 on both axes but misses, so
  // the straight-line distance decides.
  const Case cases[] = {
      {25, 0, kLaserKind, true, 98},       {0, -25, kRocketKind, true, 80},   {-15, 20, kLaserKind, true, 98},
      {25.001, 0, kLaserKind, false, 100}, {18, 18, kRocketKind, false, 100},  // 25.46
  };
  for (const auto& c : cases) {
    sim.output.Clear();
    // With the index back at 0 the burst fills slots 1 to 20, and wiping the sparks keeps an
    // earlier burst out of LiveSparks.
    game.World.SparkIndex = 0;
    for (Spark& s : game.World.Sparks) s = Spark{};
    sim.ShipAt(2, 600, 300);
    Bullet& b = sim.BulletAt(1, 4, 600 + c.DX, 300 + c.DY, 0, c.Kind);
    HitAll(1, 4);
    EXPECT_EQ(b.Alive, !c.Hit) << c.DX << "," << c.DY;
    EXPECT_EQ(game.World.Ships[2].Health, c.Health) << c.DX << "," << c.DY;
    EXPECT_EQ(sim.Played(Ring::LaserExp), c.Hit && c.Kind == kLaserKind ? 1 : 0);
    EXPECT_EQ(sim.Played(Ring::RocketExp), c.Hit && c.Kind == kRocketKind ? 1 : 0);
    EXPECT_EQ(sim.LiveSparks(), c.Hit ? 20 : 0);
    if (c.Hit) {
      // The burst starts at the projectile's rounded position, not at the ship: (-15, 20) gives
      // 585, 320.
      EXPECT_EQ(game.World.Sparks[1].X, ToInt32(600 + c.DX));
      EXPECT_EQ(game.World.Sparks[20].Y, ToInt32(300 + c.DY));
    }
  }
}

TEST_F(Hits, NothingHappensToDeadShipsOrWithDeadProjectiles) {
  sim.ShipAt(2, 600, 300).Alive = false;
  Bullet& b = sim.BulletAt(1, 1, 600, 300, 0);
  HitAll(1, 1);
  EXPECT_TRUE(b.Alive);
  sim.ShipAt(2, 600, 300);
  b.Alive = false;
  HitAll(1, 1);
  EXPECT_EQ(game.World.Ships[2].Health, 100);
  EXPECT_TRUE(sim.output.Items().empty());
}

TEST_F(Hits, OwnProjectilesHitToo) {
  sim.ShipAt(1, 600, 300);
  Bullet& b = sim.BulletAt(1, 150, 610, 300, 0, kRocketKind);
  HitAll(1, 150);
  EXPECT_FALSE(b.Alive);
  EXPECT_EQ(game.World.Ships[1].Health, 80);
}

TEST_F(Hits, OnlyTheLowestIndexIsHit) {
  sim.ShipAt(2, 600, 300);
  sim.ShipAt(3, 610, 300);
  sim.BulletAt(1, 1, 605, 300, 0);
  // Both ships are 5 away. Ship 2 is tested first and its hit ends the projectile, so ship 3's
  // test finds it dead.
  HitAll(1, 1);
  EXPECT_EQ(game.World.Ships[2].Health, 98);
  EXPECT_EQ(game.World.Ships[3].Health, 100);
}

TEST_F(Hits, HealthGoesBelowZeroAndTheDeathTestSetsZero) {
  Ship& s = sim.ShipAt(2, 600, 300);
  s.Health = 10;
  sim.BulletAt(1, 1, 600, 300, 0, kRocketKind);
  HitAll(1, 1);
  EXPECT_EQ(s.Health, -10);
  EXPECT_TRUE(s.Alive);
  DeathTest(sim.step(), 2);
  EXPECT_EQ(s.Health, 0);
  EXPECT_FALSE(s.Alive);
}

TEST_F(Hits, FiveRocketsOrFiftyLasersKill) {
  struct Case {
    int32_t Kind;
    int Shots;
  };
  // 5 x 20 and 50 x 2 both use up exactly the 100 health that ShipAt restores. The check before
  // each shot shows that the last one is needed.
  for (const Case c : {Case{kRocketKind, 5}, Case{kLaserKind, 50}}) {
    Ship& s = sim.ShipAt(2, 600, 300);
    for (int n = 1; n <= c.Shots; ++n) {
      EXPECT_GT(s.Health, 0) << n;
      sim.BulletAt(1, n, 600, 300, 0, c.Kind);
      HitAll(1, n);
    }
    EXPECT_EQ(s.Health, 0);
    DeathTest(sim.step(), 2);
    EXPECT_FALSE(s.Alive);
  }
}

}  // namespace
}  // namespace skirmora::testing
