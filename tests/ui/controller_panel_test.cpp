// The Options dialog's game controllers, over headless pads: which pad flies
// which ship, hot-plug while the dialog is open, a pad moved to another
// ship, and the panel's place on its page.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <memory>

#include "input/dialog_layout.h"
#include "input/gamepad_controls.h"
#include "platform/headless/headless_gamepads.h"
#include "ui_fixture.h"

namespace skirmora {
namespace {

// A game with one pad plugged in from the start and the Options dialog open on the panel's page.
class ControllerPanelTest : public ::testing::Test {
 protected:
  // The controls are registered and the pad plugged in before Main runs, because Main's callback
  // builds the dialog, which must show that pad from the start.
  ControllerPanelTest() : game(p) {
    game.ControlSources.push_back(&controls);
    first = pads.Plug("Pad A");
    Main(game, [this](Game& g) {
      dialog = std::make_unique<frmOptions>(
          g, [](Game&) {}, [this] { return p.DirectInputCreate(); });
      dialog->ShowCentred();
    });
    dialog->findChild<QTabWidget*>(QStringLiteral("TS"))->setCurrentIndex(0);
  }

  // Takes the combo box's index from 0: Ship(0) is the box of ship 1.
  QComboBox* Ship(int index) {
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("cboPadShip_%1").arg(index));
    EXPECT_NE(box, nullptr);
    return box;
  }
  QStringList Shown() {
    QStringList shown;
    for (int s = 0; s < kMaxShips; ++s) shown << Ship(s)->currentText();
    return shown;
  }
  // Picks an entry as a player does.
  void Pick(int ship, const QString& entry) {
    QComboBox* box = Ship(ship);
    const int index = box->findText(entry);
    ASSERT_GE(index, 0) << entry.toStdString();
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so it
    // is emitted by hand.
    emit box->activated(index);
  }

  // The order matters: controls refers to pads, and the dialog to the game. Members are destroyed
  // from the last to the first, so the dialog goes while both still exist.
  HeadlessPlatform p;
  Game game;
  HeadlessGamepads pads;
  GamepadControls controls{pads};
  PadId first = kNoPad;
  std::unique_ptr<frmOptions> dialog;
};

const QString kNone = QStringLiteral("No controller");

// Two pads of one name are told apart by a number, which goes again once the first is unplugged.
// The second pad stays with ship 2 rather than moving up to the free ship 1.
TEST_F(ControllerPanelTest, ShowsWhichPadFliesWhichShipAndFollowsPadsPluggedInAndOut) {
  EXPECT_EQ(Shown(), QStringList({"Pad A", kNone, kNone, kNone}));
  const PadId second = pads.Plug("Pad A");
  ASSERT_TRUE(WaitFor([&] { return Ship(1)->currentText() == "Pad A (2)"; })) << Shown().join(", ").toStdString();
  EXPECT_EQ(Ship(0)->count(), 3);  // "No controller" and both pads to choose from
  pads.Unplug(first);
  ASSERT_TRUE(WaitFor([&] { return Ship(0)->currentText() == kNone; }));
  EXPECT_EQ(Shown(), QStringList({kNone, "Pad A", kNone, kNone}));
  (void)second;
}

TEST_F(ControllerPanelTest, APadMovedToAnotherShipFliesItInTheGameAndSwapsWithThePadThere) {
  const PadId second = pads.Plug("Pad B");
  ASSERT_TRUE(WaitFor([&] { return Ship(1)->currentText() == "Pad B"; }));
  Pick(1, "Pad A");
  EXPECT_EQ(Shown(), QStringList({"Pad B", "Pad A", kNone, kNone}));

  pads.Press(first, PadButton::A);
  // Makes ship 2 one of the ships playing, so that its pad counts.
  game.ShipCount = 2;
  KeyStateArray keys{};
  controls.PressControls(game, keys);
  // A pad acts by pressing its ship's own keys: pad A's button marks the code of ship 2's Fire1
  // and leaves ship 1's alone.
  EXPECT_EQ(keys[static_cast<size_t>(game.World.Ships[2].KeyFire1)], 128);
  EXPECT_EQ(keys[static_cast<size_t>(game.World.Ships[1].KeyFire1)], 0);

  Pick(0, kNone);
  // Ships count from 1, so 0 means that the pad flies none.
  EXPECT_EQ(controls.Assignment().ShipOf(second), 0);
  EXPECT_EQ(Shown(), QStringList({kNone, "Pad A", kNone, kNone}));
}

TEST_F(ControllerPanelTest, SitsInTheFreeBandOfTheHotSeatPageInTheDialogsFont) {
  auto* ts = dialog->findChild<QTabWidget*>(QStringLiteral("TS"));
  auto* frame = dialog->findChild<QGroupBox*>(QStringLiteral("fraControllers"));
  ASSERT_NE(frame, nullptr);
  // Frame and neighbours are mapped to the tab widget's coordinates, since their own positions are
  // relative to different parents.
  const QRect place(frame->mapTo(ts, QPoint(0, 0)), frame->size());
  // A QRect made from two points includes the second one, hence the - 1 on the right and bottom
  // edges.
  EXPECT_TRUE(QRect(QPoint(Px(120), Px(1400)), QPoint(Px(6375) - 1, Px(2340) - 1)).contains(place))
      << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
  for (const char* name : {"fraGame", "Label2", "lblToExit", "cmdStartSingleGame"}) {
    auto* w = dialog->findChild<QWidget*>(QString::fromUtf8(name));
    ASSERT_NE(w, nullptr) << name;
    EXPECT_FALSE(QRect(w->mapTo(ts, QPoint(0, 0)), w->size()).intersects(place)) << name;
  }
  for (auto* w : frame->findChildren<QWidget*>()) {
    EXPECT_TRUE(frame->rect().contains(w->geometry())) << w->objectName().toStdString();
    EXPECT_EQ(w->font(), dialog->font()) << w->objectName().toStdString();
  }
  EXPECT_EQ(frame->font(), dialog->font());
}

}  // namespace
}  // namespace skirmora
