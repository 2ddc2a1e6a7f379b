#pragma once
// Game controllers as the platform sees them: which pads are plugged in, and
// the raw state of each one's buttons and axes in the common layout of a
// modern pad (four face buttons, two shoulders, two triggers, two sticks, a
// d-pad). What a button means in the game is decided above this layer.
#include <array>
#include <cstdint>
#include <string>

namespace skirmora {

// The buttons, in this order; bit b of PadReading::Buttons is button b.
enum class PadButton : uint8_t {
  A,  // bottom face button
  B,  // right
  X,  // left
  Y,  // top
  Back,
  Guide,
  Start,
  LeftStick,
  RightStick,
  LeftShoulder,
  RightShoulder,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
};
inline constexpr int32_t kPadButtonCount = 15;

// Sticks run -32768..32767 (negative left and up); triggers 0..32767.
enum class PadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };
inline constexpr int32_t kPadAxisCount = 6;

struct PadReading {
  uint32_t Buttons = 0;
  std::array<int16_t, kPadAxisCount> Axes{};

  bool Down(PadButton b) const { return (Buttons >> static_cast<unsigned>(b) & 1u) != 0; }
  int16_t Axis(PadAxis a) const { return Axes[static_cast<size_t>(a)]; }
};

// Stays the same while the pad stays plugged in; a pad plugged in again gets
// a new one. Never 0.
using PadId = int32_t;
inline constexpr PadId kNoPad = 0;

// More pads than this at once are not taken in.
inline constexpr int32_t kMaxPads = 8;

struct PadInfo {
  PadId Id = kNoPad;
  std::string Name;
  // The same for the same model plugged in again (and for two of one model),
  // so a returning pad can be recognised.
  std::string Identity;
  bool CanRumble = false;
  PadReading Reading;
};

class Gamepads {
 public:
  virtual ~Gamepads() = default;
  // Takes in the pads plugged in or pulled out since the last call and reads
  // every pad's state. Allocates only when a pad comes.
  virtual void Poll() = 0;
  // The pads plugged in at the last Poll, in the order they came.
  virtual int32_t Count() const = 0;
  virtual const PadInfo& Pad(int32_t index) const = 0;
  // Both motors at `strength` (0..65535) for `milliseconds`, replacing any
  // rumble still running; nothing for a pad that cannot rumble or is gone.
  virtual void Rumble(PadId id, uint16_t strength, uint32_t milliseconds) = 0;

  // The index of the pad with this id, or -1.
  int32_t IndexOf(PadId id) const {
    if (id == kNoPad) return -1;
    for (int32_t i = 0; i < Count(); ++i) {
      if (Pad(i).Id == id) return i;
    }
    return -1;
  }
};

}  // namespace skirmora
