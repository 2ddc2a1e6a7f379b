#include "input/capture_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include "input/dialog_layout.h"
#include "platform/guard.h"
#include "state/controls.h"

namespace skirmora {
namespace {

QFont CaptionFont() {
  QFont f = NamedFont(QStringLiteral("Courier New"), 15.75, kBold);
  f.setStyleHint(QFont::TypeWriter);
  return f;
}

QLabel* AddLabel(QWidget* parent, const char* name, const char* text, QRect place) {
  auto* label = MakeLabel(parent, name, place, QString::fromUtf8(text), CaptionFont(), true);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  return label;
}

}  // namespace

frmCustomizeControl::frmCustomizeControl(Game& game, CaptureHost& host, DirectInputFactory makeInput)
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      game_(game),
      host_(host),
      makeInput_(std::move(makeInput)) {
  setObjectName(QStringLiteral("frmCustomizeControl"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Customize control"));
  setFixedSize(Px(8115), Px(720));

  Label1 = AddLabel(this, "Label1", "Press key to customize current control.", TwipRect(247, 0, 7620, 345));
  Label2 = AddLabel(this, "Label2", "Press ESCAPE to cancel customize.", TwipRect(735, 360, 6450, 345));

  tmrStart = new QTimer(this);
  tmrStart->setObjectName(QStringLiteral("tmrStart"));
  tmrStart->setInterval(1);
  connect(tmrStart, &QTimer::timeout, this, &frmCustomizeControl::tmrStart_Timer);
  tmrStart->start();
}

void frmCustomizeControl::ShowCentred() { skirmora::ShowCentred(*this); }

void frmCustomizeControl::tmrStart_Timer() {
  tmrStart->stop();
  RunGuarded(game_.Sys, [this] { Capture(); });
}

void frmCustomizeControl::Capture() {
  capturing_ = true;
  game_.DInput = makeInput_();
  game_.KeyboardDevice = game_.DInput->CreateDevice("GUID_SysKeyboard");
  game_.KeyboardDevice->SetCommonDataFormat(DIFORMAT_KEYBOARD);
  game_.KeyboardDevice->SetCooperativeLevel(static_cast<WindowHandle>(winId()), DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
  game_.KeyboardDevice->Acquire();

  const int32_t code = PollForKey();
  if (code != 0) {
    const int32_t row = host_.SelectedControlRow();
    if (row >= 0 && row < kControlCount) {
      const int32_t ship = host_.SelectedShipIndex() + 1;
      game_.World.Ships[ship].*kControls[static_cast<size_t>(row)].Field = code;
      host_.cboControlShip_Click();
    }
  }

  game_.KeyboardDevice->Unacquire();
  game_.KeyboardDevice.reset();
  game_.DInput.reset();
  capturing_ = false;
  Unload();
}

int32_t frmCustomizeControl::PollForKey() {
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    game_.KeyboardDevice->GetDeviceStateKeyboard(game_.KeyState);
    if (game_.KeyState[kEscapeCode] != 0) return 0;
    for (int32_t code = 1; code <= 255; ++code) {
      if (game_.KeyState[static_cast<size_t>(code)] != 0) return code;
    }
  }
}

void frmCustomizeControl::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  host_.CaptureClosed();
  close();
}

void frmCustomizeControl::closeEvent(QCloseEvent* event) {
  // No control box: only the capture itself closes the dialog.
  if (capturing_) {
    event->ignore();
    return;
  }
  if (!unloaded_) {
    unloaded_ = true;
    host_.CaptureClosed();
  }
  event->accept();
}

}  // namespace skirmora
