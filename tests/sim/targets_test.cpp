// One nearest-target rule, three searches: the ships' NearestTarget, a
// projectile's AimAtNearest over the ships looked at once, and with SSE2 the
// pair search for two projectiles at once. The best distance is kept
// rounded half to even and a later ship must beat that whole number, so ties
// at rounded-equal distances decide the target: all three must decide alike.
#include "sim/targets.h"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/projectile_engine.h"
#include "sim_fixture.h"

namespace skirmora::testing {
namespace {

// Where every search looks from.
constexpr double kFromX = 500;
constexpr double kFromY = 400;

struct Place {
  double DX, DY;  // from (kFromX, kFromY)
  bool Alive = true;
};

struct TieCase {
  const char* Name;
  std::vector<Place> Ships;  // ships 1, 2, ... in index order
  int32_t Self;
  int32_t Expected;  // 0: no target
};

// The ships lie straight right of, below or left of the place searched from.
const TieCase kTies[] = {
    {"50.3 then 50.2: 50.2 is not below 50, the first stays", {{0, 0}, {50.3, 0}, {0, 50.2}}, 1, 2},
    {"50.6 then 50.8: 50.8 is below 51, the second wins", {{0, 0}, {50.6, 0}, {0, 50.8}}, 1, 3},
    {"exactly equal: the lower index", {{0, 0}, {-50, 0}, {0, -50}}, 1, 2},
    {"equal and not whole: the lower index", {{0, 0}, {50.3, 0}, {0, 50.3}}, 1, 2},
    {"50.5 keeps 50 (half to even), which 50.6 does not beat", {{0, 0}, {50.5, 0}, {0, 50.6}}, 1, 2},
    {"51.5 keeps 52 (half to even), which 51.7 beats", {{0, 0}, {51.5, 0}, {0, 51.7}}, 1, 3},
    {"plainly nearer later", {{0, 0}, {80, 0}, {0, 79.4}}, 1, 3},
    {"three enemies: the second wins, the third only ties it", {{0, 0}, {50.6, 0}, {0, 50.2}, {-50.4, 0}}, 1, 3},
    {"three enemies: each beats the one before", {{0, 0}, {60.4, 0}, {0, 59.7}, {-59.6, 0}}, 1, 4},
    {"three enemies: the first stays", {{0, 0}, {30, 0}, {0, 30.4}, {-30.2, 0}}, 1, 2},
    {"a dead ship is skipped, however near", {{0, 0}, {10, 0, false}, {0, 50}}, 1, 3},
    {"a dead ship is skipped in a tie", {{0, 0}, {50.6, 0}, {0, 50.2, false}, {-50.9, 0}}, 1, 4},
    {"its own ship is skipped, however near", {{70, 0}, {0, 0}, {0, 60}}, 2, 3},
    {"the last ship searching", {{70, 0}, {0, 69.6}, {-69.7, 0}, {0, 0}}, 4, 3},
    {"a ship right on the spot", {{5, 5}, {0, 0}, {0, 1}}, 1, 2},
    {"no enemy alive", {{0, 0}, {30, 0, false}, {0, 30, false}}, 1, 0},
    {"alone", {{0, 0}, {0, 0, false}}, 1, 0},
    {"only nearer than 10000 counts", {{0, 0}, {10000, 0}}, 1, 0},
    {"9999.6 is nearer than 10000", {{0, 0}, {9999.6, 0}}, 1, 2},
};

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

// The aim a projectile at (kFromX, kFromY) should get in this game.
Aim AimAtShip(const Game& game, int32_t target) {
  if (target == 0) return Aim{false, {0, 0}};
  const Ship& s = game.World.Ships[target];
  return Aim{true, {s.X - kFromX, s.Y - kFromY}};
}

void ExpectSameAim(const Aim& got, const Aim& want, const std::string& where) {
  EXPECT_EQ(got.Found, want.Found) << where;
  if (got.Found && want.Found) {
    EXPECT_EQ(Bits(got.To.DX), Bits(want.To.DX)) << where;
    EXPECT_EQ(Bits(got.To.DY), Bits(want.To.DY)) << where;
  }
}

TEST(NearestTargetTies, EverySearchFindsTheSameShip) {
  // One game for each number of ships: setting one up takes a while.
  std::array<std::unique_ptr<SimGame>, kMaxShips + 1> games;
  for (const TieCase& c : kTies) {
    const size_t count = c.Ships.size();
    if (!games[count]) games[count] = std::make_unique<SimGame>(HotSeat(static_cast<int32_t>(count)));
    SimGame& sim = *games[count];
    Game& game = sim.game;
    for (int32_t j = 1; j <= game.ShipCount; ++j) {
      const Place& p = c.Ships[static_cast<size_t>(j - 1)];
      sim.ShipAt(j, kFromX + p.DX, kFromY + p.DY).Alive = p.Alive;
    }
    const std::string name = c.Name;

    EXPECT_EQ(NearestTarget(sim.step(), kFromX, kFromY, c.Self, kProjectileSearchStart), c.Expected) << name;

    Bullet b;
    b.X = kFromX;
    b.Y = kFromY;
    const Targets targets = LiveShips(sim.step(), c.Self);
    const Aim want = AimAtShip(game, c.Expected);
    ExpectSameAim(AimAtNearest(b, targets), want, name + ", projectile");

#if SKIRMORA_SSE2
    // Beside a projectile elsewhere, in either half: neither half may see the other's.
    Bullet other;
    other.X = kFromX + 300;
    other.Y = kFromY - 200;
    const Aim otherWant = AimAtNearest(other, targets);
    const TargetLanes lanes = InLanes(targets);
    Aim a0;
    Aim a1;
    AimPairAtNearest(b, other, lanes, a0, a1);
    ExpectSameAim(a0, want, name + ", pair, first half");
    ExpectSameAim(a1, otherWant, name + ", pair, beside it");
    AimPairAtNearest(other, b, lanes, a0, a1);
    ExpectSameAim(a0, otherWant, name + ", pair, beside it");
    ExpectSameAim(a1, want, name + ", pair, second half");
#endif
  }
}

}  // namespace
}  // namespace skirmora::testing
