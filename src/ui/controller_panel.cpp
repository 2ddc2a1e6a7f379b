/*
 * Gives each ship a drop-down list of the pads that can fly it, and passes the player's choice to
 * the pad assignment. A timer reads the pads every kPollMilliseconds, and the lists are refilled
 * only when the assignment's change counter differs from the one last shown. A choice also ends in
 * Rebuild, so the lists show what the assignment holds and not merely what was clicked.
 */
#include "ui/controller_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QTimer>

#include "input/dialog_layout.h"
#include "ui/tabbed_control.h"
#include "ui/widgets.h"

namespace skirmora {
namespace {

// The frame fills the free band of the page between the game settings and
// the START line; one column a ship inside it.
constexpr int kColumnTwips = 1500;

// The pad's name, told apart from an earlier pad of the same name.
QString ShownName(const Gamepads& pads, int32_t index) {
  const PadInfo& pad = pads.Pad(index);
  // Counts this pad and the earlier ones with its name: for pads A, B, A the third gets 2 and
  // shows as "A (2)", while the first stays "A".
  int same = 1;
  for (int32_t i = 0; i < index; ++i) same += pads.Pad(i).Name == pad.Name ? 1 : 0;
  QString name = QString::fromStdString(pad.Name);
  if (same > 1) name += QStringLiteral(" (%1)").arg(same);
  return name;
}

}  // namespace

ControllerPanel::ControllerPanel(TabbedControl* ts, QWidget* page, GamepadControls& pads) : QObject(page), pads_(pads) {
  frame_ = Make<FrameBox>(page, "fraControllers", TwipRect(0, 0, 6255, 940), QStringLiteral("Game controllers"));
  ts->Place(frame_, QPoint(Px(120), Px(1400)));
  for (int32_t s = 0; s < kMaxShips; ++s) {
    const int left = 120 + s * kColumnTwips;
    const QByteArray label = "lblPadShip_" + QByteArray::number(s);
    const QByteArray choice = "cboPadShip_" + QByteArray::number(s);
    labels_[static_cast<size_t>(s)] = MakeLabel(frame_, label.constData(), TwipRect(left, 225, 1440, 195),
                                                QStringLiteral("Ship %1:").arg(s + 1), false);
    QComboBox* box = Make<QComboBox>(frame_, choice.constData(), TwipRect(left, 435, 1440, 315));
    choices_[static_cast<size_t>(s)] = box;
    connect(box, &QComboBox::activated, this, [this, s](int index) { Choose(s + 1, index); });
  }
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &ControllerPanel::Refresh);
  timer_->start(kPollMilliseconds);
  Refresh();
}

void ControllerPanel::Refresh() {
  pads_.Refresh();
  // built_ forces the first fill, when the counter may still equal the initial 0 of shown_.
  if (!built_ || pads_.Assignment().Changes() != shown_) Rebuild();
}

void ControllerPanel::Rebuild() {
  built_ = true;
  shown_ = pads_.Assignment().Changes();
  const Gamepads& pads = pads_.Pads();
  for (int32_t s = 0; s < kMaxShips; ++s) {
    QComboBox* box = choices_[static_cast<size_t>(s)];
    const PadId flying = pads_.Assignment().PadOf(s + 1);
    // Keeps the box silent while clear and addItem move its current index.
    const QSignalBlocker quiet(box);
    box->clear();
    // The first item added becomes current, so a ship whose pad is not in the list shows "No
    // controller".
    box->addItem(QStringLiteral("No controller"), kNoPad);
    for (int32_t i = 0; i < pads.Count(); ++i) {
      box->addItem(ShownName(pads, i), pads.Pad(i).Id);
      if (pads.Pad(i).Id == flying) box->setCurrentIndex(box->count() - 1);
    }
    box->setToolTip(box->currentText());
  }
}

void ControllerPanel::Choose(int32_t ship, int index) {
  const PadId chosen = choices_[static_cast<size_t>(ship - 1)]->itemData(index).toInt();
  PadAssignment& assignment = pads_.Assignment();
  if (chosen == kNoPad) {
    // Choosing no pad takes the ship's present pad off it; ship 0 stands for none.
    assignment.Assign(assignment.PadOf(ship), 0);
  } else {
    assignment.Assign(chosen, ship);
  }
  Rebuild();
}

}  // namespace skirmora
