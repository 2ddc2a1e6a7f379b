/*
 * Drives the Options dialog's key capture from the click on cmdCustomize to the binding stored in
 * the game. Capture and CaptureTaken choose a ship and a row and set p.Keys before they click; the
 * first then waits until the capture has closed and the options are enabled again, the second
 * until the question about a taken key is showing. Flat copies of the ships' keys, taken before
 * and after, also expose a change to a binding no case mentions. The last tests send Qt key events
 * with native scan codes, first to a bare keyboard device and then to a whole dialog.
 */
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <array>
#include <vector>

#include "input/capture_keyboard.h"
#include "platform/errors.h"
#include "ui_fixture.h"

namespace skirmora {

// The keys are already down when the button is clicked. The ASSERT at the end leaves only this
// helper, so a test goes on to its own checks after a timeout.
void OptionsTest::Capture(int shipIndex, int row, const std::vector<int>& keys) {
  Child<QComboBox>("cboControlShip")->setCurrentIndex(shipIndex);
  Child<QListWidget>("lstControls")->setCurrentRow(row);
  // Keys left down by an earlier call would otherwise be captured along with the new ones.
  p.Keys.fill(0);
  for (int k : keys) p.Keys[static_cast<size_t>(k)] = 128;
  // Cleared right before the click, so that p.Calls[0] is the first call the capture itself makes.
  p.Calls.clear();
  Child<QPushButton>("cmdCustomize")->click();
  ASSERT_TRUE(WaitFor([&] { return FindTopLevel<frmCustomizeControl>() == nullptr && dialog->isEnabled(); }))
      << "the capture did not finish";
}

// Starts a capture with a key some control already has, and returns the dialog with its question
// still open for the caller to answer. It returns null on a timeout instead of asserting, because
// the ASSERT macros work only in functions that return void; callers must check the pointer.
frmCustomizeControl* OptionsTest::CaptureTaken(int shipIndex, int row, int key) {
  Child<QComboBox>("cboControlShip")->setCurrentIndex(shipIndex);
  Child<QListWidget>("lstControls")->setCurrentRow(row);
  p.Keys.fill(0);
  p.Keys[static_cast<size_t>(key)] = 128;
  Child<QPushButton>("cmdCustomize")->click();
  frmCustomizeControl* capture = nullptr;
  const bool asked = WaitFor([&] {
    capture = FindTopLevel<frmCustomizeControl>();
    auto* swap = capture != nullptr ? capture->findChild<QPushButton*>("cmdSwap") : nullptr;
    // findChild also finds hidden buttons, so it is visibility that tells the question from the
    // plain wait for a key.
    return swap != nullptr && swap->isVisible();
  });
  // The player lets go of the key while reading the question.
  p.Keys.fill(0);
  // On a timeout the window found by the last poll is dropped too, since it never showed its
  // question.
  return asked ? capture : nullptr;
}

namespace {

using Bindings = std::vector<int32_t>;

// Lays the ships' keys end to end, ten to a ship, so that one comparison covers them all. Ship 2's
// KeyFire1, for example, is at (2 - 1) * 10 + 5 = 15. This order is not that of the dialog's rows,
// where Fire1 is row 0.
Bindings AllBindings(Game& g) {
  Bindings b;
  for (int32_t i = 1; i <= kMaxShips; ++i) {
    const Ship& s = g.World.Ships[i];
    b.insert(b.end(), {s.KeyLeft, s.KeyRight, s.KeyUp, s.KeyDown, s.KeyArmour, s.KeyFire1, s.KeyFire2, s.KeyFire3,
                       s.KeyHelp1, s.KeyHelp2});
  }
  return b;
}

// One capture that needs no question. shipIndex counts from 0 as the combo box does, while the
// ship table counts from 1, and field names the member that must receive the code.
struct CaptureCase {
  const char* name;
  int shipIndex;
  int row;
  std::vector<int> keys;
  int32_t Ship::*field;
  int32_t stored;
  const char* rowText;
};

class CaptureTest : public OptionsTest, public ::testing::WithParamInterface<CaptureCase> {};

// With 45 and 44 both down the lower code, 44, is stored; the case lists them in the other order
// to show that the order of pressing is not what decides.
TEST_P(CaptureTest, StoresTheLowestKeyDownAndShowsIt) {
  const CaptureCase& c = GetParam();
  Capture(c.shipIndex, c.row, c.keys);

  EXPECT_EQ(game.World.Ships[c.shipIndex + 1].*c.field, c.stored);
  EXPECT_EQ(Rows()[c.row], c.rowText);
  // A finished capture leaves no row selected, unlike a cancelled one, which keeps the selection.
  EXPECT_EQ(dialog->SelectedControlRow(), -1);
  EXPECT_EQ(Child<QComboBox>("cboControlShip")->currentIndex(), c.shipIndex);
  // The capture's own keyboard, opened as the game opens one and let go.
  EXPECT_EQ(game.DInput, nullptr);
  EXPECT_EQ(game.KeyboardDevice, nullptr);
  // Five calls to open the keyboard and one to let it go. With fewer, the indexed checks below
  // would read past the end of the list, hence ASSERT.
  ASSERT_GE(p.Calls.size(), 6u);
  EXPECT_EQ(p.Calls[0], "DirectInputCreate");
  EXPECT_EQ(p.Calls[1], "DirectInput.CreateDevice GUID_SysKeyboard");
  EXPECT_EQ(p.Calls[2], "Keyboard.SetCommonDataFormat 1");
  EXPECT_TRUE(p.Calls[3].starts_with("Keyboard.SetCooperativeLevel ") && p.Calls[3].ends_with(" 10")) << p.Calls[3];
  EXPECT_EQ(p.Calls[4], "Keyboard.Acquire");
  // Taken from the back, so any number of other calls may come between Acquire and this one.
  EXPECT_EQ(p.Calls.back(), "Keyboard.Unacquire");
}

// A row's text is 24 characters wide with the control on the left and the key on the right: Fire1
// and NumPad Enter make 5 + 7 blanks + 12. A code without a name, such as 89, leaves the right
// side blank but is stored all the same.
INSTANTIATE_TEST_SUITE_P(
    Capture, CaptureTest,
    ::testing::Values(
        CaptureCase{"LowestOfTwoKeys", 1, 0, {45, 44}, &Ship::KeyFire1, 44, "Fire1                  Z"},
        CaptureCase{"UnnamedCode", 0, 9, {89}, &Ship::KeyArmour, 89, "Armour                  "},
        CaptureCase{"FourthShipWithTwoPlaying", 3, 5, {203, 205}, &Ship::KeyLeft, 203, "Left                Left"},
        // Nobody else has it, so there is nothing to ask.
        CaptureCase{"ItsOwnKey", 0, 0, {156}, &Ship::KeyFire1, 156, "Fire1       NumPad Enter"}),
    [](const auto& info) { return std::string(info.param.name); });

// A key another control has: the capture names that control, and the
// answer swaps the two keys, shares the key, or changes nothing.
struct TakenCase {
  const char* name;
  // Counts from 0, while the ships in changed count from 1: shipIndex 1 here is the ship written
  // as 2 there. Rows count from 0 in both.
  int shipIndex;
  int row;
  int key;
  const char* says;
  // A button's name, or the key typed (Return, Escape) at the question.
  const char* answer;
  // Ship, row, code: every binding that differs afterwards.
  std::vector<std::array<int32_t, 3>> changed;
};

class TakenKeyTest : public OptionsTest, public ::testing::WithParamInterface<TakenCase> {
 protected:
  // Delivers the press straight to the widget, before returning, whichever window is active. No
  // release follows, so an answer has to be taken on the press.
  static void Type(QWidget* to, int key, bool autoRepeat) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(to, &e);
  }
};

// Checks the question first, then that neither waiting nor key repeats change anything, and last
// that the answer changes exactly the listed bindings.
TEST_P(TakenKeyTest, SaysWhoHasItAndDoesWhatThePlayerAnswers) {
  const TakenCase& c = GetParam();
  // Returns a reference, so the same lookup by 1-based ship and list row serves to write the
  // expected codes and to undo them.
  const auto binding = [&](int32_t ship, int32_t row) -> int32_t& {
    return game.World.Ships[ship].*kControls[static_cast<size_t>(row)].Field;
  };
  const Bindings before = AllBindings(game);
  // The expected bindings are made in the game itself: write the changes, copy everything, put the
  // defaults back. The undo must come before the capture starts, or the question would be asked
  // about keys already swapped. The check against before, further down, also proves the undo
  // complete.
  for (const auto& [ship, row, code] : c.changed) binding(ship, row) = code;
  const Bindings expected = AllBindings(game);
  for (const auto& [ship, row, code] : c.changed) binding(ship, row) = kDefaultBindings[ship - 1][row];

  frmCustomizeControl* capture = CaptureTaken(c.shipIndex, c.row, c.key);
  ASSERT_NE(capture, nullptr) << "no question about the key taken";
  auto* label1 = capture->findChild<QLabel*>("Label1");
  EXPECT_EQ(label1->text(), c.says);
  EXPECT_TRUE(capture->rect().contains(label1->geometry())) << "the question runs out of its dialog";
  EXPECT_FALSE(capture->findChild<QLabel*>("Label2")->isVisible());
  EXPECT_EQ(AllBindings(game), before) << "changed before the answer";
  EXPECT_FALSE(dialog->isEnabled());

  // The focus is on the swap button, which is why a plain Return means swap.
  QWidget* focus = capture->focusWidget();
  ASSERT_EQ(focus, capture->findChild<QPushButton*>("cmdSwap"));
  // The captured key's own repeats (Enter held, say) answer nothing.
  Type(focus, Qt::Key_Return, true);
  // Space is tried as well as Return because a focused push button reacts to it.
  Type(focus, Qt::Key_Space, true);
  EXPECT_EQ(FindTopLevel<frmCustomizeControl>(), capture);
  const std::string answer = c.answer;
  if (answer == "Return") {
    Type(focus, Qt::Key_Return, false);
  } else if (answer == "Escape") {
    Type(focus, Qt::Key_Escape, false);
  } else {
    // Any other answer is the object name of the button to click.
    capture->findChild<QPushButton*>(c.answer)->click();
  }
  ASSERT_TRUE(WaitFor([&] { return FindTopLevel<frmCustomizeControl>() == nullptr && dialog->isEnabled(); }));
  EXPECT_EQ(AllBindings(game), expected);
  EXPECT_EQ(Child<QComboBox>("cboControlShip")->currentIndex(), c.shipIndex);
}

// A swap lists two changes: 57 goes to ship 1's Fire1 and its old 156 to ship 2's. Sharing lists
// only the control that gains the key. With an empty list the expected bindings equal those from
// before.
INSTANTIATE_TEST_SUITE_P(
    Capture, TakenKeyTest,
    ::testing::Values(
        // Ship 1's Fire1 (NumPad Enter) gets ship 2's Space.
        TakenCase{"SwapAcrossShips", 0, 0, 57, "Already Ship 2's Fire1", "cmdSwap", {{1, 0, 57}, {2, 0, 156}}},
        // Ship 2's Fire1 (Space) gets ship 4's Armour, Enter, by Enter.
        TakenCase{"EnterSwaps", 1, 0, 28, "Already Ship 4's Armour", "Return", {{2, 0, 28}, {4, 9, 57}}},
        // Ship 1's Up (NumPad 8) shares ship 1's NumPad Enter.
        TakenCase{"BothOnOneShip", 0, 3, 156, "Already Ship 1's Fire1", "cmdUseForBoth", {{1, 3, 156}}},
        TakenCase{"CancelKeepsAll", 3, 9, 57, "Already Ship 2's Fire1", "cmdCancel", {}},
        TakenCase{"EscapeKeepsAll", 2, 4, 17, "Already Ship 2's Up", "Escape", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsTest, AKeySharedAlreadyNamesOneAndCountsTheRestAndSwapsWithAll) {
  // Ship 1's Up shares NumPad Enter with its Fire1, as the player chose.
  frmCustomizeControl* capture = CaptureTaken(0, 3, 156);
  ASSERT_NE(capture, nullptr);
  capture->findChild<QPushButton*>("cmdUseForBoth")->click();
  // The first capture must be gone before the next starts: the options are disabled until then,
  // and CaptureTaken could mistake the old window for the new one.
  ASSERT_TRUE(WaitFor([&] { return FindTopLevel<frmCustomizeControl>() == nullptr && dialog->isEnabled(); }));

  // Two controls now hold 156, so the question names one and counts the other. The swap gives both
  // of them ship 2's old key, 57.
  capture = CaptureTaken(1, 0, 156);
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(capture->findChild<QLabel*>("Label1")->text(), "Already Ship 1's Fire1 and 1 more");
  capture->findChild<QPushButton*>("cmdSwap")->click();
  ASSERT_TRUE(WaitFor([&] { return FindTopLevel<frmCustomizeControl>() == nullptr && dialog->isEnabled(); }));
  EXPECT_EQ(game.World.Ships[2].KeyFire1, 156);
  EXPECT_EQ(game.World.Ships[1].KeyFire1, 57);
  EXPECT_EQ(game.World.Ships[1].KeyUp, 57);
  EXPECT_EQ(Rows()[0], "Fire1       NumPad Enter");
}

// Code 1 is Escape. It cancels although 30 and 57 are down with it.
TEST_F(OptionsTest, EscapeCancelsWithNothingChangedAndTheSelectionKept) {
  const Bindings before = AllBindings(game);
  auto* list = Child<QListWidget>("lstControls");
  list->setCurrentRow(4);
  // The item's address is kept to show that the row is still the same object, not a new one with
  // the same text.
  QListWidgetItem* const item = list->item(4);
  Capture(0, 4, {1, 30, 57});
  EXPECT_EQ(AllBindings(game), before);
  EXPECT_EQ(list->item(4), item) << "the list was rebuilt";
  EXPECT_EQ(dialog->SelectedControlRow(), 4);
  EXPECT_TRUE(dialog->isEnabled());
  EXPECT_EQ(game.KeyboardDevice, nullptr);
}

TEST_F(OptionsTest, OptionsStayDisabledWhileTheCaptureWaits) {
  int reads = 0;
  bool enabledDuringCapture = false;
  frmCustomizeControl* seen = nullptr;
  p.KeyboardScript = [&](KeyStateArray& state) {
    state.fill(0);
    if (dialog->isEnabled()) enabledDuringCapture = true;
    seen = FindTopLevel<frmCustomizeControl>();
    // The first 49 reads find no key down. The total of exactly 50 checked below shows that the
    // capture stops reading once it has one.
    if (++reads == 50) state[45] = 128;
  };
  Child<QListWidget>("lstControls")->setCurrentRow(1);
  Child<QPushButton>("cmdCustomize")->click();
  // Checked before any events run, so the click itself must disable the options.
  EXPECT_FALSE(dialog->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return FindTopLevel<frmCustomizeControl>() == nullptr && dialog->isEnabled(); }));
  EXPECT_EQ(reads, 50);
  EXPECT_FALSE(enabledDuringCapture);
  EXPECT_NE(seen, nullptr) << "the capture dialog was not showing while it waited";
  EXPECT_EQ(game.World.Ships[1].KeyFire2, 45);
}

TEST_F(OptionsTest, TheCaptureDialogAsksForAKey) {
  // The key is down from the first read, yet the click must return with the dialog still open,
  // since the checks up to the WaitFor look at it.
  p.KeyboardScript = [&](KeyStateArray& state) {
    state.fill(0);
    state[2] = 128;
  };
  Child<QListWidget>("lstControls")->setCurrentRow(0);
  Child<QPushButton>("cmdCustomize")->click();
  auto* capture = FindTopLevel<frmCustomizeControl>();
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(capture->windowTitle(), "Customize control");
  EXPECT_EQ(capture->windowType(), Qt::Tool);
  EXPECT_FALSE(capture->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_EQ(capture->size(), QSize(541, 48));
  // Equal limits mean that the player cannot resize the dialog.
  EXPECT_EQ(capture->minimumSize(), capture->maximumSize());
  ExpectCentred(*capture);
  auto* label1 = capture->findChild<QLabel*>("Label1");
  auto* label2 = capture->findChild<QLabel*>("Label2");
  ASSERT_TRUE(label1 && label2);
  EXPECT_EQ(label1->text(), "Press key to customize current control.");
  EXPECT_EQ(label2->text(), "Press ESCAPE to cancel customize.");
  EXPECT_EQ(label1->pos(), QPoint(16, 0));
  EXPECT_EQ(label2->pos(), QPoint(49, 24));
  EXPECT_TRUE(label1->font().bold());
  EXPECT_EQ(label1->font().pixelSize(), 21);
  ASSERT_TRUE(WaitFor([&] { return FindTopLevel<frmCustomizeControl>() == nullptr; }));
  EXPECT_EQ(game.World.Ships[1].KeyFire1, 2);
}

// The keyboard the capture uses in the program: key events the application
// receives, by their X11 key code (a Linux input code + 8).
class QtKeyboardTest : public ::testing::Test {
 protected:
  // Qt's own key is sent as unknown, so only the native scan code can identify the key: input code
  // 30 travels as 38.
  static void Send(QWidget* to, QEvent::Type type, quint32 linuxInput, bool autoRepeat = false) {
    QKeyEvent e(type, Qt::Key_unknown, Qt::NoModifier, linuxInput + 8, 0, 0, QString(), autoRepeat);
    QCoreApplication::sendEvent(to, &e);
  }

  KeyTracker tracker;
  QWidget window;
};

TEST_F(QtKeyboardTest, ReadsPressesAndReleasesByTheirScanCodes) {
  auto input = CreateQtDirectInput(tracker);
  auto device = input->CreateDevice("GUID_SysKeyboard");
  device->SetCommonDataFormat(DIFORMAT_KEYBOARD);
  device->Acquire();
  KeyStateArray state{};

  Send(&window, QEvent::KeyPress, 30);   // A
  Send(&window, QEvent::KeyPress, 96);   // keypad Enter
  Send(&window, QEvent::KeyPress, 240);  // a key the game does not know
  device->GetDeviceStateKeyboard(state);
  EXPECT_EQ(state[30], 128);
  EXPECT_EQ(state[156], 128);
  // Two keys down and 254 zeros make up the 256 entries, so the unknown key has marked nothing
  // anywhere.
  EXPECT_EQ(std::count(state.begin(), state.end(), 0), 254);

  // Auto-repeat's releases leave the key down.
  Send(&window, QEvent::KeyRelease, 30, true);
  device->GetDeviceStateKeyboard(state);
  EXPECT_EQ(state[30], 128);
  Send(&window, QEvent::KeyRelease, 30);
  device->GetDeviceStateKeyboard(state);
  EXPECT_EQ(state[30], 0);
  // Letting go of one key leaves the other down.
  EXPECT_EQ(state[156], 128);

  device->Unacquire();
  // Reading a keyboard that was let go is an error, not an empty state.
  EXPECT_THROW(device->GetDeviceStateKeyboard(state), PlatformError);
  EXPECT_THROW(input->CreateDevice("GUID_SysMouse"), PlatformError);
}

// The code less 8 is looked up in the table: 65 gives 57 unchanged, while 104 gives 96, which the
// table turns into 156. Codes below 8 have no input code and give 0, no key.
TEST(NativeScanCode, GoesThroughTheGameKeyTable) {
  EXPECT_EQ(CodeFromNativeScanCode(9), 1);      // Escape
  EXPECT_EQ(CodeFromNativeScanCode(65), 57);    // Space
  EXPECT_EQ(CodeFromNativeScanCode(104), 156);  // keypad Enter
  EXPECT_EQ(CodeFromNativeScanCode(0), 0);
  EXPECT_EQ(CodeFromNativeScanCode(7), 0);
}

// The whole way in the program: the Options dialog's own keyboard, a key
// pressed while the capture dialog waits.
TEST(CaptureWithTheQtKeyboard, TakesTheKeyPressedWhileItWaits) {
  HeadlessPlatform p;
  Game game(p);
  Main(game, nullptr);
  // Unlike the controller panel's fixture, this passes no keyboard of its own as a third argument,
  // so the dialog uses its default one.
  frmOptions dialog(game, [](Game&) {});
  dialog.ShowCentred();
  dialog.findChild<QListWidget*>("lstControls")->setCurrentRow(6);
  // Fires from the event loop that WaitFor runs, after the click has opened the capture. If no
  // capture were showing by then, no key would be sent and the wait would fail.
  QTimer::singleShot(30, [] {
    if (auto* capture = FindTopLevel<frmCustomizeControl>()) {
      QKeyEvent e(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, 37 + 8, 0, 0, "k");
      QCoreApplication::sendEvent(capture, &e);
    }
  });
  dialog.findChild<QPushButton*>("cmdCustomize")->click();
  ASSERT_TRUE(WaitFor([&] { return FindTopLevel<frmCustomizeControl>() == nullptr && dialog.isEnabled(); }));
  EXPECT_EQ(game.World.Ships[1].KeyRight, 37);
}

}  // namespace
}  // namespace skirmora
