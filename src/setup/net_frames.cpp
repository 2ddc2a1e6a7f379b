/*
 * Turns control masks into one key snapshot, steps the rules with it and files the result in a
 * ring of slots indexed by frame number. Keep stores the snapshot left by the latest Play, so it
 * must follow the Play of its own frame. Back copies a slot into the live state, from which Play
 * can run on.
 */
#include "setup/net_frames.h"

#include "sim/frame.h"
#include "state/controls.h"

namespace skirmora {

NetFrames::NetFrames(Game& game, std::vector<ControlSource*> pilots)
    : game_(game), pilots_(std::move(pilots)), kept_(kRewindSlots) {}

void NetFrames::Compose(const Game& game, const net::Masks& masks, KeyStateArray& keys) {
  keys.fill(0);
  const int32_t ships = std::min<int32_t>(game.ShipCount, net::kNetShips);
  for (int32_t s = 1; s <= ships; ++s) {
    const uint16_t mask = masks[static_cast<size_t>(s - 1)];
    for (size_t c = 0; c < kControls.size(); ++c) {
      const int32_t code = game.World.Ships[s].*kControls[c].Field;
      // Bit c presses kControls[c]: mask 5 presses controls 0 and 2.
      if ((mask & 1u << c) != 0 && code >= 0 && code <= 255) keys[static_cast<size_t>(code)] = 128;
    }
  }
}

net::Masks NetFrames::MasksOf(const Game& game, const KeyStateArray& keys) {
  net::Masks masks{};
  const int32_t ships = std::min<int32_t>(game.ShipCount, net::kNetShips);
  for (int32_t s = 1; s <= ships; ++s) {
    uint16_t& mask = masks[static_cast<size_t>(s - 1)];
    for (size_t c = 0; c < kControls.size(); ++c) {
      const int32_t code = game.World.Ships[s].*kControls[c].Field;
      // A key bound to several controls sets the bit of each.
      if (code >= 0 && code <= 255 && keys[static_cast<size_t>(code)] != 0)
        mask = static_cast<uint16_t>(mask | 1u << c);
    }
  }
  return masks;
}

void NetFrames::Play(const net::Masks& masks, bool shown) {
  KeyStateArray& keys = game_.KeyState;
  Compose(game_, masks, keys);
  for (ControlSource* pilot : pilots_) pilot->PressControls(game_, keys);
  // Copied after the pilots press, so that Keep stores their keys too.
  lastKeys_ = keys;
  StepFrame(game_.World, RulesOf(game_), keys, shown ? &game_.Output : nullptr);
}

void NetFrames::Keep(uint32_t frame) {
  Kept& k = Slot(frame);
  k.Frame = frame;
  k.State = game_.World;
  k.Keys = lastKeys_;
  for (ControlSource* pilot : pilots_) pilot->Keep(frame % kRewindSlots);
}

void NetFrames::Back(uint32_t frame) {
  const Kept& k = Slot(frame);
  // A frame kRewindSlots later reuses the slot; on a mismatch the live state stays untouched.
  if (k.Frame != frame) return;  // the session never asks for a frame it let go
  game_.World = k.State;
  for (ControlSource* pilot : pilots_) pilot->Recall(frame % kRewindSlots);
}

net::Digest NetFrames::Final(uint32_t frame) {
  const Kept& k = Slot(frame);
  // Frame 0 has no state before it, and frame - 1 would wrap round.
  if (onFinal_ && frame >= 1) onFinal_(frame, Slot(frame - 1).State, k.Keys);
  return net::DigestOf(k.State);
}

}  // namespace skirmora
