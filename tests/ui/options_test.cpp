/*
 * Works the options dialog through its own controls and checks what it shows, where things lie and
 * what it writes into the game's settings. The fixture supplies the dialog, the game behind it and
 * `launched`, which stays empty until START hands over the settings, so no real game runs.
 * Controls are looked up by object name, which makes those names part of what the tests rely on. A
 * message box holds up the click that opens it, so the code that reads and closes it must be
 * queued before that click.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "ui/picture.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace skirmora {
namespace {

// Each row is 24 columns, the label at the left and the key's name at the right: "Fire1", 7 spaces
// and "NumPad Enter" make 5 + 7 + 12. The order is the list's own, and tests below use it by
// index, such as row 7 for HelpKey1.
const QStringList kShip1Rows = {
    "Fire1       NumPad Enter", "Fire2           NumPad +", "Fire3           NumPad -", "Up              NumPad 8",
    "Down            NumPad 5", "Left            NumPad 4", "Right           NumPad 6", "HelpKey1        NumPad 7",
    "HelpKey2        NumPad 9", "Armour      NumPad Comma",
};
// The same ten labels in the same order, with the fourth ship's default keys.
const QStringList kShip4Rows = {
    "Fire1        Right Shift", "Fire2         Right CTRL", "Fire3                App", "Up                     P",
    "Down                   ;", "Left                   L", "Right                  '", "HelpKey1               O",
    "HelpKey2               [", "Armour             Enter",
};

TEST_F(OptionsTest, OpensOnTheControlsPageWithShipOneAndTheDefaults) {
  auto* ts = Child<QTabWidget>("TS");
  ASSERT_EQ(ts->count(), 3);
  EXPECT_EQ(ts->tabText(0), "Hot seat mode");
  EXPECT_EQ(ts->tabText(1), "Multiplay game");
  EXPECT_EQ(ts->tabText(2), "Controls");
  EXPECT_EQ(ts->currentIndex(), 2);

  auto* ship = Child<QComboBox>("cboControlShip");
  ASSERT_EQ(ship->count(), 4);
  EXPECT_EQ(ship->itemText(0), "First Ship");
  EXPECT_EQ(ship->itemText(3), "Forth Ship");
  EXPECT_EQ(ship->currentIndex(), 0);
  EXPECT_FALSE(ship->isEditable());
  EXPECT_EQ(Rows(), kShip1Rows);
  EXPECT_TRUE(Child<QListWidget>("lstControls")->selectedItems().isEmpty());
  // Customize waits for a first choice of row; with nothing chosen since opening it is off.
  EXPECT_FALSE(Child<QPushButton>("cmdCustomize")->isEnabled());

  auto* count = Child<QComboBox>("cboShipCount");
  // Three choices beginning with 2, so the row number plus 2 is the number of ships.
  EXPECT_EQ(count->currentText(), "2");
  EXPECT_EQ(count->count(), 3);
  EXPECT_TRUE(Child<QCheckBox>("chkShowFPS")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>("chkHelpKeys")->isChecked());
  EXPECT_EQ(dialog->focusWidget(), Child<QPushButton>("cmdAbout"));
  EXPECT_TRUE(dialog->isEnabled());

  // No title bar, fixed size, no task-bar button.
  EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(dialog->windowType(), Qt::Tool);
  EXPECT_EQ(dialog->size(), QSize(449, 321));
  // Equal least and greatest sizes are what keep the dialog from being resized.
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  ExpectCentred(*dialog);
}

TEST_F(OptionsTest, FocusOrderBeginsWithAboutExitTabsStart) {
  // The controls Tab can reach, in the order it reaches them.
  QStringList order;
  // The focus chain is a ring, so starting from About and going on until About comes round again
  // visits each widget once.
  QWidget* const first = Child<QPushButton>("cmdAbout");
  QWidget* w = first;
  do {
    // Skips widgets that Tab passes over and those that hand their focus to another. isHidden is
    // true only for a widget hidden itself, not for one whose page is not showing, so controls of
    // the other tabs are listed too.
    if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->focusProxy() == nullptr && !w->isHidden()) {
      // The tab bar takes the focus on behalf of the tabbed control, so it is listed under that
      // control's name.
      order << (qobject_cast<QTabBar*>(w) != nullptr ? QString("TS") : w->objectName());
    }
    w = w->nextInFocusChain();
  } while (w != first);
  ASSERT_GE(order.size(), 4);
  EXPECT_EQ(order.mid(0, 4), QStringList({"cmdAbout", "cmdExit", "TS", "cmdStartSingleGame"}));
  for (const char* name : {"chkShowFPS", "cboShipCount", "cboControlShip", "cmdCustomize", "lstControls", "txtIP"}) {
    EXPECT_TRUE(order.contains(name)) << name;
  }
  // Watch is chosen before connecting.
  EXPECT_EQ(order.value(order.indexOf("chkWatch") + 1), "cmdConnectToGame");
}

// Places in pixels: 15 twips each, controls of a page relative to the tabbed
// control's corner, those in a frame relative to the frame.
TEST_F(OptionsTest, ControlsSitWhereTheLayoutPutsThem) {
  // Where sizedToText is set, just the corner is checked and the zero width and height are not:
  // such a control is as large as its text needs in the font at hand.
  struct Place {
    const char* name;
    const char* container;
    QRect rect;
    bool sizedToText;
  };
  const Place places[] = {
      {"imgSkirmora", "frmOptions", {14, 8, 420, 65}, false},
      {"TS", "frmOptions", {8, 80, 433, 201}, false},
      {"cmdAbout", "frmOptions", {8, 288, 97, 25}, false},
      {"cmdExit", "frmOptions", {328, 288, 113, 25}, false},
      {"chkRecord", "frmOptions", {120, 292, 113, 17}, false},
      {"Label3", "TS", {8, 32, 169, 73}, false},
      {"cboControlShip", "TS", {8, 112, 169, 27}, false},
      {"cmdCustomize", "TS", {8, 144, 169, 49}, false},
      {"lstControls", "TS", {184, 32, 241, 157}, false},
      {"cmdDefaults", "TS", {122, 82, 52, 20}, false},
      {"fraGame", "TS", {8, 24, 0, 0}, true},  // as wide as its caption needs: see below
      {"chkShowFPS", "fraGame", {8, 16, 73, 17}, false},
      {"chkHelpKeys", "fraGame", {8, 40, 73, 17}, false},
      {"Label1", "fraGame", {88, 16, 0, 0}, true},
      {"cboShipCount", "fraGame", {88, 37, 73, 21}, false},
      {"Label2", "TS", {8, 160, 0, 0}, true},
      {"lblToExit", "TS", {8, 176, 0, 0}, true},
      {"cmdStartSingleGame", "TS", {328, 168, 97, 25}, false},
      {"fraStartServer", "TS", {8, 24, 417, 73}, false},
      {"Frame1", "fraStartServer", {8, 16, 241, 49}, false},
      {"optClientPort_2", "Frame1", {8, 16, 81, 13}, false},
      {"optClientPort_3", "Frame1", {8, 32, 81, 13}, false},
      {"txtServerPort", "Frame1", {96, 24, 137, 19}, false},
      {"cmdStartNetGame", "fraStartServer", {256, 16, 153, 23}, false},
      {"lblCurIP", "fraStartServer", {256, 44, 153, 21}, false},
      {"fraConnectToGame", "TS", {8, 96, 417, 97}, false},
      {"fraIP", "fraConnectToGame", {8, 16, 161, 41}, false},
      {"txtIP", "fraIP", {8, 16, 145, 19}, false},
      {"fraPort", "fraConnectToGame", {176, 8, 233, 49}, false},
      {"optClientPort_0", "fraPort", {8, 16, 81, 13}, false},
      {"optClientPort_1", "fraPort", {8, 32, 81, 13}, false},
      {"txtClientPort", "fraPort", {94, 24, 131, 19}, false},
      {"cmdConnectToGame", "fraConnectToGame", {312, 64, 97, 23}, false},
      {"chkWatch", "fraConnectToGame", {252, 82, 56, 14}, false},
      {"lblStatus", "fraConnectToGame", {8, 64, 0, 0}, true},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    QWidget* w = Child<QWidget>(place.name);
    // "frmOptions" stands for the dialog itself, which findChild would not find among its own
    // children.
    QWidget* container = std::string(place.container) == "frmOptions" ? dialog.get() : Child<QWidget>(place.container);
    ASSERT_TRUE(w != nullptr && container != nullptr);
    // mapTo adds up the offsets through the frames and pages in between, so the container must be
    // an ancestor of the control but need not be its direct parent.
    EXPECT_EQ(w->mapTo(container, QPoint(0, 0)), place.rect.topLeft());
    if (!place.sizedToText) {
      EXPECT_EQ(w->size(), place.rect.size());
    }
  }
}

// The fonts that stand in for the layout's own are wider; the texts must still
// show whole, inside their controls and clear of their neighbours.
TEST_F(OptionsTest, TextsShowWholeInTheSubstituteFonts) {
  const QList<FrameBox*> frames = dialog->findChildren<FrameBox*>();
  // A fixed count, so that the loop below cannot pass by finding no frames; a new frame on a page
  // has to be added here.
  EXPECT_EQ(frames.size(), 7);
  for (const FrameBox* frame : frames) {
    SCOPED_TRACE(frame->objectName().toStdString());
    const QRect caption = frame->CaptionRect();
    // The caption's room is exactly as wide as its text, so it is not cut; the next check keeps it
    // off the frame's right border.
    EXPECT_EQ(caption.width(), frame->fontMetrics().horizontalAdvance(frame->title()));
    EXPECT_LT(caption.right(), frame->width() - 1);
  }
  // The Hot seat frame widened to the right for its caption, no more, and
  // over nothing else of its page.
  auto* fraGame = Child<FrameBox>("fraGame");
  EXPECT_EQ(fraGame->mapTo(Child<QWidget>("TS"), QPoint(0, 0)), QPoint(8, 24));
  EXPECT_EQ(fraGame->height(), 65);
  // 169 is the frame's width unless the caption needs more. A caption ending at 150 leaves it at
  // 169 at most, one ending at 180 allows 189.
  EXPECT_LE(fraGame->width(), std::max(169, fraGame->CaptionRect().right() + 9));
  // Direct children of the page only: the frame's own controls lie inside it and would overlap by
  // nature.
  for (const QWidget* other : fraGame->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other != fraGame) {
      EXPECT_FALSE(other->geometry().intersects(fraGame->geometry())) << other->objectName().toStdString();
    }
  }

  // Each port option's text ends inside the option and well before its port
  // box: a pixel or two away it reads as touching the box's frame.
  const std::pair<const char*, const char*> options[] = {{"optClientPort_0", "txtClientPort"},
                                                         {"optClientPort_1", "txtClientPort"},
                                                         {"optClientPort_2", "txtServerPort"},
                                                         {"optClientPort_3", "txtServerPort"}};
  for (const auto& [name, boxName] : options) {
    SCOPED_TRACE(name);
    auto* option = Child<QRadioButton>(name);
    const QWidget* box = Child<QWidget>(boxName);
    QStyleOptionButton style;
    style.initFrom(option);
    style.text = option->text();
    // The style says where the text begins, to the right of the round button, so the check holds
    // for whichever style draws it.
    const QRect contents = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &style, option);
    const int textEnd = contents.left() + option->fontMetrics().horizontalAdvance(option->text());
    EXPECT_LE(textEnd, option->width());
    // Option and box share a frame, so their x values compare directly. With the option at 8 and
    // the client's box at 94, the text may end at 81 at most: 8 + 81 + 5 is 94.
    EXPECT_LE(option->x() + textEnd + 5, box->x());
  }
}

// "Record games" is the game's RecordGames, on at first, and changes it at
// once (a network game starts without START); its text shows whole between
// the two buttons.
TEST_F(OptionsTest, RecordGamesStandsForTheGamesSetting) {
  auto* box = Child<QCheckBox>("chkRecord");
  EXPECT_EQ(box->text(), "Record games");
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(game.RecordGames);
  // The game's setting is checked straight after the click, with START never pressed.
  box->click();
  EXPECT_FALSE(game.RecordGames);
  box->click();
  EXPECT_TRUE(game.RecordGames);

  QStyleOptionButton style;
  style.initFrom(box);
  style.text = box->text();
  const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &style, box);
  EXPECT_LE(contents.left() + box->fontMetrics().horizontalAdvance(box->text()), box->width());
  for (const char* name : {"cmdAbout", "cmdExit", "TS"}) {
    EXPECT_FALSE(box->geometry().intersects(Child<QWidget>(name)->geometry())) << name;
  }

  // A second game with the setting off before its dialog is made: the box has to take its state
  // from the game and not simply begin ticked.
  Game off(p);
  off.RecordGames = false;
  frmOptions other(
      off, [](Game&) {}, [this] { return p.DirectInputCreate(); });
  EXPECT_FALSE(other.findChild<QCheckBox*>("chkRecord")->isChecked());
}

TEST_F(OptionsTest, MultiplayPageOpensReadyWithTheAddress) {
  auto* curIP = Child<QLabel>("lblCurIP");
  const QString ip = curIP->text();
  EXPECT_EQ(ip.split('.').size(), 4) << ip.toStdString();
  EXPECT_EQ(ip, LocalIP());
  // The digits sit in the middle of their box, clear of its bottom line.
  const InkMargins margins = InkMarginsOf(*curIP);
  // At least 2 pixels free on either side, and the two differing by no more than 2: 5 above and 7
  // below would do, 4 and 7 would not.
  EXPECT_GE(std::min(margins.Above, margins.Below), 2) << margins.Above << " above, " << margins.Below << " below";
  EXPECT_LE(std::abs(margins.Above - margins.Below), 2) << margins.Above << " above, " << margins.Below << " below";
  auto* txtIP = Child<QLineEdit>("txtIP");
  EXPECT_TRUE(txtIP->text().startsWith("192.168.")) << txtIP->text().toStdString();
  EXPECT_EQ(txtIP->maxLength(), 15);
  EXPECT_TRUE(txtIP->isEnabled());
  // The boxes show the default port but stay closed, because options 0 and 2, not the custom ones,
  // are chosen at first.
  for (const char* name : {"txtServerPort", "txtClientPort"}) {
    EXPECT_EQ(Child<QLineEdit>(name)->text(), "26112");
    EXPECT_FALSE(Child<QLineEdit>(name)->isEnabled());
  }
  EXPECT_TRUE(Child<QPushButton>("cmdStartNetGame")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>("cmdConnectToGame")->isEnabled());
  EXPECT_TRUE(Child<QCheckBox>("chkWatch")->isEnabled());
  EXPECT_FALSE(Child<QCheckBox>("chkWatch")->isChecked()) << "Connect flies a ship unless told to watch";
  EXPECT_TRUE(Child<QRadioButton>("optClientPort_0")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>("optClientPort_2")->isChecked());
  // Each frame's pair excludes the other pair's buttons from nothing.
  Child<QRadioButton>("optClientPort_1")->click();
  EXPECT_TRUE(Child<QRadioButton>("optClientPort_1")->isChecked());
  EXPECT_FALSE(Child<QRadioButton>("optClientPort_0")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>("optClientPort_2")->isChecked());
  EXPECT_EQ(Child<QLabel>("lblStatus")->text(), "Client status: Ready to connect");
}

TEST_F(OptionsTest, RowsRightAlignTheKeyNamesInTwentyFourColumns) {
  for (const QString& row : Rows()) EXPECT_EQ(row.size(), 24) << row.toStdString();
  // Five letters, 7 spaces and 12 letters fill the 24 columns.
  EXPECT_EQ(Rows()[0], QString("Fire1") + QString(7, ' ') + "NumPad Enter");

  // A 12-character name in a help-key row leaves four spaces; a code without
  // a name leaves the bare label.
  game.World.Ships[1].KeyHelp1 = 179;  // "NumPad Comma"
  game.World.Ships[1].KeyHelp2 = 89;
  // The keys were changed behind the dialog's back, so its handler is called directly to fill the
  // rows again.
  dialog->cboControlShip_Click();
  EXPECT_EQ(Rows()[7], "HelpKey1    NumPad Comma");
  // Code 89 has no name. The row is still padded to 24 columns, so the list keeps its shape.
  EXPECT_EQ(Rows()[8], QString("HelpKey2").leftJustified(24));

  // Ship 4's bindings show whatever the ship count.
  Child<QComboBox>("cboControlShip")->setCurrentIndex(3);
  // The ship count is still 2 here, and ship 4's keys can be seen nevertheless.
  EXPECT_EQ(Rows(), kShip4Rows);
}

TEST(BindingRowText, FillsOrCutsToTwentyFourColumns) {
  EXPECT_EQ(BindingRowText("Up", "P"), QString("Up") + QString(21, ' ') + "P");
  EXPECT_EQ(BindingRowText("Armour", ""), QString("Armour") + QString(18, ' '));
  // Longer than any key name: nothing shifts past column 24.
  EXPECT_EQ(BindingRowText("Fire1", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"), QString("Fire1ABCDEFGHIJKLMNOPQRS"));
}

TEST_F(OptionsTest, ChangingShipClearsTheSelectionAndCustomizeThenAsksForARow) {
  auto* list = Child<QListWidget>("lstControls");
  auto* customize = Child<QPushButton>("cmdCustomize");
  list->setCurrentRow(3);
  EXPECT_TRUE(customize->isEnabled());
  EXPECT_EQ(dialog->SelectedControlRow(), 3);

  Child<QComboBox>("cboControlShip")->setCurrentIndex(1);
  EXPECT_EQ(Rows()[0], "Fire1              Space");
  // The rows now belong to another ship, so the old choice is dropped, yet Customize stays on. The
  // click below therefore has to cope with no row being chosen.
  EXPECT_EQ(dialog->SelectedControlRow(), -1);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_TRUE(customize->isEnabled());

  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  bool optionsEnabled = false;
  // The click further down does not return while the message box is open. This timer is queued
  // first and fires inside the box's own event loop, where it notes what the box shows and then
  // presses OK to let the click finish.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    text = box->text();
    title = box->windowTitle();
    icon = box->icon();
    buttons = box->standardButtons();
    // Read while the box is still up, because afterwards it would no longer show whether the box
    // had disabled the dialog, as About does.
    optionsEnabled = dialog->isEnabled();
    box->button(QMessageBox::Ok)->click();
  });
  customize->click();
  EXPECT_EQ(text, "You must choose what you need to customize");
  EXPECT_EQ(title, "Skirmora");
  EXPECT_EQ(icon, QMessageBox::Information);
  EXPECT_EQ(buttons, QMessageBox::Ok);
  EXPECT_TRUE(optionsEnabled);
  // Without a row the message is all there is: the window that asks for a key must not have
  // opened.
  EXPECT_EQ(FindTopLevel<frmCustomizeControl>(), nullptr);
  EXPECT_TRUE(dialog->isEnabled());
}

// One setting of the three controls and what START must make of it. countIndex is the row in the
// combo box and shipCount the number it stands for, two more: row 2 gives 4 ships.
struct StartCase {
  const char* name;
  int countIndex;
  bool showFPS;
  bool helpKeys;
  int32_t shipCount;
};

class StartTest : public OptionsTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartTest, StartStoresTheSettingsAndLaunches) {
  const StartCase& c = GetParam();
  Child<QComboBox>("cboShipCount")->setCurrentIndex(c.countIndex);
  Child<QCheckBox>("chkShowFPS")->setChecked(c.showFPS);
  Child<QCheckBox>("chkHelpKeys")->setChecked(c.helpKeys);
  // Changing the controls alone launches nothing.
  EXPECT_FALSE(launched);
  Child<QPushButton>("cmdStartSingleGame")->click();
  ASSERT_TRUE(launched);
  EXPECT_EQ(launched->ShipCount, c.shipCount);
  EXPECT_EQ(launched->ShowFPS, c.showFPS);
  EXPECT_EQ(launched->HelpKeys, c.helpKeys);
  EXPECT_EQ(launched->GameMode, "Hot seat");
}

// The last argument names each test after its case; GoogleTest takes only letters, digits and
// underscores there, so the names have no spaces.
INSTANTIATE_TEST_SUITE_P(Options, StartTest,
                         ::testing::Values(StartCase{"AsOpened", 0, true, true, 2},
                                           StartCase{"FourShipsBoxesCleared", 2, false, false, 4},
                                           StartCase{"ThreeShipsHelpKeysOnly", 1, false, true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsTest, EnterPressesStartUnlessAButtonHasTheFocus) {
  // From the list, on the page where START is not showing.
  QTest::keyClick(Child<QListWidget>("lstControls"), Qt::Key_Return);
  // START is the dialog's default button and answers Enter although its page is hidden behind
  // Controls.
  ASSERT_TRUE(launched);
  EXPECT_EQ(launched->ShipCount, 2);
}

TEST_F(OptionsTest, EnterOnTheFocusedAboutButtonOpensAbout) {
  QTest::keyClick(Child<QPushButton>("cmdAbout"), Qt::Key_Return);
  EXPECT_FALSE(launched);
  EXPECT_NE(FindTopLevel<frmAbout>(), nullptr);
  // About leaves the options dialog disabled while it is open, and Enter went to the focused
  // button, not to START.
  EXPECT_FALSE(dialog->isEnabled());
}

// The pictures come from inside the program, the very ones the build drew,
// whatever the program's folder holds.
TEST_F(OptionsTest, BothDialogsShowTheirBuiltInPictureAtItsOwnSize) {
  // The build's picture and the one on the label are brought to the same pixel format, since
  // images in different formats can compare unequal although they look alike.
  auto drawn = [](const char* name) {
    return QImage(QStringLiteral(SKIRMORA_TEST_INTERFACE_DIR "/") + name).convertToFormat(QImage::Format_ARGB32);
  };
  auto shown = [](QLabel* label) { return label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32); };
  auto* title = Child<QLabel>("imgSkirmora");
  EXPECT_EQ(title->pixmap().size(), QSize(420, 65));
  EXPECT_EQ(title->geometry(), QRect(14, 8, 420, 65));
  EXPECT_TRUE(shown(title) == drawn("Title.png"));
  Child<QPushButton>("cmdAbout")->click();
  frmAbout* about = FindTopLevel<frmAbout>();
  ASSERT_NE(about, nullptr);
  auto* fun = about->findChild<QLabel*>("imgFun");
  EXPECT_EQ(fun->pixmap().size(), QSize(64, 64));
  EXPECT_EQ(fun->geometry(), QRect(16, 16, 64, 64));
  EXPECT_TRUE(shown(fun) == drawn("About.png"));
  about->findChild<QPushButton*>("cmdOK")->click();
  // The window need not be gone the moment OK is clicked, so Qt's events are run until it can no
  // longer be found.
  EXPECT_TRUE(WaitFor([] { return FindTopLevel<frmAbout>() == nullptr; }));
}

TEST(InterfacePicture, OneNotBuiltInIsNullAndNamedOnStandardError) {
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(LoadInterfacePicture("Nothing.png").isNull());
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The message must name the full resource path, which shows that the picture was looked for
  // inside the program and not in a folder.
  EXPECT_NE(err.find(":/interface/Nothing.png"), std::string::npos) << err;
}

}  // namespace
}  // namespace skirmora
