#pragma once
// A platform operation that fails throws PlatformError; nothing in the game
// catches it except the program's outermost guard, which restores the desktop,
// reports the message and ends the program with a non-zero exit code.
#include <stdexcept>
#include <string>

namespace skirmora {

class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by the headless platform where the real one ends the process, so a
// test or the replay tool can watch the game end and carry on.
struct ProgramEnded {
  int exitCode = 0;
};

}  // namespace skirmora
