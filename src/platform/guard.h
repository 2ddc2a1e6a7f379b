#pragma once
#include <exception>
#include <string>
#include <utility>

#include "platform/errors.h"
#include "platform/platform.h"

namespace skirmora {

// Runs `work`; a platform failure (or any other escaping error) ends the
// program through the platform's fatal-error report instead of unwinding
// through the window system.
template <class Work>
void RunGuarded(Platform& platform, Work&& work) {
  try {
    std::forward<Work>(work)();
  } catch (const PlatformError& e) {
    platform.FatalError(e.what());
  } catch (const std::exception& e) {
    platform.FatalError(std::string("unexpected error: ") + e.what());
  }
}

}  // namespace skirmora
