#pragma once
// The rules of play, called by the frame loop in its fixed order.
#include <cstdint>

#include "setup/game.h"

namespace skirmora {

// Geometry.
double Distance(double x1, double y1, double x2, double y2);
// Degrees from (x1, y1) toward (x2, y2), 0..360; keeps its last angle in the game.
double GetAngle(Game& game, double x1, double y1, double x2, double y2);

// Spawn, death and explosion.
void SpawnShip(Game& game, int32_t i);
void KillShip(Game& game, int32_t i);
void ExplosionStep(Game& game, int32_t i);

// Ship control and motion.
void DeathTest(Game& game, int32_t i);
void ControlAndMotion(Game& game, int32_t i);
void DrawShip(Game& game, int32_t i);

// Weapons and projectiles.
void FireWeapons(Game& game, int32_t i);
void ProjectileStep(Game& game, int32_t i, int32_t k);

// Hits and collisions.
void CollisionTest(Game& game, int32_t i, int32_t j);
void HitTest(Game& game, int32_t i, int32_t k, int32_t j);

// Sparks.
void SparkBurst(Game& game, double x, double y);
void SparkStep(Game& game);

}  // namespace skirmora
