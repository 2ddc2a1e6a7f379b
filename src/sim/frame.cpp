/*
 * Advances the world by one frame and then shows and sounds the result. RunFrame takes the
 * controls, lets StepFrame change the world and record its effects in game.Output, and has
 * PlayOutput carry out that record in order, so a later picture covers an earlier one. With a
 * Driver set, the driver takes over both the controls and the step, and only the playing is
 * shared.
 */
#include "sim/frame.h"

#include <array>
#include <charconv>
#include <cstring>

#include "audio/playring.h"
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

constexpr int32_t kExplosionCell = 120;  // the explosion strip's cells are this wide and high
constexpr int32_t kBarWidth = 400;       // a full health bar, and its frame

// Anything that is not a laser is looked up among the rockets, so callers check IsProjectile first
// when the item's kind is not yet known.
const Surface& ProjectilePicture(const Game& game, const OutputItem& item) {
  const auto& sprites = item.What == Effect::Laser ? game.LaserSurf[item.Ship] : game.RocketSurf[item.Ship];
  return *sprites[static_cast<size_t>(item.Detail)];
}

bool IsProjectile(const OutputItem& item) { return item.What == Effect::Laser || item.What == Effect::Rocket; }

}  // namespace

RulesSettings RulesOf(const Game& game) { return {game.ShipCount, game.HelpKeys, game.Random.get()}; }

void SpawnAllShips(WorldState& world, const RulesSettings& settings) {
  const KeyStateArray none{};
  // The null output makes the spawning silent; ships count from 1.
  Step step{world, settings, none, nullptr};
  for (int32_t i = 1; i <= settings.ShipCount; ++i) SpawnShip(step, i);
}

void StepFrame(WorldState& world, const RulesSettings& settings, const KeyStateArray& controls, FrameOutput* out) {
  if (out != nullptr) out->Clear();
  Step step{world, settings, controls, out};
  const int32_t shipCount = settings.ShipCount;
  for (int32_t i = 1; i <= shipCount; ++i) {
    // A hit only lowers Health, so a ship brought to zero after its own turn lives on until this
    // test in the next frame.
    DeathTest(step, i);
    if (world.Ships[i].Alive) {
      ControlAndMotion(step, i);
      FireWeapons(step, i);
    }
    ProjectilesAndHits(step, i);
    // Alive is read afresh here, so a ship that died during ProjectilesAndHits is not drawn.
    if (world.Ships[i].Alive) DrawShip(step, i);
    if (world.Ships[i].Exploding) ExplosionStep(step, i);
    DrawHealthBar(step, i);
  }
  SparkStep(step);
  world.Frame += 1;
}

void PlayOutput(Game& game, const FrameOutput& out, bool sounds) {
  Surface& back = *game.BackBuffer;
  const std::span<const OutputItem> items = out.Items();
  for (size_t n = 0; n < items.size(); ++n) {
    const OutputItem& item = items[n];
    switch (item.What) {
      case Effect::Ship:
        back.BltFast(item.X, item.Y, *game.ShipSurf[item.Ship][static_cast<size_t>(item.Detail)], game.ShipRect,
                     DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
        break;
      case Effect::Laser:
      case Effect::Rocket:
        // A busy frame's projectile pictures change every frame and few are
        // in a cache, so each is fetched from memory while the ones before
        // it are drawn: its surface two projectiles ahead, its pixels one ahead.
        if (n + 2 < items.size() && IsProjectile(items[n + 2])) ProjectilePicture(game, items[n + 2]).PrefetchObject();
        if (n + 1 < items.size() && IsProjectile(items[n + 1])) back.FetchAhead(ProjectilePicture(game, items[n + 1]));
        back.BltFast(item.X, item.Y, ProjectilePicture(game, item), game.BulletRect,
                     DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
        break;
      case Effect::Explosion: {
        const int32_t c = item.Detail;
        // Detail is the cell's number in the strip: cell 3 spans x from 360 to 480.
        game.ExpRect = Rect{kExplosionCell * c, 0, kExplosionCell * c + kExplosionCell, kExplosionCell};
        back.BltFast(item.X, item.Y, *game.ExpSurf, game.ExpRect, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
        break;
      }
      case Effect::Spark: back.BltFast(item.X, item.Y, *game.SparkSurf, game.SparkRect, DDBLTFAST_WAIT); break;
      case Effect::Bar:
        // Bar and BarFrame share LiveRect, so each sets Right before its blit; otherwise the frame
        // would be cut to the health last drawn.
        game.LiveRect.Right = item.Detail;
        back.BltFast(item.X, item.Y, *game.ShipLive[item.Ship], game.LiveRect, DDBLTFAST_WAIT);
        break;
      case Effect::BarFrame:
        game.LiveRect.Right = kBarWidth;
        back.BltFast(item.X, item.Y, *game.ShipLiveAll, game.LiveRect, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY);
        break;
      case Effect::Sound:
        // For a sound, the item's Ship field carries the ring, not a ship.
        if (sounds) PlayRingBuffer(game.RingOf(static_cast<Ring>(item.Ship)), item.Detail);
        break;
    }
  }
}

bool TakeControls(Game& game) {
  game.KeyboardDevice->GetDeviceStateKeyboard(game.KeyState);
  // The sources add their presses after the keyboard's snapshot, which would otherwise overwrite
  // them, and before the Escape test, so they can end the game too.
  for (ControlSource* source : game.ControlSources) source->PressControls(game, game.KeyState);
  return game.KeyState[kEscapeCode] == 0;
}

bool RunFrame(Game& game) {
  if (game.Driver != nullptr) {
    if (!game.Driver->StepShown(game)) return false;
  } else {
    if (!TakeControls(game)) return false;
    StepFrame(game.World, RulesOf(game), game.KeyState, &game.Output);
  }
  PlayOutput(game, game.Output);
  if (game.ShowFPS) FrameRateCounter(game);
  game.Primary->Flip(nullptr, 0);
  // Drawn after the flip, so the next frame's pictures land on a fresh background instead of old
  // ones.
  game.BackBuffer->BltFast(0, 0, *game.BackgroundSurf, Rect{}, DDBLTFAST_WAIT);
  return true;
}

void Start(Game& game) {
  SpawnAllShips(game);
  while (RunFrame(game)) {
  }
}

void DrawHealthBar(Step& step, int32_t i) {
  const Point at = kBarCorners[static_cast<size_t>(i - 1)];
  // Four pixels for each point of health: 100 fills the 400 of kBarWidth, 50 gives 200.
  Show(step, Effect::Bar, at.X, at.Y, i, ToInt32(step.World.Ships[i].Health * 4));
  Show(step, Effect::BarFrame, at.X, at.Y, i);
}

// Counts frames until a second has passed, then keeps the count as text; that text is drawn every
// frame until the next refresh.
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
  // The prefix takes five bytes and one stays zero at the end, leaving 42 for the digits.
  const size_t room = sizeof text - 6;
  const size_t n = game.FPSText.size() < room ? game.FPSText.size() : room;
  std::memcpy(text + 5, game.FPSText.data(), n);
  game.BackBuffer->SetForeColor(0xFFFFFF);
  game.BackBuffer->DrawText(10, 750, std::string_view(text, 5 + n), false);
}

}  // namespace skirmora
