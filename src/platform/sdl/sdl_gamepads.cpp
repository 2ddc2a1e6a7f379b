#include "platform/sdl/sdl_gamepads.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/data_file.h"
#include "platform/errors.h"

namespace skirmora {

SdlGamepads::SdlGamepads() {
  // Pads read like the game's keyboard, whichever window has the focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // Poll reads the pads itself, once a frame, and nothing waits for their
  // events: none pile up in the queue while no game pumps it.
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  // The controller subsystem starts SDL's events; without this, Ctrl+C and
  // SIGTERM would wait in its queue for a game to read them instead of
  // ending the program.
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL reads SDL_GAMECONTROLLERCONFIG_FILE itself as the subsystem opens,
  // but silently, its reasons ("Invalid RWops") tell a player nothing, and
  // it waits for ever on a named pipe: the file is tried our way first, and
  // SDL only gets one that can be read.
  const char* file = std::getenv("SDL_GAMECONTROLLERCONFIG_FILE");
  const bool unreadable = file != nullptr && *file != '\0' && !MappingFileReadable(file);
  if (unreadable) SDL_SetHintWithPriority(SDL_HINT_GAMECONTROLLERCONFIG_FILE, "", SDL_HINT_OVERRIDE);
  const int opened = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (unreadable) SDL_ResetHint(SDL_HINT_GAMECONTROLLERCONFIG_FILE);
  if (opened != 0) {
    std::fprintf(stderr, "skirmora: no game controllers: %s\n", SDL_GetError());
    return;
  }
  open_ = true;
  SDL_JoystickEventState(SDL_IGNORE);
  SDL_GameControllerEventState(SDL_IGNORE);
}

bool SdlGamepads::MappingFileReadable(const std::string& path) {
  try {
    ReadDataFile(path, "controller mapping file", kMaxMappingFileBytes);
    return true;
  } catch (const PlatformError& e) {
    std::fprintf(stderr, "skirmora: SDL_GAMECONTROLLERCONFIG_FILE: %s; the pads go on with SDL's own mappings\n",
                 e.what());
    return false;
  }
}

SdlGamepads::~SdlGamepads() {
  if (!open_) return;
  while (count_ > 0) Drop(count_ - 1);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlGamepads::Poll() {
  if (!open_) return;
  SDL_GameControllerUpdate();
  for (int32_t i = count_ - 1; i >= 0; --i) {
    if (!SDL_GameControllerGetAttached(controllers_[static_cast<size_t>(i)])) Drop(i);
  }
  const int devices = SDL_NumJoysticks();
  for (int d = 0; d < devices && count_ < kMaxPads; ++d) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(d);
    if (id < 0 || IndexOf(id + 1) >= 0) continue;
    if (std::find(ignored_.begin(), ignored_.begin() + ignoredCount_, id) != ignored_.begin() + ignoredCount_) {
      continue;
    }
    Take(d);
  }
  for (int32_t i = 0; i < count_; ++i) Read(i);
}

void SdlGamepads::Take(int32_t deviceIndex) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  SDL_GameController* c = SDL_IsGameController(deviceIndex) ? SDL_GameControllerOpen(deviceIndex) : nullptr;
  if (c == nullptr) {
    // A joystick without a mapping; a mapping file makes it a pad.
    if (ignoredCount_ < kMaxPads) {
      ignored_[static_cast<size_t>(ignoredCount_++)] = id;
    } else {
      ignored_[static_cast<size_t>(id) % kMaxPads] = id;
    }
    return;
  }
  const auto i = static_cast<size_t>(count_++);
  controllers_[i] = c;
  PadInfo& pad = pads_[i];
  // SDL's instance ids start at 0 and are never reused in a run.
  pad.Id = id + 1;
  const char* name = SDL_GameControllerName(c);
  pad.Name = name != nullptr ? name : "Game controller";
  char guid[33];
  SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(c)), guid, sizeof guid);
  pad.Identity = guid;
  pad.Identity += ' ';
  pad.Identity += pad.Name;
  pad.CanRumble = SDL_GameControllerHasRumble(c) == SDL_TRUE;
  pad.Reading = {};
}

void SdlGamepads::Drop(int32_t index) {
  SDL_GameControllerClose(controllers_[static_cast<size_t>(index)]);
  for (int32_t i = index; i + 1 < count_; ++i) {
    controllers_[static_cast<size_t>(i)] = controllers_[static_cast<size_t>(i + 1)];
    std::swap(pads_[static_cast<size_t>(i)], pads_[static_cast<size_t>(i + 1)]);
  }
  --count_;
  controllers_[static_cast<size_t>(count_)] = nullptr;
  pads_[static_cast<size_t>(count_)].Id = kNoPad;
}

void SdlGamepads::Read(int32_t index) {
  SDL_GameController* c = controllers_[static_cast<size_t>(index)];
  PadReading& r = pads_[static_cast<size_t>(index)].Reading;
  // PadButton and PadAxis follow SDL's order of buttons and axes.
  static_assert(kPadButtonCount == SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1);
  static_assert(static_cast<int>(PadButton::LeftShoulder) == SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  static_assert(kPadAxisCount == SDL_CONTROLLER_AXIS_MAX);
  static_assert(static_cast<int>(PadAxis::RightTrigger) == SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  uint32_t buttons = 0;
  for (int b = 0; b < kPadButtonCount; ++b) {
    if (SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b)) != 0) buttons |= 1u << b;
  }
  r.Buttons = buttons;
  for (int a = 0; a < kPadAxisCount; ++a) {
    r.Axes[static_cast<size_t>(a)] = SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(a));
  }
}

void SdlGamepads::Rumble(PadId id, uint16_t strength, uint32_t milliseconds) {
  const int32_t i = IndexOf(id);
  if (i < 0 || !pads_[static_cast<size_t>(i)].CanRumble) return;
  SDL_GameControllerRumble(controllers_[static_cast<size_t>(i)], strength, strength, milliseconds);
}

}  // namespace skirmora
