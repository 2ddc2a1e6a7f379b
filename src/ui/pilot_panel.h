#pragma once
// The Options dialog's computer pilots: for each ship, a player at the keys
// or a computer pilot at one of its levels. Every ship is a player's when
// the dialog opens.
#include <QObject>
#include <array>

#include "pilot/pilot.h"
#include "state/game.h"

class QComboBox;

namespace skirmora {

class FrameBox;
class TabbedControl;

class PilotPanel final : public QObject {
  Q_OBJECT

 public:
  // Made on `page` of `ts`, right of the game settings' frame `beside`.
  PilotPanel(TabbedControl* ts, QWidget* page, const QWidget& beside);

  // The first entry of each choice, then the levels by name.
  static constexpr const char* kPlayer = "Player";

  // Ship `ship` (1 to 4): its choice's entry, 0 for a player and then the
  // levels in order; setting one out of range leaves the choice as it is.
  int32_t Choice(int32_t ship) const;
  void SetChoice(int32_t ship, int32_t entry);

  // START: seats the chosen pilots and puts those of the ships in play among
  // the game's control sources. They live as long as the dialog.
  void Board(Game& game);

 private:
  FrameBox* frame_ = nullptr;
  std::array<QComboBox*, kMaxShips> choices_{};
  PilotCrew crew_;
};

}  // namespace skirmora
