#include "setup/fingerprint.h"

#include <memory>
#include <vector>

#include "net/session.h"
#include "platform/headless/headless_platform.h"
#include "setup/launch.h"
#include "sim/frame.h"
#include "state/random.h"

namespace skirmora {

uint64_t RulesFingerprint() {
  // Computed once per process: a game joined twice plays the same rules.
  static const uint64_t fingerprint = [] {
    // The headless game's launch, spelled out: the launch writes this into
    // every recording, and the headless game sits above the launch.
    HeadlessPlatform sys;
    Game game(sys);
    Main(game, nullptr);
    game.ShipCount = 4;
    game.HelpKeys = true;
    game.GameMode = "Hot seat";
    PrepareGame(game);
    game.Random = std::make_unique<ScriptedRandom>(std::vector<double>{0.1, 0.35, 0.6, 0.85, 0.5, 0.27});
    game.World.RandomPosition = 0;
    // Ship 1 thrusts, turns and fires both weapons; ship 2 fires homing
    // rockets; ship 3 aims; ship 4 flies into the middle.
    const std::vector<int32_t> down = {72, 75, 156, 78, 46, 18, 20, 25};
    sys.KeyboardScript = [&down](KeyStateArray& keys) {
      keys.fill(0);
      for (const int32_t c : down) keys[static_cast<size_t>(c)] = 128;
    };
    SpawnAllShips(game);
    uint64_t h = 0;
    for (int32_t frame = 1; frame <= 240; ++frame) {
      RunFrame(game);
      h = h * 0x100000001B3ULL ^ HashWorld(game.World);
    }
    return h;
  }();
  return fingerprint;
}

}  // namespace skirmora
