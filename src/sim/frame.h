#pragma once
#include "state/game.h"

namespace skirmora {

// Brings every ship to life; the frame loop's first phase.
void SpawnAllShips(Game& game);

// One frame: keyboard, Escape, every ship's pipeline in index order, sparks,
// the frame-rate counter, the flip and the background for the next frame.
// Returns false, having done nothing after reading the keyboard, when
// Escape is down: the game is over, and ending it belongs to the launch.
bool RunFrame(Game& game);

// The game: spawns the ships, then runs frames until Escape is pressed.
void Start(Game& game);

void DrawHealthBar(Game& game, int32_t i);
void FrameRateCounter(Game& game);

}  // namespace skirmora
