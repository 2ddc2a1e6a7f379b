#pragma once
// What takes the frame out of the keyboard's hands in network play: it
// reads this machine's controls, learns the others', may take the rules'
// state back and play frames again unseen, and steps the frame the picture
// shows next into the game's output.
namespace skirmora {

struct Game;

class FrameDriver {
 public:
  virtual ~FrameDriver() = default;
  // Leaves the frame to show in game.Output, stepped; false when the game is
  // over, with nothing stepped.
  virtual bool StepShown(Game& game) = 0;
};

}  // namespace skirmora
