#include <QApplication>
#include <cstdio>

#include "display_probe.h"
#include "input/gamepad_controls.h"
#include "platform/guard.h"
#include "platform/sdl/sdl_gamepads.h"
#include "platform/sdl/sdl_platform.h"
#include "setup/launch.h"
#include "state/game.h"
#include "ui/options.h"

int main(int argc, char** argv) {
  skirmora::DisplayProbe probe = skirmora::ProbeDisplay(argc, argv);
  if (!probe.error.empty()) {
    std::fprintf(stderr, "skirmora: %s\n", probe.error.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  probe.connection.reset();
  QApplication::setApplicationName("Skirmora");
  skirmora::SdlPlatform platform;
  skirmora::Game game(platform);
  // Game controllers fly ships beside the keyboard, in the dialog's choice.
  skirmora::SdlGamepads pads;
  skirmora::GamepadControls padControls(pads);
  game.ControlSources.push_back(&padControls);
  skirmora::RunGuarded(platform, [&] { skirmora::Main(game, skirmora::ShowOptions); });
  return QApplication::exec();
}
