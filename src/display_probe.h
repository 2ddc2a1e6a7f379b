#pragma once
#include <memory>
#include <string>

namespace skirmora {

// Qt aborts, advising a reinstall, when none of the displays it tries can be
// reached. So the game tries them first, in Qt's order, and stops with a
// message of its own instead.
struct DisplayProbe {
  // Empty when Qt will find its display; otherwise the line to print.
  std::string error;
  // The probe's X connection, to drop once Qt has its own: a server that
  // resets when its last client leaves (xvfb-run's) would otherwise reset
  // just as Qt connects.
  std::shared_ptr<void> connection;
};

// Looks at argv without changing it; QApplication takes it afterwards.
DisplayProbe ProbeDisplay(int argc, const char* const* argv);

}  // namespace skirmora
