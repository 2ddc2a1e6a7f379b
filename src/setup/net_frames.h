#pragma once
// The frames of a network game, played on the game's own state: the
// session says which frame with which controls, and this composes the
// snapshot from them with the host's bindings, lets the computer pilots
// press, steps, and keeps the states (the pilots' memories with them) that
// the session may go back to.
#include <functional>
#include <memory>
#include <vector>

#include "net/session.h"
#include "state/game.h"

namespace skirmora {

class NetFrames final : public net::FramePlayer {
 public:
  // `pilots` press after the composed controls, in this order, on every
  // frame played, again or not.
  NetFrames(Game& game, std::vector<ControlSource*> pilots);

  void Play(const net::Masks& masks, bool shown) override;
  void Keep(uint32_t frame) override;
  void Back(uint32_t frame) override;
  net::Digest Final(uint32_t frame) override;

  // Told of every final frame, in order: the state before it and the whole
  // snapshot it was played with (a trace, a recording).
  using FinalFrame = std::function<void(uint32_t frame, const WorldState& before, const KeyStateArray& keys)>;
  void OnFinal(FinalFrame onFinal) { onFinal_ = std::move(onFinal); }

  // The snapshot the rules see for these controls: every ship's pressed
  // controls as the keys the game's bindings give them.
  static void Compose(const Game& game, const net::Masks& masks, KeyStateArray& keys);
  // Compose's other way: the controls each ship's bindings find down in a
  // snapshot (a recording of a game played here). Escape is left out.
  static net::Masks MasksOf(const Game& game, const KeyStateArray& keys);

 private:
  struct Kept {
    uint32_t Frame = 0;
    WorldState State;
    KeyStateArray Keys{};  // the snapshot the frame was played with
  };
  Kept& Slot(uint32_t frame) { return kept_[frame % kRewindSlots]; }

  Game& game_;
  std::vector<ControlSource*> pilots_;
  std::vector<Kept> kept_;  // kRewindSlots of them, made once
  KeyStateArray lastKeys_{};
  FinalFrame onFinal_;
};

}  // namespace skirmora
