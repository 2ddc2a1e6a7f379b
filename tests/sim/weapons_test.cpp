#include <algorithm>
#include <cmath>
#include <vector>

#include "sim_fixture.h"

namespace skirmora::testing {
namespace {

// Ship 1's default keys.
constexpr int kFire1 = 156, kFire2 = 78, kHelp2 = 73;

class Weapons : public ::testing::Test {
 protected:
  SimGame sim{HotSeat(3)};
  Game& game = sim.game;
  void SetUp() override {
    for (int32_t i = 1; i <= 3; ++i) game.World.Ships[i].Alive = false;
  }
  // Frames (counted from 1) in which ship 1 fires with `key` held.
  std::vector<int> ShotFrames(int key, int frames) {
    sim.Press({key});
    std::vector<int> shots;
    for (int f = 1; f <= frames; ++f) {
      const int32_t before = game.World.Ships[1].BulletIndex;
      FireWeapons(sim.step(), 1);
      if (game.World.Ships[1].BulletIndex != before) shots.push_back(f);
    }
    return shots;
  }
};

TEST_F(Weapons, CooldownTimelines) {
  sim.ShipAt(1, 500, 400);
  EXPECT_EQ(ShotFrames(kFire1, 25), (std::vector<int>{1, 11, 21}));
  EXPECT_EQ(sim.Played(Ring::Laser), 3);
  EXPECT_EQ(game.World.Ships[1].LaserCooldown, 6);

  EXPECT_EQ(ShotFrames(kFire2, 401), (std::vector<int>{1, 201, 401}));
  EXPECT_EQ(sim.Played(Ring::Rocket), 3);

  // A ship back from an explosion keeps its cooldown: 150 frames to go.
  game.World.Ships[1].RocketCooldown = 150;
  EXPECT_EQ(ShotFrames(kFire2, 300), (std::vector<int>{150}));
}

TEST_F(Weapons, CooldownsRunDownWithoutTheKey) {
  Ship& s = sim.ShipAt(1, 500, 400);
  s.LaserCooldown = 3;
  s.RocketCooldown = 1;
  sim.Press({});
  FireWeapons(sim.step(), 1);
  EXPECT_EQ(s.LaserCooldown, 2);
  EXPECT_EQ(s.RocketCooldown, 0);
  FireWeapons(sim.step(), 1);
  EXPECT_EQ(s.RocketCooldown, 0);
}

TEST_F(Weapons, ShotsFillTheRing) {
  Ship& s = sim.ShipAt(1, 500, 400, 90);
  sim.Press({kFire1, kFire2});
  FireWeapons(sim.step(), 1);
  // Laser first, then rocket, in consecutive slots, 35 pixels ahead.
  EXPECT_EQ(s.BulletIndex, 2);
  const Bullet& laser = s.Bullets[1];
  const Bullet& rocket = s.Bullets[2];
  EXPECT_TRUE(laser.Alive);
  EXPECT_EQ(laser.X, 500 + 35 * std::cos(90 * M_PI / 180));
  EXPECT_EQ(laser.Y, 435);
  EXPECT_EQ(laser.Heading, 90);
  EXPECT_EQ(laser.Speed, 10);
  EXPECT_EQ(laser.Damage, 2);
  EXPECT_EQ(laser.Kind, kLaserKind);
  EXPECT_EQ(rocket.Speed, 5);
  EXPECT_EQ(rocket.Damage, 20);
  EXPECT_EQ(rocket.Kind, kRocketKind);

  // The 151st shot takes slot 1 whatever it holds.
  s.BulletIndex = 150;
  s.LaserCooldown = 0;
  s.Heading = 0;
  sim.Press({kFire1});
  FireWeapons(sim.step(), 1);
  EXPECT_EQ(s.BulletIndex, 1);
  EXPECT_EQ(s.Bullets[1].Heading, 0);
  EXPECT_EQ(s.Bullets[1].X, 535);
  EXPECT_EQ(s.Bullets[1].Y, 400);
}

TEST_F(Weapons, NoShotFromThisStepWhenOnCooldown) {
  Ship& s = sim.ShipAt(1, 500, 400);
  s.LaserCooldown = 2;
  s.RocketCooldown = 2;
  sim.Press({kFire1, kFire2});
  FireWeapons(sim.step(), 1);
  EXPECT_EQ(s.BulletIndex, 0);
  FireWeapons(sim.step(), 1);
  EXPECT_EQ(s.BulletIndex, 2);
}

// A target at a given direction from a projectile that stands still, so the
// direction stays put from frame to frame.
struct HomingCase {
  int32_t Heading;
  int32_t TargetAngle;
  int32_t AfterOne;
  int32_t AfterTwo;
};

class Homing : public Weapons, public ::testing::WithParamInterface<HomingCase> {};

TEST_P(Homing, TurnsTowardTheTarget) {
  const HomingCase c = GetParam();
  sim.ShipAt(1, 100, 100);
  const double a = c.TargetAngle * M_PI / 180;
  sim.ShipAt(2, 500 + 300 * std::cos(a), 400 + 300 * std::sin(a));
  Bullet& b = sim.BulletAt(1, 7, 500, 400, c.Heading);
  b.Speed = 0;
  sim.Press({kHelp2});
  ProjectileStep(sim.step(), 1, 7);
  EXPECT_EQ(b.Heading, c.AfterOne);
  ProjectileStep(sim.step(), 1, 7);
  EXPECT_EQ(b.Heading, c.AfterTwo);
}

INSTANTIATE_TEST_SUITE_P(Examples, Homing,
                         ::testing::Values(HomingCase{90, 60, 85, 81},      // d 30: t 5, then d 25: t 4
                                           HomingCase{90, 120, 95, 99},     // d -30: t -5
                                           HomingCase{350, 10, 357, 4},     // d 340: +7, then past 360
                                           HomingCase{10, 350, 3, 356},     // d -340: -7, then past 0
                                           HomingCase{90, 81, 88, 87},      // d 9: 1.5 rounds to 2
                                           HomingCase{90, 75, 88, 86},      // d 15: 2.5 rounds to 2
                                           HomingCase{90, 69, 86, 83},      // d 21: 3.5 rounds to 4
                                           HomingCase{90, 99, 92, 93},      // d -9: -2
                                           HomingCase{90, 87, 90, 90},      // d 3: 0.5 rounds to 0
                                           HomingCase{0, 180, 7, 14},       // d -180 still counts as the short way
                                           HomingCase{190, 9, 197, 204}));  // d 181: the other way round, +7

// The turn is a sixth of the difference rounded half to even, at most 7, and
// the other way round beyond 180: checked from every heading.
TEST_F(Weapons, HomingFromEveryHeading) {
  sim.ShipAt(1, 100, 100);
  sim.Press({kHelp2});
  for (const int32_t n : {0, 3, 90, 179, 180, 181, 270, 357, 359}) {
    const double a = n * M_PI / 180;
    sim.ShipAt(2, 500 + 300 * std::cos(a), 400 + 300 * std::sin(a));
    for (int32_t h = 0; h < 360; ++h) {
      Bullet& b = sim.BulletAt(1, 1, 500, 400, h);
      b.Speed = 0;
      ProjectileStep(sim.silent(), 1, 1);
      const int32_t d = h - n;
      const int32_t t = std::max(-7, std::min(7, static_cast<int32_t>(std::nearbyint(d / 6.0))));
      int32_t expected = d >= -180 && d <= 180 ? h - t : h + t;
      if (expected > 359) expected -= 360;
      if (expected < 0) expected += 360;
      ASSERT_EQ(b.Heading, expected) << "from " << h << " toward " << n;
    }
  }
}

TEST_F(Weapons, HomingNeedsHelpKeysATargetAndTheKey) {
  struct Case {
    const char* Name;
    bool HelpKeys;
    bool TargetAlive;
    bool KeyDown;
    bool ShooterAlive;
    int32_t Expected;
  };
  const Case cases[] = {
      {"homes", true, true, true, true, 85},          {"homes while its ship is dead", true, true, true, false, 85},
      {"help keys off", false, true, true, true, 90}, {"no other live ship", true, false, true, true, 90},
      {"key up", true, true, false, true, 90},
  };
  for (const auto& c : cases) {
    game.HelpKeys = c.HelpKeys;
    sim.ShipAt(1, 100, 100).Alive = c.ShooterAlive;
    const double a = 60 * M_PI / 180;
    sim.ShipAt(2, 500 + 300 * std::cos(a), 400 + 300 * std::sin(a)).Alive = c.TargetAlive;
    Bullet& b = sim.BulletAt(1, 1, 500, 400, 90);
    b.Speed = 0;
    if (c.KeyDown) {
      sim.Press({kHelp2});
    } else {
      sim.Press({});
    }
    ProjectileStep(sim.step(), 1, 1);
    EXPECT_EQ(b.Heading, c.Expected) << c.Name;
  }
}

// Each projectile picks its own nearest enemy, never its own ship.
TEST_F(Weapons, ProjectilesPickTheirOwnTargets) {
  sim.ShipAt(1, 300, 300);
  sim.ShipAt(2, 300, 600);  // below projectile 1
  sim.ShipAt(3, 900, 300);  // right of projectile 2
  Bullet& down = sim.BulletAt(1, 1, 300, 350, 45);
  Bullet& right = sim.BulletAt(1, 2, 700, 300, 45);
  down.Speed = right.Speed = 0;
  sim.Press({kHelp2});
  ProjectileStep(sim.step(), 1, 1);
  ProjectileStep(sim.step(), 1, 2);
  EXPECT_EQ(down.Heading, 52);   // toward 90
  EXPECT_EQ(right.Heading, 38);  // toward 0
}

TEST_F(Weapons, BoundsEndProjectilesButTheyAreStillDrawn) {
  struct Case {
    double X, Y;
    int32_t Heading;
    bool Alive;
  };
  const Case cases[] = {
      {1214, 400, 0, true}, {1214.5, 400, 0, false}, {-190, 400, 180, true}, {-190.5, 400, 180, false},
      {500, 958, 90, true}, {500, 958.5, 90, false}, {500, -190, 270, true}, {500, -190.5, 270, false},
  };
  for (const auto& c : cases) {
    sim.output.Clear();
    Bullet& b = sim.BulletAt(1, 3, c.X, c.Y, c.Heading);
    sim.Press({});
    ProjectileStep(sim.step(), 1, 3);
    EXPECT_EQ(b.Alive, c.Alive) << c.X << "," << c.Y;
    ASSERT_EQ(sim.output.Items().size(), 1u) << c.X << "," << c.Y;
  }
}

TEST_F(Weapons, MovesThenDrawsItsTurnedPicture) {
  struct Case {
    int32_t Kind;
    double X, Y;
    int32_t Heading;
    int32_t DrawX, DrawY;
  };
  // A laser moves 10, a rocket 5; the corner is (X - 21, Y - 21) rounded half to even.
  const Case cases[] = {
      {kLaserKind, 490.5, 300.5, 0, 480, 280},   // 500.5 - 21 = 479.5 -> 480; 279.5 -> 280
      {kRocketKind, 500, 296.5, 90, 479, 280},   // 301.5 - 21 = 280.5 -> 280
      {kRocketKind, 500.5, 300, 180, 474, 279},  // 495.5 - 21 = 474.5 -> 474
  };
  for (const auto& c : cases) {
    sim.output.Clear();
    sim.BulletAt(2, 9, c.X, c.Y, c.Heading, c.Kind);
    sim.Press({});
    ProjectileStep(sim.step(), 2, 9);
    ASSERT_EQ(sim.output.Items().size(), 1u);
    const OutputItem& d = sim.output.Items()[0];
    EXPECT_EQ(d.X, c.DrawX);
    EXPECT_EQ(d.Y, c.DrawY);
    EXPECT_EQ(d.What, c.Kind == kLaserKind ? Effect::Laser : Effect::Rocket);
    EXPECT_EQ(d.Ship, 2);
    EXPECT_EQ(d.Detail, c.Heading);

    // Played on the back buffer: the turned picture through the projectile rectangle.
    BlitLog log(game);
    PlayOutput(game, sim.output);
    ASSERT_EQ(log.Blits.size(), 1u);
    const auto& row = c.Kind == kLaserKind ? game.LaserSurf[2] : game.RocketSurf[2];
    EXPECT_EQ(log.Blits[0].X, c.DrawX);
    EXPECT_EQ(log.Blits[0].Source, row[static_cast<size_t>(c.Heading)].get());
    EXPECT_EQ(log.Blits[0].SourceRect, (Rect{0, 0, 45, 45}));
  }
}

// The turned pictures are magenta outside the sprite; with the colour key
// that magenta must not reach the screen.
TEST_F(Weapons, DrawsWithTheColourKey) {
  game.BackBuffer->BltColorFill(Rect{}, 0x123456);
  sim.BulletAt(1, 1, 490, 400, 0);
  sim.Press({});
  ProjectileStep(sim.step(), 1, 1);
  PlayOutput(game, sim.output);
  EXPECT_EQ(game.BackBuffer->Pixel(479, 379), 0x123456u);
  EXPECT_EQ(game.LaserSurf[1][0]->Pixel(0, 0), 0xFF00FFu);
}

}  // namespace
}  // namespace skirmora::testing
