/*
 * Runs the game frame by frame until Escape is pressed. A frame turns the keyboard state into
 * controls, then takes the ships in index order through death, motion, fire, projectiles and
 * drawing, so a lower index acts first. Everything is drawn to the back buffer, which the flip
 * then shows.
 */
#include "sim/frame.h"

#include <array>
#include <charconv>
#include <cstring>

#include "sim/rules.h"
#include "state/rounding.h"

namespace skirmora {
namespace {

struct Point {
  int32_t X;
  int32_t Y;
};
// The health bar's corner of each ship.
constexpr std::array<Point, kMaxShips> kBarCorners = {{{20, 20}, {604, 20}, {20, 748}, {604, 748}}};

}  // namespace

void SpawnAllShips(Game& game) {
  for (int32_t i = 1; i <= game.ShipCount; ++i) SpawnShip(game, i);
}

bool RunFrame(Game& game) {
  game.KeyboardDevice->GetDeviceStateKeyboard(game.KeyState);
  for (ControlSource* source : game.ControlSources) source->PressControls(game, game.KeyState);
  if (Pressed(game, kEscapeCode)) return false;

  const int32_t shipCount = game.ShipCount;
  for (int32_t i = 1; i <= shipCount; ++i) {
    // Comes first, so a ship already shot down to 0 health dies before it can move or fire.
    DeathTest(game, i);
    if (game.Ships[i].Alive) {
      ControlAndMotion(game, i);
      FireWeapons(game, i);
    }
    // Outside the test for Alive: a dead ship's projectiles fly on. A collision in here can kill
    // the ship, hence the second test below.
    ProjectilesAndHits(game, i);
    if (game.Ships[i].Alive) DrawShip(game, i);
    if (game.Ships[i].Exploding) ExplosionStep(game, i);
    DrawHealthBar(game, i);
  }
  SparkStep(game);
  if (game.ShowFPS) FrameRateCounter(game);
  game.Primary->Flip(nullptr, 0);
  game.BackBuffer->BltFast(0, 0, *game.BackgroundSurf, Rect{}, DDBLTFAST_WAIT);
  return true;
}

void Start(Game& game) {
  SpawnAllShips(game);
  while (RunFrame(game)) {
  }
}

void DrawHealthBar(Game& game, int32_t i) {
  const Point at = kBarCorners[static_cast<size_t>(i - 1)];
  // Four pixels a point: health 75 gives 300, and 100 the full 400.
  game.LiveRect.Right = ToInt32(game.Ships[i].Health * 4);
  game.BackBuffer->BltFast(at.X, at.Y, *game.ShipLive[i], game.LiveRect, DDBLTFAST_WAIT);
  // The rectangle is shared by all ships, so the next blit needs its full width back.
  game.LiveRect.Right = 400;
  game.BackBuffer->BltFast(at.X, at.Y, *game.ShipLiveAll, game.LiveRect, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
}

void FrameRateCounter(Game& game) {
  game.FrameCounter += 1;
  // A steady clock, not the time of day: a counter read from the time of day
  // would freeze for a day after midnight.
  if (game.Sys.SteadySeconds() >= game.NextFPSRefresh) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, ToInt32(game.FrameCounter)).ptr;
    game.FPSText.assign(digits, end);
    game.NextFPSRefresh = game.Sys.SteadySeconds() + 1.0f;
    game.FrameCounter = 0;
  }
  // Built on the stack so the counter costs no allocation per frame.
  char text[48] = "FPS: ";
  // 42 characters: 48 less the prefix's 5 and one spare; longer text is cut.
  const size_t room = sizeof text - 6;
  const size_t n = game.FPSText.size() < room ? game.FPSText.size() : room;
  std::memcpy(text + 5, game.FPSText.data(), n);
  game.BackBuffer->SetForeColor(0xFFFFFF);
  game.BackBuffer->DrawText(10, 750, std::string_view(text, 5 + n), false);
}

}  // namespace skirmora
