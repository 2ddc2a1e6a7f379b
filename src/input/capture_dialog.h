#pragma once
// frmCustomizeControl: asks for one key and stores it as the binding the
// Options dialog has selected.
#include <QDialog>
#include <cstdint>

#include "input/capture_keyboard.h"
#include "state/game.h"

class QLabel;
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
  // Escape belongs to the capture, which reads it from its own device.
  void reject() override {}

 private:
  void tmrStart_Timer();
  void Capture();
  // The key found, 0 if Escape cancelled.
  int32_t PollForKey();
  void Unload();

  Game& game_;
  CaptureHost& host_;
  DirectInputFactory makeInput_;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QTimer* tmrStart = nullptr;
  bool capturing_ = false;
  bool unloaded_ = false;
};

}  // namespace skirmora
