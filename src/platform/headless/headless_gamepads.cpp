/*
 * Keeps two sets of pads: the scripting calls edit pending_, and Poll copies it into the fixed
 * pads_ array that Count, Pad and Rumble read. A scripted change therefore stays invisible to the
 * game until the next Poll.
 */
#include "platform/headless/headless_gamepads.h"

#include <algorithm>

namespace skirmora {

HeadlessGamepads::HeadlessGamepads() {
  Rumbles.reserve(1 << 16);
  pending_.reserve(kMaxPads * 2);
}

PadId HeadlessGamepads::Plug(std::string name, bool canRumble, std::string identity) {
  PadInfo pad;
  pad.Id = nextId_++;
  // Has to come before name is moved into pad.Name below.
  pad.Identity = identity.empty() ? name : std::move(identity);
  pad.Name = std::move(name);
  pad.CanRumble = canRumble;
  pending_.push_back(std::move(pad));
  return pending_.back().Id;
}

void HeadlessGamepads::Unplug(PadId id) {
  // Later pads close the gap, so their indices drop by one at the next Poll while their ids stay.
  std::erase_if(pending_, [id](const PadInfo& p) { return p.Id == id; });
}

PadInfo* HeadlessGamepads::Pending(PadId id) {
  for (PadInfo& p : pending_) {
    if (p.Id == id) return &p;
  }
  return nullptr;
}

void HeadlessGamepads::Set(PadId id, const PadReading& reading) {
  if (PadInfo* p = Pending(id)) p->Reading = reading;
}

void HeadlessGamepads::Press(PadId id, PadButton button, bool down) {
  PadInfo* p = Pending(id);
  if (p == nullptr) return;
  const uint32_t bit = 1u << static_cast<unsigned>(button);
  p->Reading.Buttons = down ? (p->Reading.Buttons | bit) : (p->Reading.Buttons & ~bit);
}

void HeadlessGamepads::Tilt(PadId id, PadAxis axis, int16_t value) {
  if (PadInfo* p = Pending(id)) p->Reading.Axes[static_cast<size_t>(axis)] = value;
}

void HeadlessGamepads::Poll() {
  ++Polls;
  // Pads beyond the first kMaxPads wait in pending_ and move up when an earlier one is unplugged.
  count_ = static_cast<int32_t>(std::min<size_t>(pending_.size(), kMaxPads));
  for (int32_t i = 0; i < count_; ++i) {
    PadInfo& to = pads_[static_cast<size_t>(i)];
    const PadInfo& from = pending_[static_cast<size_t>(i)];
    // Names are copied only when the pad in this place changes, as a real
    // pad's are only when it comes.
    if (to.Id != from.Id) to = from;
    to.Reading = from.Reading;
  }
}

void HeadlessGamepads::Rumble(PadId id, uint16_t strength, uint32_t milliseconds) {
  // Searches the polled pads, so one plugged in since the last Poll records nothing yet.
  const int32_t i = IndexOf(id);
  if (i < 0 || !Pad(i).CanRumble) return;
  Rumbles.push_back({id, strength, milliseconds});
}

}  // namespace skirmora
