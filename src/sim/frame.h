#pragma once
#include "setup/game.h"

namespace skirmora {

// Brings every ship to life; the frame loop's first phase.
void SpawnAllShips(Game& game);

// One frame: keyboard, Escape, every ship's pipeline in index order, sparks,
// the frame-rate counter, the flip and the background for the next frame.
void RunFrame(Game& game);

// The game: spawns the ships, then runs frames until Escape ends the program.
[[noreturn]] void Start(Game& game);

void DrawHealthBar(Game& game, int32_t i);
void FrameRateCounter(Game& game);

}  // namespace skirmora
