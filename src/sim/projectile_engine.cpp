// ProjectilesAndHits, a ship's projectile loop as the frame runs it: the
// same to the last bit as ProjectilesAndHitsInSlotOrder (weapons.cpp), its
// definition, but shaped for speed, as it is most of a busy frame.
//
// Slot by slot, each projectile waits on its own slow parts (the square
// roots of the nearest-target search, the arctangent of its heading) before
// the next one starts. Here the work goes in stages over all projectiles:
// every aim, then every heading, then every flight, then the drawings and
// hits. So the slow parts of one projectile overlap those of the next
// instead of waiting on each other, and with SSE2 two aims or four headings
// go at once.
//
// The stages may run ahead of the drawings and hits because after the first
// slot nothing in the loop moves a ship or ends one: collisions are tested
// with the first slot only, and a hit only lowers health (a ship dies at its
// next death test) and ends the projectile that hit. So the ships are looked
// at once, as they stand after the first slot's collision tests, and a
// flight reads nothing that a drawing or a hit changes.
//
// What can be seen still comes slot by slot in order: the drawings, the
// sounds, sparks and damage of the hits (the sparks draw random numbers),
// and GetAngle's kept last angle, which a heading taken in full may read.
#include "sim/projectile_engine.h"

#include <array>
#include <bit>

#include "platform/simd.h"
#include "sim/heading_estimate.h"
#include "sim/projectile_flight.h"
#include "sim/rules.h"
#include "sim/targets.h"

namespace skirmora {
namespace {

// The headings toward the first `count` aims, in `toward`, as GetAngle's
// steps give them, estimated where the estimate is sure and taken in full
// in slot order where it is not. An estimate leaves GetAngle's kept angle
// behind, but that angle is read only after the loop and by a heading taken
// in full that has no direction of its own (no arctangent, no vertical
// part): so it is brought up to date, from the last aim before, just before
// such a heading and at the end.
void TakeHeadings(Step& step, const std::array<Aim, kBulletSlots>& aims, size_t count,
                  std::array<int32_t, kBulletSlots>& toward) {
  std::array<size_t, kBulletSlots> unsure;  // in slot order
  size_t unsureCount = 0;
  size_t n = 0;
#if SKIRMORA_SSE2
  for (; n + 3 < count; n += 4) {
    for (int sure = EstimateHeadings(aims[n].To, aims[n + 1].To, aims[n + 2].To, aims[n + 3].To, &toward[n]);
         sure != 0xF; sure |= sure + 1) {
      unsure[unsureCount++] = n + static_cast<size_t>(std::countr_one(static_cast<unsigned>(sure)));
    }
  }
#endif
  for (; n < count; ++n) unsure[unsureCount++] = n;

  size_t done = 0;  // aims before this one have had their effect on the kept angle
  const auto catchUpTo = [&](size_t end) {
    for (size_t m = end; m > done; --m) {
      const Aim& last = aims[m - 1];
      if (last.Found) {
        AngleFromArctan(step, last.To.DX, last.To.DY, Arctan(last.To));
        break;
      }
    }
    done = end;
  };
  for (size_t u = 0; u < unsureCount; ++u) {
    const size_t at = unsure[u];
    if (!aims[at].Found) continue;
    // Only a heading that reads the kept angle needs it brought up to date;
    // any other sets it afresh.
    if (ReadsKeptAngle(aims[at].To.DX, aims[at].To.DY)) catchUpTo(at);
    toward[at] = HeadingToward(step, aims[at].To);
    done = at + 1;
  }
  catchUpTo(count);
}

}  // namespace

void ProjectilesAndHits(Step& step, int32_t i) {
  const int32_t count = step.Settings.ShipCount;
  Ship& ship = step.World.Ships[i];
  const bool homing = step.Settings.HelpKeys && Pressed(step, ship.KeyHelp2);
  OneBased<Bullet, kBulletSlots>& bullets = ship.Bullets;

  // The first slot as written: its collision tests may still end ships.
  if (bullets[1].Alive) ProjectileStep(step, i, 1);
  for (int32_t j = 1; j <= count; ++j) {
    CollisionTest(step, i, j);
    HitTest(step, i, 1, j);
  }

  const Targets targets = LiveShips(step, i);
  std::array<int32_t, kBulletSlots> flying;  // the live slots, in order
  std::array<Aim, kBulletSlots> aims;
  std::array<int32_t, kBulletSlots> toward;
  int32_t live = 0;
  for (int32_t k = 2; k <= kBulletSlots; ++k) {
    if (bullets[k].Alive) flying[static_cast<size_t>(live++)] = k;
  }
  int32_t aimed = 0;
  if (homing) {
#if SKIRMORA_SSE2
    const TargetLanes lanes = InLanes(targets);
    for (; aimed + 1 < live; aimed += 2) {
      const size_t at = static_cast<size_t>(aimed);
      AimPairAtNearest(bullets[flying[at]], bullets[flying[at + 1]], lanes, aims[at], aims[at + 1]);
    }
#endif
    for (; aimed < live; ++aimed) {
      const size_t at = static_cast<size_t>(aimed);
      aims[at] = AimAtNearest(bullets[flying[at]], targets);
    }
  }
  for (int32_t n = aimed; n < live; ++n) aims[static_cast<size_t>(n)] = Aim{false, {0, 0}};
  if (homing) TakeHeadings(step, aims, static_cast<size_t>(live), toward);
  for (int32_t n = 0; n < live; ++n) {
    const size_t at = static_cast<size_t>(n);
    FlyProjectile(bullets[flying[at]], aims[at].Found, toward[at]);
  }

#if SKIRMORA_SSE2
  // WithinReach's first test, against all four ships at once: a projectile
  // more than 26 from each ship on one axis or the other is in reach of
  // none, and most are. Places past the live ships are far from everything.
  static_assert(kMaxShips == 4);
  std::array<double, kMaxShips> nearX;
  std::array<double, kMaxShips> nearY;
  nearX.fill(1e9);
  nearY.fill(1e9);
  for (int32_t h = 0; h < targets.Hittable; ++h) {
    const size_t at = static_cast<size_t>(h);
    nearX[at] = targets.HitX[at];
    nearY[at] = targets.HitY[at];
  }
  const __m128d x01 = _mm_loadu_pd(&nearX[0]);
  const __m128d x23 = _mm_loadu_pd(&nearX[2]);
  const __m128d y01 = _mm_loadu_pd(&nearY[0]);
  const __m128d y23 = _mm_loadu_pd(&nearY[2]);
  const __m128d reach = _mm_set1_pd(kHitReach + 1);
  const __m128d sign = _mm_set1_pd(-0.0);
  const auto inReach = [&](__m128d sx, __m128d sy, __m128d bx, __m128d by) {
    const __m128d ax = _mm_andnot_pd(sign, _mm_sub_pd(sx, bx));
    const __m128d ay = _mm_andnot_pd(sign, _mm_sub_pd(sy, by));
    return _mm_and_pd(_mm_cmple_pd(ax, reach), _mm_cmple_pd(ay, reach));
  };
#endif
  for (int32_t n = 0; n < live; ++n) {
    Bullet& b = bullets[flying[static_cast<size_t>(n)]];
    DrawProjectile(step, i, b);
    // A projectile that has just left the bounds hits nothing.
    if (!b.Alive) continue;
#if SKIRMORA_SSE2
    const __m128d bx = _mm_set1_pd(b.X);
    const __m128d by = _mm_set1_pd(b.Y);
    if (_mm_movemask_pd(_mm_or_pd(inReach(x01, y01, bx, by), inReach(x23, y23, bx, by))) == 0) continue;
#endif
    for (int32_t h = 0; h < targets.Hittable; ++h) {
      const size_t at = static_cast<size_t>(h);
      if (WithinReach(b, targets.HitX[at], targets.HitY[at])) {
        ProjectileHit(step, b, step.World.Ships[targets.HitIndex[at]]);
        break;  // a projectile hits at most one ship: it is dead for the rest
      }
    }
  }
}

}  // namespace skirmora
