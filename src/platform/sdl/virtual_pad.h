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

// The joystick axis value that SDL reads back as `value` on a virtual pad's
// axis. A pad's trigger runs 0 (released) to 32767 (pulled all the way),
// but SDL reads a virtual trigger off the joystick axis's whole range,
// -32768 to 32767, so that a plain 0 there would be a half pull; sticks
// pass through.
inline Sint16 VirtualAxisValue(int axis, int value) {
  if (axis != SDL_CONTROLLER_AXIS_TRIGGERLEFT && axis != SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
    return static_cast<Sint16>(value);
  }
  // SDL scales (raw + 32768) * 32767 / 65535 and drops the fraction: the
  // least raw value that reaches `value`.
  const int trigger = value < 0 ? 0 : (value > 32767 ? 32767 : value);
  return static_cast<Sint16>((trigger * 65535 + 32766) / 32767 - 32768);
}

}  // namespace skirmora
