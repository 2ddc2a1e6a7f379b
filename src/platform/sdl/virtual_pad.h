#pragma once
// SDL's virtual joystick in the layout of a standard pad, every button and
// axis of SDL's GameController there: what the test pads plug in, and what
// tests and benchmarks stand in for hardware with.
#include <SDL.h>

namespace skirmora {

// SDL keeps `name`'s pointer for as long as the joystick is attached.
inline SDL_VirtualJoystickDesc StandardVirtualPad(const char* name,
                                                  SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = static_cast<Uint16>(type);
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
  desc.name = name;
  return desc;
}

}  // namespace skirmora
