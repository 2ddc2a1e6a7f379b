/*
 * Replays a parsed pad script through SDL's virtual joysticks. The constructor parses every step
 * up front, and Apply then works through them with a cursor that only moves forward. Each pad has
 * a slot holding its open joystick, or null while unplugged.
 */
#include "platform/sdl/test_pads.h"

#include <SDL.h>

#include "platform/data_file.h"
#include "platform/errors.h"
#include "platform/sdl/virtual_pad.h"

namespace skirmora {
TestPads::TestPads(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadDataFile(path, "pad script", std::size_t{1} << 20);
  std::string error;
  steps_ = ParsePadScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
  if (!error.empty()) throw PlatformError(path + ": " + error);
}

TestPads::~TestPads() {
  for (int32_t p = 1; p <= kPadScriptPads; ++p) Detach(p);
}

// Pads count from 1, slots from 0. An empty slot is left alone, so unplugging twice does no harm.
void TestPads::Detach(int32_t pad) {
  _SDL_Joystick*& joystick = pads_[pad - 1];
  if (joystick == nullptr) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
  SDL_JoystickClose(joystick);
  joystick = nullptr;
  // SDL detaches by device index, which shifts as devices come and go, so the index is looked up
  // from the instance id read before closing.
  for (int d = 0; d < SDL_NumJoysticks(); ++d) {
    if (SDL_JoystickGetDeviceInstanceID(d) == id) SDL_JoystickDetachVirtual(d);
  }
}

void TestPads::Apply(int64_t frame) {
  // Stops at the first step of a later frame, so steps must be in frame order.
  for (; next_ < steps_.size() && steps_[next_].Frame <= frame; ++next_) {
    const PadScriptStep& s = steps_[next_];
    _SDL_Joystick*& joystick = pads_[s.Pad - 1];
    switch (s.What) {
      case PadScriptStep::Plug:
      case PadScriptStep::PlugStill: {
        if (joystick != nullptr) break;
        names_[s.Pad - 1] = "Test pad " + std::to_string(s.Pad);
        SDL_VirtualJoystickDesc desc = StandardVirtualPad(names_[s.Pad - 1].c_str());
        // With a rumble callback SDL reports the pad as able to rumble; PlugStill leaves it unset.
        if (s.What == PadScriptStep::Plug) desc.Rumble = [](void*, Uint16, Uint16) { return 0; };
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) throw PlatformError(std::string("cannot plug in a virtual pad: ") + SDL_GetError());
        joystick = SDL_JoystickOpen(index);
        if (joystick == nullptr) throw PlatformError(std::string("cannot open a virtual pad: ") + SDL_GetError());
        break;
      }
      case PadScriptStep::Unplug: Detach(s.Pad); break;
      case PadScriptStep::Press:
      case PadScriptStep::Release:
        if (joystick != nullptr)
          SDL_JoystickSetVirtualButton(joystick, s.Which, s.What == PadScriptStep::Press ? 1 : 0);
        break;
      case PadScriptStep::Axis:
        if (joystick != nullptr) SDL_JoystickSetVirtualAxis(joystick, s.Which, VirtualAxisValue(s.Which, s.Value));
        break;
    }
  }
}

}  // namespace skirmora
