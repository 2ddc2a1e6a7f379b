#pragma once
// The Options dialog's game controllers: for each ship, the pad that flies
// it, by name, kept up to date as pads are plugged in and pulled out while
// the dialog is open, and a choice of another.
#include <QObject>
#include <array>
#include <cstdint>

#include "input/gamepad_controls.h"

class QComboBox;
class QLabel;
class QTimer;

namespace skirmora {

class FrameBox;
class TabbedControl;

class ControllerPanel final : public QObject {
  Q_OBJECT

 public:
  // Made on `page` of `ts`, below the game settings' frame.
  ControllerPanel(TabbedControl* ts, QWidget* page, GamepadControls& pads);

  // Reads the pads and shows any change.
  void Refresh();

  // How often the pads are read while the dialog is open.
  static constexpr int kPollMilliseconds = 100;

 private:
  void Rebuild();
  void Choose(int32_t ship, int index);

  GamepadControls& pads_;
  FrameBox* frame_ = nullptr;
  std::array<QLabel*, kMaxShips> labels_{};
  std::array<QComboBox*, kMaxShips> choices_{};
  QTimer* timer_ = nullptr;
  uint32_t shown_ = 0;
  bool built_ = false;
};

}  // namespace skirmora
