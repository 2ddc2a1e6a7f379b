#include "setup/launch.h"

#include "gfx/initdx.h"
#include "setup/shutdown.h"
#include "sim/frame.h"
#include "state/controls.h"

namespace skirmora {

void Main(Game& game, const std::function<void(Game&)>& showOptions) {
  const double r = game.Random->Next();
  const float t = game.Sys.TimeOfDay();
  game.Random->Seed(static_cast<float>(t * r));

  game.Ships.Resize(kMaxShips);
  for (int32_t i = 1; i <= kMaxShips; ++i) game.Ships[i] = Ship{};
  for (int32_t i = 1; i <= kMaxShips; ++i) {
    for (int32_t c = 0; c < kControlCount; ++c) {
      game.Ships[i].*kControls[static_cast<size_t>(c)].Field =
          kDefaultBindings[static_cast<size_t>(i - 1)][static_cast<size_t>(c)];
    }
  }
  if (showOptions) showOptions(game);
}

bool PrepareGame(Game& game) {
  game.Ships.Resize(game.ShipCount);
  if (game.GameMode != "Hot seat") return false;
  game.ShipRect = Rect{0, 0, 45, 45};
  game.BulletRect = Rect{0, 0, 45, 45};
  game.SparkRect = Rect{0, 0, 3, 3};
  game.LiveRect.Left = 0;
  game.LiveRect.Top = 0;
  game.LiveRect.Bottom = 15;
  InitDX(game, game.Sys.GameWindow());
  return true;
}

void StartNetworkGame(Game& game, net::Session& session) {
  const net::StartGame& start = session.Start();
  // This machine's keys for its own ships, read before the host's replace them.
  session.Attach(game);
  net::TakeBindings(start, game);
  game.ShipCount = start.ShipCount;
  game.HelpKeys = start.HelpKeys;
  game.GameMode = "Hot seat";
  net::TakeRandom(start, game);
  if (!PrepareGame(game)) return;
  // Last, so that it reads what the pads pressed as this machine's own.
  game.ControlSources.push_back(&session);
  Start(game);
  session.Close();
  if (session.State() == net::Session::Phase::Failed) {
    game.DDraw->RestoreDisplayMode();
    game.DDraw->SetCooperativeLevel(game.GameHWnd, DDSCL_NORMAL);
    game.KeyboardDevice->Unacquire();
    RestoreCursor(game);
    game.Sys.FatalError(session.Problem());
  }
  CloseDX(game);
}

void StartGame(Game& game) {
  if (!PrepareGame(game)) return;
  Start(game);
  CloseDX(game);
}

}  // namespace skirmora
