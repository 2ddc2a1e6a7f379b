#include "setup/launch.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <optional>
#include <vector>

#include "gfx/initdx.h"
#include "input/gamepad_controls.h"
#include "pilot/pilot.h"
#include "setup/desync_dump.h"
#include "setup/game_recorder.h"
#include "setup/net_frames.h"
#include "setup/shutdown.h"
#include "sim/frame.h"
#include "state/controls.h"

namespace skirmora {

void Main(Game& game, const std::function<void(Game&)>& showOptions) {
  const double r = game.Random->Next(game.World.RandomPosition);
  const float t = game.Sys.TimeOfDay();
  game.Seed = static_cast<float>(t * r);
  game.World.RandomPosition = game.Random->Seeded(game.Seed);

  game.World.Ships.Resize(kMaxShips);
  for (int32_t i = 1; i <= kMaxShips; ++i) game.World.Ships[i] = Ship{};
  for (int32_t i = 1; i <= kMaxShips; ++i) {
    for (int32_t c = 0; c < kControlCount; ++c) {
      game.World.Ships[i].*kControls[static_cast<size_t>(c)].Field =
          kDefaultBindings[static_cast<size_t>(i - 1)][static_cast<size_t>(c)];
    }
  }
  if (showOptions) showOptions(game);
}

bool PrepareGame(Game& game) {
  game.World.Ships.Resize(game.ShipCount);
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

namespace {

// What a game waiting for another machine shows in place of the frame.
void ShowWaiting(Game& game, const std::string& text) {
  // The last frame stays on the screen, its sounds heard once already.
  Surface& back = *game.BackBuffer;
  back.BltFast(0, 0, *game.BackgroundSurf, Rect{}, DDBLTFAST_WAIT);
  PlayOutput(game, game.Output, false);
  back.SetForeColor(0xFFFFFF);
  const int32_t width = static_cast<int32_t>(text.size() + 3) * 8;  // about a character's width
  back.DrawText(std::max(0, (1024 - width) / 2), 376, text + "...", true);
  game.Primary->Flip(nullptr, 0);
  back.BltFast(0, 0, *game.BackgroundSurf, Rect{}, DDBLTFAST_WAIT);
}

// The controls of the frame in which a network game's Escape ended it,
// after the `played` final ones: the Escape on the ship of the machine that
// pressed it, where the session has that frame's controls.
std::optional<record::Controls> EscapeOf(const net::Session& session, int32_t ships, uint32_t played) {
  if (session.HowItEnded() != net::Session::Ending::Escape) return std::nullopt;
  const std::span<const net::Masks> confirmed = session.ConfirmedControls();
  if (confirmed.size() > played) {
    record::Controls escape{};
    for (int32_t s = 0; s < ships && s < record::kShips; ++s) {
      escape[static_cast<size_t>(s)] =
          static_cast<uint16_t>(confirmed[played][static_cast<size_t>(s)] & (2 * record::kEscapeBit - 1));
    }
    if (record::HasEscape(escape)) return escape;
  }
  return record::Controls{record::kEscapeBit, 0, 0, 0};
}

}  // namespace

void StartNetworkGame(Game& game, net::Session& session) {
  const net::StartGame& start = session.Start();
  // The pilots press on every frame played, again or not, after the
  // controls the network composed: every machine seats the same, seeded by
  // ship as the dialog seats them, so each presses the same keys everywhere.
  PilotCrew pilots;
  for (int32_t ship = 1; ship <= start.ShipCount; ++ship) {
    const uint8_t level = start.Pilots[static_cast<size_t>(ship - 1)];
    if (level != 0) pilots.Seat(ship, kPilotLevels[level - 1u], static_cast<uint64_t>(ship));
  }
  NetFrames frames(game, pilots.Seated());
  // This machine's keys for its own ships, read before the host's replace them.
  session.Attach(game, frames);
  net::TakeBindings(start, game);
  game.ShipCount = start.ShipCount;
  game.HelpKeys = start.HelpKeys;
  game.GameMode = "Hot seat";
  net::TakeRandom(start, game);
  if (!PrepareGame(game)) return;
  const record::Kind kind = session.Watching()    ? record::Kind::Watcher
                            : session.Ship() == 1 ? record::Kind::Host
                                                  : record::Kind::Client;
  std::unique_ptr<GameRecorder> recorder =
      StartRecording(game, kind, std::vector<double>(start.Random.begin(), start.Random.begin() + start.RandomCount),
                     std::bit_cast<float>(start.SeedBits));
  std::optional<RecordedNetFrames> recorded;
  if (recorder) recorded.emplace(*recorder, frames);
  // Only the pads stay among the sources: what they press is this
  // machine's own, read with its keyboard.
  auto& sources = game.ControlSources;
  sources.erase(std::remove_if(sources.begin(), sources.end(),
                               [](ControlSource* s) { return dynamic_cast<ComputerPilot*>(s) != nullptr; }),
                sources.end());
  // A client's player flies one ship: the first pad flies that one.
  if (session.Ship() > 1) {
    for (ControlSource* s : sources) {
      if (auto* pads = dynamic_cast<GamepadControls*>(s)) pads->Assignment().FlyOwnShip(session.Ship());
    }
  }
  // A frame waiting for another machine still reads the window's events, so
  // that the window stays alive and Escape (or a close) ends the game at
  // once; after a second the wait is written on the screen.
  session.SetWhileWaiting([&game, keys = KeyStateArray{}](const std::string& waiting) mutable {
    game.KeyboardDevice->GetDeviceStateKeyboard(keys);
    if (!waiting.empty()) ShowWaiting(game, waiting);
    return keys[kEscapeCode] != 0;
  });
  game.Driver = &session;
  Start(game);
  game.Driver = nullptr;
  if (recorded) recorded->Finish(game, EscapeOf(session, game.ShipCount, recorder->Frames()));
  // CloseDX in two steps: the desktop comes back at once, and the last
  // messages (a few seconds at most, for a machine that still needs ours)
  // go after it.
  GiveBackDisplay(game);
  session.Close();
  if (session.State() == net::Session::Phase::Failed) {
    std::string problem = session.Problem();
    if (session.OutOfStepFrame() != 0) {
      // The dialog seats ship N's pilot with seed N.
      std::string error;
      const std::string path = WriteOutOfStep(
          session, [](int32_t ship) { return static_cast<uint64_t>(ship); }, error);
      problem += path.empty() ? "\n\nThis machine's game could not be written: " + error
                              : "\n\nThis machine's game up to frame " + std::to_string(session.OutOfStepFrame()) +
                                    " is in " + path + "; skirmora-replay plays it again.";
    }
    game.Sys.FatalError(problem);
  }
  game.Sys.EndProgram(0);
}

void StartGame(Game& game) {
  if (!PrepareGame(game)) return;
  std::unique_ptr<GameRecorder> recorder = StartHotSeatRecording(game);
  std::optional<RecordedHotSeat> recorded;
  if (recorder) game.Driver = &recorded.emplace(*recorder);
  Start(game);
  game.Driver = nullptr;
  if (recorder) recorder->Finish(game.World, recorded->Escape());
  CloseDX(game);
}

}  // namespace skirmora
