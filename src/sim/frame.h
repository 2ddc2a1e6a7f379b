#pragma once
// The frame: the rules' step from one state to the next, which shows and
// plays nothing itself, and the loop that reads the controls, steps, and
// plays what the step made.
#include "sim/step.h"
#include "state/game.h"

namespace skirmora {

// What the rules read of the game's settings.
RulesSettings RulesOf(const Game& game);

// Brings every ship to life; the frame loop's first phase.
void SpawnAllShips(WorldState& world, const RulesSettings& settings);
inline void SpawnAllShips(Game& game) { SpawnAllShips(game.World, RulesOf(game)); }

// The rules' frame: every ship's pipeline in index order, then the sparks.
// What it shows and plays goes to `out` in order; with `out` null it is a
// silent step, for frames played again, with the very same state after it.
void StepFrame(WorldState& world, const RulesSettings& settings, const KeyStateArray& controls, FrameOutput* out);

// Shows and plays a step's output on the game's back buffer and sound rings;
// without `sounds`, only shows it (a frame drawn again, heard once already).
void PlayOutput(Game& game, const FrameOutput& out, bool sounds = true);

// The frame's controls: the keyboard's snapshot into KeyState, then every
// other control source's presses. False when Escape is down.
bool TakeControls(Game& game);

// One frame: keyboard and the other control sources, Escape, the step and
// its output (or, in network play, the driver's step of the frame to show), the frame-rate counter, the flip and the
// background for the next frame. Returns false, having done nothing after reading the controls, when Escape is down:
// the game is over, and ending it belongs to the launch.
bool RunFrame(Game& game);

// The game: spawns the ships, then runs frames until Escape is pressed.
void Start(Game& game);

void DrawHealthBar(Step& step, int32_t i);
void FrameRateCounter(Game& game);

}  // namespace skirmora
