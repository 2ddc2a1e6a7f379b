#pragma once
// frmCustomizeControl: asks for one key and stores it as the binding the
// Options dialog has selected. A key that another control of any ship
// already has is not shared without the player's word: the dialog names
// that control and offers to swap the two keys, to use the key for both, or
// to leave everything as it was.
#include <QDialog>
#include <cstdint>
#include <utility>
#include <vector>

#include "input/capture_keyboard.h"
#include "state/game.h"

class QLabel;
class QPushButton;
class QTimer;

namespace skirmora {

// What the capture needs of the dialog that opened it.
class CaptureHost {
 public:
  // The selected row of the bindings list, -1 for none.
  virtual int32_t SelectedControlRow() const = 0;
  // The selected entry of the ship selector, 0 for the first ship.
  virtual int32_t SelectedShipIndex() const = 0;
  // Rebuilds the bindings list.
  virtual void cboControlShip_Click() = 0;
  // The capture dialog has gone: take input again.
  virtual void CaptureClosed() = 0;

 protected:
  ~CaptureHost() = default;
};

class frmCustomizeControl final : public QDialog {
  Q_OBJECT

 public:
  // Deletes itself once closed. The capture runs on the first tick of
  // tmrStart, which starts here.
  frmCustomizeControl(Game& game, CaptureHost& host, DirectInputFactory makeInput);

  // Centred on the screen, with the keyboard.
  void ShowCentred();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape belongs to the capture, which reads it from its own device; once
  // the dialog asks about a key taken, it leaves everything as it was.
  void reject() override;

 private:
  enum class Answer { Swap, Both, Cancel };

  void tmrStart_Timer();
  void Capture();
  // The key found, 0 if Escape cancelled.
  int32_t PollForKey();
  void Ask();
  void Store(Answer answer);
  void Unload();

  Game& game_;
  CaptureHost& host_;
  DirectInputFactory makeInput_;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* cmdSwap = nullptr;
  QPushButton* cmdUseForBoth = nullptr;
  QPushButton* cmdCancel = nullptr;
  QTimer* tmrStart = nullptr;
  bool capturing_ = false;
  bool asking_ = false;
  bool unloaded_ = false;
  // The control being bound (ship 1 to 4, list row), the key pressed, and
  // the other controls (ship, row) that have it already.
  int32_t ship_ = 0;
  int32_t row_ = -1;
  int32_t code_ = 0;
  std::vector<std::pair<int32_t, int32_t>> holders_;
};

}  // namespace skirmora
