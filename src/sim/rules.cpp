// Placeholder bodies until the rules of play land; the frame loop already
// calls each rule in its place.
#include "sim/rules.h"

#include <cmath>

namespace skirmora {

double Distance(double x1, double y1, double x2, double y2) { return std::sqrt(std::pow(x2 - x1, 2) + std::pow(y2 - y1, 2)); }
double GetAngle(Game&, double, double, double, double) { return 0; }
void SpawnShip(Game& game, int32_t i) {
  game.Ships[i].Health = 100;
  game.Ships[i].Alive = true;
}
void KillShip(Game&, int32_t) {}
void ExplosionStep(Game&, int32_t) {}
void DeathTest(Game&, int32_t) {}
void ControlAndMotion(Game&, int32_t) {}
void DrawShip(Game&, int32_t) {}
void FireWeapons(Game&, int32_t) {}
void ProjectileStep(Game&, int32_t, int32_t) {}
void CollisionTest(Game&, int32_t, int32_t) {}
void HitTest(Game&, int32_t, int32_t, int32_t) {}
void SparkBurst(Game&, double, double) {}
void SparkStep(Game&) {}

}  // namespace skirmora
