#include "platform/display_keys.h"

namespace skirmora {
namespace {

constexpr uint8_t kEnter = 28;
constexpr uint8_t kNumPadEnter = 156;

}  // namespace

bool DisplayKeys::KeyDown(uint8_t code, bool leftAlt, bool repeat) {
  const size_t slot = code == kEnter ? 0 : code == kNumPadEnter ? 1 : taken_.size();
  if (slot == taken_.size()) return false;
  // A held Enter repeats; only a fresh press switches, and one already
  // taken stays taken.
  if (repeat || !leftAlt) return false;
  taken_[slot] = code;
  return true;
}

void DisplayKeys::Hide(KeyStateArray& state) {
  for (uint8_t& code : taken_) {
    if (code == 0) continue;
    if (state[code] == 0) {
      code = 0;
    } else {
      state[code] = 0;
    }
  }
}

}  // namespace skirmora
