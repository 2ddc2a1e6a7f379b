#include "ui/pilot_panel.h"

#include <QComboBox>
#include <QLabel>
#include <algorithm>

#include "input/dialog_layout.h"
#include "ui/tabbed_control.h"
#include "ui/widgets.h"

namespace skirmora {
namespace {

// The free space right of the game settings' frame, as high as that frame,
// up to the right edge of the page's other controls; two ships a row inside.
// The settings' frame (at 120 twips) widens for its caption in a substitute
// font, so the panel starts a gap after wherever that frame ends.
constexpr int kLeft = 2760;
constexpr int kRight = 6375;
constexpr int kTop = 360;
constexpr int kHeight = 975;
constexpr int kBesideLeft = 120;
constexpr int kGapPixels = 5;
constexpr int kColumnTwips = 1680;
constexpr int kRowTwips = 360;
constexpr int kLabelTwips = 600;
constexpr int kChoiceTwips = 1020;

}  // namespace

PilotPanel::PilotPanel(TabbedControl* ts, QWidget* page, const QWidget& beside) : QObject(page) {
  const int left = std::max(Px(kLeft), Px(kBesideLeft) + beside.width() + kGapPixels);
  frame_ =
      Make<FrameBox>(page, "fraPilots", QRect(0, 0, Px(kRight) - left, Px(kHeight)), QStringLiteral("Computer pilots"));
  ts->Place(frame_, QPoint(left, Px(kTop)));
  for (int s = 0; s < kMaxShips; ++s) {
    const int left = 120 + (s % 2) * kColumnTwips;
    const int top = 210 + (s / 2) * kRowTwips;
    const QByteArray label = "lblPilotShip_" + QByteArray::number(s);
    const QByteArray choice = "cboPilotShip_" + QByteArray::number(s);
    MakeLabel(frame_, label.constData(), TwipRect(left, top + 45, kLabelTwips, 195),
              QStringLiteral("Ship %1:").arg(s + 1), false);
    QComboBox* box = Make<QComboBox>(frame_, choice.constData(), TwipRect(left + kLabelTwips, top, kChoiceTwips, 315));
    box->addItem(QString::fromLatin1(kPlayer));
    for (const PilotLevel level : kPilotLevels) {
      const std::string_view name = PilotLevelName(level);
      box->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    box->setCurrentIndex(0);
    choices_[static_cast<size_t>(s)] = box;
  }
}

int32_t PilotPanel::Choice(int32_t ship) const { return choices_[static_cast<size_t>(ship - 1)]->currentIndex(); }

void PilotPanel::SetChoice(int32_t ship, int32_t entry) {
  QComboBox* box = choices_[static_cast<size_t>(ship - 1)];
  if (entry >= 0 && entry < box->count()) box->setCurrentIndex(entry);
}

void PilotPanel::Board(Game& game) {
  for (int32_t ship = 1; ship <= kMaxShips; ++ship) {
    const int index = choices_[static_cast<size_t>(ship - 1)]->currentIndex();
    if (index >= 1 && index <= static_cast<int>(kPilotLevels.size())) {
      crew_.Seat(ship, kPilotLevels[static_cast<size_t>(index - 1)], static_cast<uint64_t>(ship));
    } else {
      crew_.Clear(ship);
    }
  }
  crew_.Board(game);
}

}  // namespace skirmora
