/*
 * Waits for one key press while the dialog stays live, and writes it into a ship's binding. The
 * constructor starts a timer whose first tick runs Capture, which polls the keyboard and then
 * looks for other controls holding the same key. With none it stores at once; otherwise Ask shows
 * three buttons, whose clicks all end in Store. Store and a cancelled capture go through Unload,
 * which tells the host before closing, and closing deletes the dialog.
 */
#include "input/capture_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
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

// The three answers share the row of the second line, which the question
// hides.
QPushButton* AddAnswer(QWidget* parent, const char* name, const char* text, int column) {
  // In twips the buttons start at 435, 2910 and 5385; the last ends at 7680, leaving the same 435
  // free on the right of the 8115-wide dialog.
  constexpr int kLeft = 435;
  constexpr int kWidth = 2295;
  constexpr int kGap = 180;
  auto* button = Make<QPushButton>(parent, name, TwipRect(kLeft + column * (kWidth + kGap), 360, kWidth, 345),
                                   QString::fromUtf8(text));
  button->setFont(DialogFont());
  button->hide();
  return button;
}

// As the Options dialog lists it: "Ship 2's Fire1".
QString ControlName(int32_t ship, int32_t row) {
  const std::string_view label = kControls[static_cast<size_t>(row)].Label;
  return QStringLiteral("Ship %1's ").arg(ship) + QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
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
  cmdSwap = AddAnswer(this, "cmdSwap", "Swap the keys", 0);
  cmdUseForBoth = AddAnswer(this, "cmdUseForBoth", "Use it for both", 1);
  cmdCancel = AddAnswer(this, "cmdCancel", "Cancel", 2);
  cmdSwap->setDefault(true);
  connect(cmdSwap, &QPushButton::clicked, this, [this] { Store(Answer::Swap); });
  connect(cmdUseForBoth, &QPushButton::clicked, this, [this] { Store(Answer::Both); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { Store(Answer::Cancel); });
  // The key just captured may still be held: its repeats must not answer.
  for (QObject* o : {static_cast<QObject*>(this), static_cast<QObject*>(cmdSwap), static_cast<QObject*>(cmdUseForBoth),
                     static_cast<QObject*>(cmdCancel)}) {
    o->installEventFilter(this);
  }

  tmrStart = new QTimer(this);
  tmrStart->setObjectName(QStringLiteral("tmrStart"));
  tmrStart->setInterval(1);
  connect(tmrStart, &QTimer::timeout, this, &frmCustomizeControl::tmrStart_Timer);
  // PollForKey blocks until a key comes, so the capture waits for a timer tick instead of running
  // inside the constructor.
  tmrStart->start();
}

void frmCustomizeControl::ShowCentred() { skirmora::ShowCentred(*this); }

void frmCustomizeControl::tmrStart_Timer() {
  // The timer repeats and PollForKey pumps events, so a timer left running would start a second
  // Capture inside the first.
  tmrStart->stop();
  RunGuarded(game_.Sys, [this] { Capture(); });
}

void frmCustomizeControl::Capture() {
  // While this is set closeEvent refuses to close, since the events PollForKey pumps could
  // otherwise end the dialog in the middle of the poll.
  capturing_ = true;
  game_.DInput = makeInput_();
  game_.KeyboardDevice = game_.DInput->CreateDevice("GUID_SysKeyboard");
  game_.KeyboardDevice->SetCommonDataFormat(DIFORMAT_KEYBOARD);
  game_.KeyboardDevice->SetCooperativeLevel(static_cast<WindowHandle>(winId()), DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
  game_.KeyboardDevice->Acquire();

  const int32_t code = PollForKey();
  game_.KeyboardDevice->Unacquire();
  game_.KeyboardDevice.reset();
  game_.DInput.reset();
  capturing_ = false;

  // Read after the poll, so a selection changed while waiting counts as it stands now. The
  // selector counts from 0, ships from 1: index 0 is ship 1.
  ship_ = host_.SelectedShipIndex() + 1;
  row_ = host_.SelectedControlRow();
  code_ = code;
  if (code == 0 || row_ < 0 || row_ >= kControlCount || ship_ < 1 || ship_ > game_.World.Ships.Count()) {
    Unload();
    return;
  }
  // Filled by ship, then row, so the question names the match on the lowest ship.
  holders_.clear();
  for (int32_t ship = 1; ship <= game_.World.Ships.Count(); ++ship) {
    for (int32_t row = 0; row < kControlCount; ++row) {
      const bool self = ship == ship_ && row == row_;
      if (!self && game_.World.Ships[ship].*kControls[static_cast<size_t>(row)].Field == code) {
        holders_.emplace_back(ship, row);
      }
    }
  }
  // A control given the key it has already shares it with no one new.
  const bool same = game_.World.Ships[ship_].*kControls[static_cast<size_t>(row_)].Field == code;
  if (holders_.empty() || same) {
    // Both writes only this control, so with no other holder, or with the key it had already,
    // there is nothing to ask.
    Store(Answer::Both);
    return;
  }
  Ask();
}

void frmCustomizeControl::Ask() {
  asking_ = true;
  QString text = QStringLiteral("Already ") + ControlName(holders_.front().first, holders_.front().second);
  if (holders_.size() > 1) text += QStringLiteral(" and %1 more").arg(holders_.size() - 1);
  Label1->setText(text);
  Label1->adjustSize();
  Label1->move((width() - Label1->width()) / 2, Label1->y());
  Label2->hide();
  for (QPushButton* button : {cmdSwap, cmdUseForBoth, cmdCancel}) button->show();
  cmdSwap->setFocus(Qt::OtherFocusReason);
}

void frmCustomizeControl::Store(Answer answer) {
  asking_ = false;
  if (answer != Answer::Cancel) {
    int32_t& binding = game_.World.Ships[ship_].*kControls[static_cast<size_t>(row_)].Field;
    if (answer == Answer::Swap) {
      // The holders must be written while binding still has the old key. If this control had 30
      // and the captured key is 44, each holder goes from 44 to 30, and only then does binding
      // become 44.
      for (const auto& [ship, row] : holders_)
        game_.World.Ships[ship].*kControls[static_cast<size_t>(row)].Field = binding;
    }
    binding = code_;
    host_.cboControlShip_Click();
  }
  Unload();
}

// Does not call QDialog::reject, which would hide the dialog without CaptureClosed reaching the
// host.
void frmCustomizeControl::reject() {
  if (asking_) Store(Answer::Cancel);
}

bool frmCustomizeControl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->isAutoRepeat()) return true;
  return QDialog::eventFilter(watched, event);
}

// Pumps events on each pass because the Qt keyboard learns of keys through them. Escape is tested
// first and wins over keys held with it; among the rest the lowest code wins, so 30 and 44
// together give 30. Code 0 is not scanned, as 0 means cancelled.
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
  // Set before close(), which runs closeEvent: that then sees the host has been told and does not
  // call CaptureClosed a second time.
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
  // Closed while it asks: everything stays as it was.
  asking_ = false;
  if (!unloaded_) {
    unloaded_ = true;
    host_.CaptureClosed();
  }
  event->accept();
}

}  // namespace skirmora
