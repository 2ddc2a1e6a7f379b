#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/guard.h"
#include "platform/sdl/sdl_platform.h"
#include "setup/launch.h"
#include "state/game.h"
#include "ui/options.h"

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0') && qpa == nullptr) {
    std::fprintf(stderr,
                 "skirmora: no display: start it from a desktop session, or under a virtual X server, "
                 "silently: SDL_AUDIODRIVER=dummy xvfb-run -s \"-screen 0 1024x768x24\" ./run\n");
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Skirmora");
  skirmora::SdlPlatform platform;
  skirmora::Game game(platform);
  skirmora::RunGuarded(platform, [&] { skirmora::Main(game, skirmora::ShowOptions); });
  return QApplication::exec();
}
