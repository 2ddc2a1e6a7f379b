// The Options dialog's computer pilots: every ship a player's when it opens, a
// level chosen for a ship flies it in the game START begins, and the
// choosers' place on the Hot seat page.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <vector>

#include "input/dialog_layout.h"
#include "pilot/pilot.h"
#include "ui_fixture.h"

namespace skirmora {
namespace {

// A ship's pilot as the launched game has it.
struct Seated {
  int32_t Ship;
  PilotLevel Level;
  bool operator==(const Seated&) const = default;
};

class PilotPanelTest : public ::testing::Test {
 protected:
  PilotPanelTest() : game(p) {
    Main(game, [this](Game& g) {
      dialog = std::make_unique<frmOptions>(
          g,
          [this](Game& started) {
            launched = true;
            for (ControlSource* source : started.ControlSources) {
              if (auto* pilot = dynamic_cast<ComputerPilot*>(source)) {
                seated.push_back({pilot->ShipIndex(), pilot->Level()});
              }
            }
          },
          [this] { return p.DirectInputCreate(); });
      dialog->ShowCentred();
    });
    dialog->findChild<QTabWidget*>(QStringLiteral("TS"))->setCurrentIndex(0);
  }

  QComboBox* Ship(int index) {
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("cboPilotShip_%1").arg(index));
    EXPECT_NE(box, nullptr);
    return box;
  }
  void Pick(QComboBox* box, const QString& entry) {
    const int index = box->findText(entry);
    ASSERT_GE(index, 0) << entry.toStdString();
    box->setCurrentIndex(index);
  }
  void Start() {
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdStartSingleGame")), Qt::LeftButton);
  }

  HeadlessPlatform p;
  Game game;
  std::unique_ptr<frmOptions> dialog;
  bool launched = false;
  std::vector<Seated> seated;
};

TEST_F(PilotPanelTest, OpensWithEveryShipFlownByAPlayerAndStartsSo) {
  for (int s = 0; s < kMaxShips; ++s) {
    EXPECT_EQ(Ship(s)->currentText(), QStringLiteral("Player"));
    QStringList entries;
    for (int e = 0; e < Ship(s)->count(); ++e) entries << Ship(s)->itemText(e);
    EXPECT_EQ(entries, QStringList({"Player", "Cadet", "Pilot", "Ace"}));
  }
  Start();
  ASSERT_TRUE(launched);
  EXPECT_TRUE(seated.empty());
}

// Pilots chosen for ships 2 and 4 of three: ship 2's flies, ship 4 is not in
// the game.
TEST_F(PilotPanelTest, AChosenPilotFliesItsShipInTheGame) {
  Pick(Ship(1), QStringLiteral("Ace"));
  Pick(Ship(3), QStringLiteral("Cadet"));
  Pick(dialog->findChild<QComboBox*>(QStringLiteral("cboShipCount")), QStringLiteral("3"));
  Start();
  ASSERT_TRUE(launched);
  EXPECT_EQ(seated, (std::vector<Seated>{{2, PilotLevel::Ace}}));
}

TEST_F(PilotPanelTest, SitsBesideTheGameSettingsInTheDialogsFont) {
  auto* ts = dialog->findChild<QTabWidget*>(QStringLiteral("TS"));
  auto* frame = dialog->findChild<QGroupBox*>(QStringLiteral("fraPilots"));
  ASSERT_NE(frame, nullptr);
  const QRect place(frame->mapTo(ts, QPoint(0, 0)), frame->size());
  EXPECT_TRUE(QRect(QPoint(Px(2760), Px(360)), QPoint(Px(6375) - 1, Px(1335) - 1)).contains(place))
      << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
  for (const char* name : {"fraGame", "Label2", "lblToExit", "cmdStartSingleGame", "fraControllers"}) {
    auto* w = dialog->findChild<QWidget*>(QString::fromUtf8(name));
    if (w == nullptr) continue;  // the controllers' frame only where the program has pads
    EXPECT_FALSE(QRect(w->mapTo(ts, QPoint(0, 0)), w->size()).intersects(place)) << name;
  }
  for (auto* w : frame->findChildren<QWidget*>()) {
    if (w->parentWidget() != frame) continue;  // a combo box's own parts
    EXPECT_TRUE(frame->rect().contains(w->geometry())) << w->objectName().toStdString();
    EXPECT_EQ(w->font(), dialog->font()) << w->objectName().toStdString();
  }
  EXPECT_EQ(frame->font(), dialog->font());
}

}  // namespace
}  // namespace skirmora
