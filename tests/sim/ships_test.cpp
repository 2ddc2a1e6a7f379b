/*
 * Follows a ship from spawning through its death and explosion to the respawn. Scripted random
 * values make the headings predictable. KillShip starts an explosion, ExplosionStep advances it
 * and adds its pictures to sim.output, and PlayOutput then copies them to the back buffer, where a
 * BlitLog records them. The log has to exist before PlayOutput runs, or it misses the copies.
 */
#include <map>

#include "sim_fixture.h"

namespace skirmora::testing {
namespace {

class Ships : public ::testing::Test {
 protected:
  SimGame sim{HotSeat(4)};
  Game& game = sim.game;
};

TEST_F(Ships, SpawnAtTheCornersWithARandomHeading) {
  // r x 359 rounded half to even.
  sim.Script({0.0, 0.5, 2.5 / 359, 0.9999});  // 2.5 rounds to 2
  SpawnAllShips(game);
  struct Expected {
    double X, Y;
    int32_t Heading;
  };
  // The corners lie 150 in from the edges of the 1024 x 768 field. Ships draw in index order: 0.5
  // x 359 = 179.5 goes to the even 180.
  const Expected expected[] = {{150, 150, 0}, {874, 150, 180}, {150, 618, 2}, {874, 618, 359}};
  for (int32_t i = 1; i <= 4; ++i) {
    const Ship& s = game.World.Ships[i];
    const Expected& e = expected[i - 1];
    EXPECT_EQ(s.X, e.X) << i;
    EXPECT_EQ(s.Y, e.Y) << i;
    EXPECT_EQ(s.Heading, e.Heading) << i;
    EXPECT_EQ(s.VX, 0);
    EXPECT_EQ(s.VY, 0);
    EXPECT_EQ(s.Health, 100);
    EXPECT_TRUE(s.Alive);
  }
}

TEST_F(Ships, SpawnKeepsCooldownsAndShots) {
  Ship& s = sim.ShipAt(2, 500, 400, 10);
  s.VX = 3;
  s.RocketCooldown = 150;
  s.LaserCooldown = 4;
  s.BulletIndex = 17;
  sim.BulletAt(2, 17, 10, 10, 0);
  s.Alive = false;
  sim.Script({0.25});
  SpawnShip(sim.step(), 2);
  EXPECT_EQ(s.VX, 0);
  EXPECT_EQ(s.Heading, 90);  // 89.75
  EXPECT_EQ(s.RocketCooldown, 150);
  EXPECT_EQ(s.LaserCooldown, 4);
  EXPECT_EQ(s.BulletIndex, 17);
  EXPECT_TRUE(s.Bullets[17].Alive);
}

TEST_F(Ships, KillShipStartsTheExplosionWhereItDied) {
  Ship& s = sim.ShipAt(1, 100.5, 300.5, 33);
  s.VX = 1.5;
  s.Health = 42;
  KillShip(sim.step(), 1);
  EXPECT_FALSE(s.Alive);
  EXPECT_TRUE(s.Exploding);
  // Half to even again: 100.5 gives 100 and 300.5 gives 300.
  EXPECT_EQ(s.ExplosionX, 100);
  EXPECT_EQ(s.ExplosionY, 300);
  // KillShip leaves the health as it was; setting it to 0 is up to DeathTest.
  EXPECT_EQ(s.Health, 42);
  EXPECT_EQ(s.VX, 1.5);
  EXPECT_EQ(s.Heading, 33);
  EXPECT_EQ(sim.Played(Ring::ShipExp), 1);

  sim.output.Clear();
  ExplosionStep(sim.step(), 1);
  BlitLog log(game);
  PlayOutput(game, sim.output);
  ASSERT_EQ(log.Blits.size(), 1u);
  // The 120-pixel cell is centred on the explosion: 100 - 60 = 40.
  EXPECT_EQ(log.Blits[0].X, 40);
  EXPECT_EQ(log.Blits[0].Y, 240);
  EXPECT_EQ(log.Blits[0].Source, game.ExpSurf.get());
  EXPECT_EQ(log.Blits[0].SourceRect, (Rect{0, 0, 120, 120}));
}

// 85 steps: 84 drawings with the frame counter 0 .. 20.75, then the respawn.
TEST_F(Ships, ExplosionTimeline) {
  sim.Script({0.5});
  Ship& s = sim.ShipAt(3, 501.5, 402.5);
  KillShip(sim.step(), 3);
  sim.output.Clear();
  int steps = 0;
  while (s.Exploding) {
    ExplosionStep(sim.step(), 3);
    ++steps;
    // Ends the test if the explosion never finishes.
    ASSERT_LE(steps, 100);
  }
  BlitLog log(game);
  PlayOutput(game, sim.output);
  EXPECT_EQ(steps, 85);
  ASSERT_EQ(log.Blits.size(), 84u);

  std::map<int32_t, int> shown;
  for (const Blit& b : log.Blits) {
    // 501.5 rounds to 502 and 402.5 to 402, each less 60.
    EXPECT_EQ(b.X, 442);
    EXPECT_EQ(b.Y, 342);
    EXPECT_EQ(b.SourceRect.Top, 0);
    EXPECT_EQ(b.SourceRect.Bottom, 120);
    EXPECT_EQ(b.SourceRect.Right - b.SourceRect.Left, 120);
    ++shown[b.SourceRect.Left / 120];
  }
  // The counter grows by 0.25 and is rounded half to even to pick the cell. Cell 1 gets 0.75, 1
  // and 1.25, while cell 2 also takes both halves, 1.5 to 2.5, hence 3 and 5.
  EXPECT_EQ(shown[0], 3);
  for (int32_t c = 1; c <= 19; c += 2) EXPECT_EQ(shown[c], 3) << "cell " << c;
  for (int32_t c = 2; c <= 20; c += 2) EXPECT_EQ(shown[c], 5) << "cell " << c;
  EXPECT_EQ(shown[21], 1);
  EXPECT_EQ(shown.size(), 22u);

  // Cells 20 and 21 lie past the strip and draw nothing: 78 pictures shown.
  int inside = 0;
  for (const Blit& b : log.Blits) inside += b.SourceRect.Right <= game.ExpSurf->Width() ? 1 : 0;
  EXPECT_EQ(inside, 78);

  EXPECT_EQ(s.ExplosionFrame, 0);
  EXPECT_TRUE(s.Alive);
  EXPECT_EQ(s.X, 150);
  EXPECT_EQ(s.Y, 618);
  EXPECT_EQ(s.Health, 100);
  EXPECT_EQ(s.Heading, 180);
}

}  // namespace
}  // namespace skirmora::testing
