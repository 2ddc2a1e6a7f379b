#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "display_probe.h"
#include "input/gamepad_controls.h"
#include "platform/errors.h"
#include "platform/guard.h"
#include "platform/sdl/sdl_gamepads.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/test_pads.h"
#include "setup/game_recorder.h"
#include "setup/launch.h"
#include "setup/playback.h"
#include "state/game.h"
#include "ui/options.h"

namespace {

// Test support: plays the virtual pads of SKIRMORA_TEST_PADS, one frame of
// the script a frame of the game, before the pads are read.
class ScriptedPads final : public skirmora::ControlSource {
 public:
  explicit ScriptedPads(skirmora::TestPads& pads) : pads_(pads) {}
  // Counts up first, so the game's first frame plays script frame 1; main has already applied
  // frame 0.
  void PressControls(const skirmora::Game&, skirmora::KeyStateArray&) override { pads_.Apply(++frame_); }

 private:
  skirmora::TestPads& pads_;
  int64_t frame_ = 0;
};

// `--window`: the game plays in a window of its own instead of full screen.
bool AskedForWindow(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--window") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  skirmora::DisplayProbe probe = skirmora::ProbeDisplay(argc, argv);
  if (!probe.error.empty()) {
    std::fprintf(stderr, "skirmora: %s\n", probe.error.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  probe.connection.reset();
  QApplication::setApplicationName("Skirmora");
  // Qt has taken its own arguments out by now.
  std::optional<std::string> watch;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--watch") {
      if (i + 1 == argc) {
        std::fprintf(stderr, "skirmora: --watch needs the recording to watch: skirmora --watch FILE\n");
        return 2;
      }
      watch = argv[++i];
    } else if (arg.starts_with("--watch=")) {
      watch = std::string(arg.substr(8));
    }
  }
  skirmora::SdlPlatform platform;
  skirmora::Game game(platform);
  game.Windowed = AskedForWindow(argc, argv);
  if (watch) {
    // Straight into the recorded game, without the dialog; Escape ends the program.
    skirmora::RunGuarded(platform, [&] { skirmora::WatchRecording(game, *watch); });
    return 0;
  }
  game.RecordingsFolder = skirmora::DefaultRecordingsFolder();
  // Game controllers fly ships beside the keyboard, in the dialog's choice.
  skirmora::SdlGamepads pads;
  skirmora::GamepadControls padControls(pads);
  std::unique_ptr<skirmora::TestPads> testPads;
  std::unique_ptr<ScriptedPads> scripted;
  if (const char* script = std::getenv("SKIRMORA_TEST_PADS"); script != nullptr && *script != '\0') {
    try {
      testPads = std::make_unique<skirmora::TestPads>(script);
      testPads->Apply(0);
    } catch (const skirmora::PlatformError& e) {
      std::fprintf(stderr, "skirmora: SKIRMORA_TEST_PADS: %s\n", e.what());
      return 1;
    }
    scripted = std::make_unique<ScriptedPads>(*testPads);
    game.ControlSources.push_back(scripted.get());
  }
  game.ControlSources.push_back(&padControls);
  skirmora::RunGuarded(platform, [&] { skirmora::Main(game, skirmora::ShowOptions); });
  return QApplication::exec();
}
