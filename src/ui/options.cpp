/*
 * Builds the start-up dialog, fills it from the settings file and carries the player's choices
 * into the Game object. The constructor makes the three pages, the first show lays the kept
 * settings over the defaults, and START and the exit button write them back. Bindings live in the
 * game's ships, so the list on the Controls page is a copy to rebuild after a change. A ship count
 * is its box's index plus 2; ships count from 1, the kept arrays from 0. The key capture and About
 * windows open with this dialog disabled behind them.
 */
#include "ui/options.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QWindow>
#include <algorithm>

#include "input/dialog_layout.h"
#include "input/keyname.h"
#include "platform/guard.h"
#include "setup/launch.h"
#include "state/controls.h"
#include "ui/about.h"
#include "ui/controller_panel.h"
#include "ui/multiplay_page.h"
#include "ui/picture.h"
#include "ui/pilot_panel.h"
#include "ui/tabbed_control.h"
#include "ui/widgets.h"

namespace skirmora {
namespace {

constexpr int kRowWidth = 24;
// The list's 157 pixels hold its ten rows.
constexpr int kRowHeight = 15;

// A frame that shows the whole of its caption.
FrameBox* MakeFrame(QWidget* parent, const char* name, QRect place, const QString& caption) {
  auto* frame = Make<FrameBox>(parent, name, place, caption);
  frame->FitCaption();
  return frame;
}

// A port option, 80 pixels wide before its port box. At the style's usual gap
// after the round mark, "Custom Port" in the substitute for the dialog's font
// runs under the box; a narrower gap keeps it clear.
QRadioButton* MakePortOption(QWidget* parent, const char* name, QRect place, const QString& text) {
  auto* option = Make<QRadioButton>(parent, name, place, text);
  option->setStyleSheet(QStringLiteral("QRadioButton { spacing: 3px; }"));
  return option;
}

QLineEdit* MakePortField(QWidget* parent, const char* name, QRect place) {
  auto* field = Make<QLineEdit>(parent, name, place, QStringLiteral("26112"));
  field->setAlignment(Qt::AlignCenter);
  field->setFont(NamedFont(QStringLiteral("Courier New"), 9.75, kBold));
  field->setEnabled(false);
  return field;
}

}  // namespace

// Pads between the two parts, so a label of 4 letters and a key name of 5 get 24 - 4 - 5 = 15
// spaces. When they are too long together, as with 20 and 8, the spaces stop at 0 and
// leftJustified cuts the 28 characters down to 24, losing the end of the key's name.
QString BindingRowText(std::string_view label, std::string_view keyName) {
  const int n = kRowWidth - static_cast<int>(label.size());
  const int spaces = std::max(0, n - static_cast<int>(keyName.size()));
  QString row = QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
  row += QString(spaces, QLatin1Char(' '));
  row += QString::fromUtf8(keyName.data(), static_cast<qsizetype>(keyName.size()));
  return row.leftJustified(kRowWidth, QLatin1Char(' '), true);
}

QString LocalIP() {
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack)) continue;
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
      const QHostAddress ip = entry.ip();
      if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback()) return ip.toString();
    }
  }
  return QStringLiteral("127.0.0.1");
}

frmOptions::frmOptions(Game& game, Launch launch, DirectInputFactory makeInput)
    : QDialog(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      game_(game),
      launch_(std::move(launch)),
      keys_(new KeyTracker(this)),
      makeInput_(std::move(makeInput)) {
  if (!launch_) launch_ = [](Game& g) { StartGame(g); };
  if (!makeInput_) makeInput_ = [this] { return CreateQtDirectInput(*keys_); };

  setObjectName(QStringLiteral("frmOptions"));
  // Never shown (there is no title bar); it names the window for the tools
  // that look for it.
  setWindowTitle(QStringLiteral("Skirmora options"));
  setFont(DialogFont());
  setFixedSize(Px(6735), Px(4815));

  imgSkirmora = Make<QLabel>(this, "imgSkirmora", TwipRect(217, 120, 6300, 975));
  const QPixmap title = LoadInterfacePicture("Title.png");
  if (!title.isNull()) {
    imgSkirmora->setPixmap(title);
    imgSkirmora->resize(title.size());
  }

  // The focus order is the order of making: cmdAbout, cmdExit, TS, then
  // START and the rest of the pages.
  cmdAbout = Make<QPushButton>(this, "cmdAbout", TwipRect(120, 4320, 1455, 375), QStringLiteral("About game..."));
  cmdExit = Make<QPushButton>(this, "cmdExit", TwipRect(4920, 4320, 1695, 375), QStringLiteral("Run like a coward"));
  connect(cmdAbout, &QPushButton::clicked, this, &frmOptions::cmdAbout_Click);
  connect(cmdExit, &QPushButton::clicked, this, &frmOptions::cmdExit_Click);

  TS = Make<TabbedControl>(this, "TS", TwipRect(120, 1200, 6495, 3015));
  TS->tabBar()->setFont(NamedFont(QStringLiteral("Comic Sans MS"), 9.75));
  // The order matters twice: it gives the tab numbers, and BuildMultiplayPage uses the ship count
  // box, help keys box and pilots' frame that BuildHotSeatPage makes. TS has to exist first, as
  // the builders place their widgets through it.
  BuildHotSeatPage(TS->AddPage(QStringLiteral("Hot seat mode")));
  BuildMultiplayPage(TS->AddPage(QStringLiteral("Multiplay game")));
  BuildControlsPage(TS->AddPage(QStringLiteral("Controls")));
  TS->setCurrentIndex(2);

  // Between the two buttons at the bottom, clear of every page: it is for
  // hot-seat and network games alike. Made last, so it is last to Tab to.
  chkRecord = Make<QCheckBox>(this, "chkRecord", TwipRect(1800, 4380, 1695, 255), QStringLiteral("Record games"));
  chkRecord->setChecked(game_.RecordGames);
  // Kept in the game as it changes: a network game starts from the
  // Multiplay page, not from START.
  connect(chkRecord, &QCheckBox::toggled, this, [this](bool on) { game_.RecordGames = on; });
}

frmOptions::~frmOptions() = default;

void frmOptions::BuildControlsPage(QWidget* page) {
  Label3 = Make<QLabel>(page, "Label3", TwipRect(0, 0, 2535, 1095),
                        QStringLiteral("Select Ship to look at its control and customize one:"));
  Label3->setFrameStyle(QFrame::Box | QFrame::Plain);
  Label3->setWordWrap(true);
  Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label3->setFont(NamedFont(QStringLiteral("Comic Sans MS"), 12, kItalic));
  TS->Place(Label3, QPoint(Px(120), Px(480)));

  cboControlShip = Make<QComboBox>(page, "cboControlShip", TwipRect(0, 0, 2535, 405));
  cboControlShip->setFont(NamedFont(QStringLiteral("Comic Sans MS"), 9.75, kBold));
  cboControlShip->addItems({QStringLiteral("First Ship"), QStringLiteral("Second Ship"), QStringLiteral("Third Ship"),
                            QStringLiteral("Forth Ship")});
  cboControlShip->setCurrentIndex(-1);  // the load step makes the first choice
  // Connected only now because adding items to an empty box makes the first one current, and
  // lstControls does not exist yet. With the index back at -1, Form_Load's choice of 0 is a change
  // and sends the signal that fills the list.
  connect(cboControlShip, &QComboBox::currentIndexChanged, this, [this] { cboControlShip_Click(); });
  TS->Place(cboControlShip, QPoint(Px(120), Px(1680)));

  cmdCustomize = Make<WrappingButton>(page, "cmdCustomize", TwipRect(0, 0, 2535, 735),
                                      QStringLiteral("Customize selected control"));
  cmdCustomize->setFont(NamedFont(QStringLiteral("Comic Sans MS"), 12.75, kBold));
  cmdCustomize->setEnabled(false);
  connect(cmdCustomize, &QPushButton::clicked, this, &frmOptions::cmdCustomize_Click);
  TS->Place(cmdCustomize, QPoint(Px(120), Px(2160)));

  lstControls = Make<QListWidget>(page, "lstControls", TwipRect(0, 0, 3615, 2355));
  lstControls->setFont(NamedFont(QStringLiteral("Courier New"), 11.25, kBold));
  // Row numbers stand for entries of kControls, and SelectedControlRow hands them out through
  // CaptureHost; sorting would pair a row with another control.
  lstControls->setSortingEnabled(false);
  lstControls->setSelectionMode(QAbstractItemView::SingleSelection);
  // All ten rows in view at once: rows as high as the font's size.
  lstControls->setUniformItemSizes(true);
  connect(lstControls, &QListWidget::itemSelectionChanged, this, [this] {
    // Turns the button on but not off: rebuilding the list drops the selection and leaves the
    // button enabled, so cmdCustomize_Click tests for a row again.
    if (SelectedControlRow() >= 0) cmdCustomize->setEnabled(true);
  });
  TS->Place(lstControls, QPoint(Px(2760), Px(480)));

  // In the corner of the instructions' box that their short last line
  // leaves free, so that nothing on the page moves for it.
  cmdDefaults = Make<QPushButton>(page, "cmdDefaults", TwipRect(0, 0, 780, 300), QStringLiteral("Defaults"));
  connect(cmdDefaults, &QPushButton::clicked, this, &frmOptions::cmdDefaults_Click);
  TS->Place(cmdDefaults, QPoint(Px(1830), Px(1230)));
}

void frmOptions::BuildHotSeatPage(QWidget* page) {
  cmdStartSingleGame =
      Make<QPushButton>(page, "cmdStartSingleGame", TwipRect(0, 0, 1455, 375), QStringLiteral("START !!!"));
  cmdStartSingleGame->setDefault(true);
  connect(cmdStartSingleGame, &QPushButton::clicked, this, &frmOptions::cmdStartSingleGame_Click);
  TS->Place(cmdStartSingleGame, QPoint(Px(4920), Px(2520)));
  fraGame = MakeFrame(page, "fraGame", TwipRect(0, 0, 2535, 975), QStringLiteral("Hot seat/Multiplayer(Start server)"));
  TS->Place(fraGame, QPoint(Px(120), Px(360)));
  chkShowFPS = Make<QCheckBox>(fraGame, "chkShowFPS", TwipRect(120, 240, 1095, 255), QStringLiteral("Show FPS"));
  chkShowFPS->setChecked(true);
  chkHelpKeys = Make<QCheckBox>(fraGame, "chkHelpKeys", TwipRect(120, 600, 1095, 255), QStringLiteral("Help keys"));
  chkHelpKeys->setChecked(true);
  Label1 = MakeLabel(fraGame, "Label1", TwipRect(1320, 240, 1050, 195), QStringLiteral("Count of ships:"), true);
  cboShipCount = Make<QComboBox>(fraGame, "cboShipCount", TwipRect(1320, 560, 1095, 315));
  cboShipCount->addItems({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
  // No choice until Form_Load sets entry 0. Entry i means i + 2 ships, so the three entries are 2,
  // 3 and 4, and new entries must keep that step.
  cboShipCount->setCurrentIndex(-1);

  const QFont bigCourier = NamedFont(QStringLiteral("Courier New"), 12, kBold);
  Label2 = MakeLabel(page, "Label2", TwipRect(0, 0, 4350, 270), QStringLiteral("To enter the game press START"),
                     bigCourier, true);
  TS->Place(Label2, QPoint(Px(120), Px(2400)));
  lblToExit = MakeLabel(page, "lblToExit", TwipRect(0, 0, 4350, 270), QStringLiteral("To exit the game press ESCAPE"),
                        bigCourier, true);
  TS->Place(lblToExit, QPoint(Px(120), Px(2640)));

  // Needs fraGame at its final width, since the panel starts a gap after that frame's right edge;
  // MakeFrame has already fitted the caption. The page owns the panel, so pilots_ is not deleted
  // here.
  pilots_ = new PilotPanel(TS, page, *fraGame);

  // The game's controllers, where the program has them.
  for (ControlSource* source : game_.ControlSources) {
    if (auto* pads = dynamic_cast<GamepadControls*>(source)) new ControllerPanel(TS, page, *pads);
  }
}

void frmOptions::BuildMultiplayPage(QWidget* page) {
  fraStartServer = MakeFrame(page, "fraStartServer", TwipRect(0, 0, 6255, 1095), QStringLiteral("Start server"));
  TS->Place(fraStartServer, QPoint(Px(120), Px(360)));
  Frame1 = MakeFrame(fraStartServer, "Frame1", TwipRect(120, 240, 3615, 735), QStringLiteral("Port"));
  // Four options, two groups: 2 and 3 are the server's, 0 and 1 the client's, and the odd one of
  // each pair is the custom port. Radio buttons exclude each other only among children of one
  // parent, so each pair needs its own frame.
  optClientPort[2] =
      MakePortOption(Frame1, "optClientPort_2", TwipRect(120, 240, 1215, 195), QStringLiteral("Default Port"));
  optClientPort[3] =
      MakePortOption(Frame1, "optClientPort_3", TwipRect(120, 480, 1215, 195), QStringLiteral("Custom Port"));
  optClientPort[2]->setChecked(true);
  Label4 = MakeLabel(Frame1, "Label4", TwipRect(1440, 135, 330, 195), QStringLiteral("Port:"), true);
  txtServerPort = MakePortField(Frame1, "txtServerPort", TwipRect(1440, 360, 2055, 285));
  cmdStartNetGame = Make<QPushButton>(fraStartServer, "cmdStartNetGame", TwipRect(3840, 240, 2295, 345),
                                      QStringLiteral("Start server"));
  cmdStartNetGame->setEnabled(false);
  lblCurIP = Make<QLabel>(fraStartServer, "lblCurIP", TwipRect(3840, 660, 2295, 315));
  lblCurIP->setFrameStyle(QFrame::Box | QFrame::Plain);
  // Centred up and down: at the top, the substitute face's tall line puts
  // the digits on the bottom border.
  lblCurIP->setAlignment(Qt::AlignCenter);
  lblCurIP->setFont(NamedFont(QStringLiteral("Courier New CYR"), 12, kBold, QStringLiteral("Courier New")));

  fraConnectToGame = MakeFrame(page, "fraConnectToGame", TwipRect(0, 0, 6255, 1455), QStringLiteral("Connect to game"));
  TS->Place(fraConnectToGame, QPoint(Px(120), Px(1440)));
  fraIP = MakeFrame(fraConnectToGame, "fraIP", TwipRect(120, 240, 2415, 615), QStringLiteral("IP"));
  txtIP = Make<QLineEdit>(fraIP, "txtIP", TwipRect(120, 240, 2175, 285), QStringLiteral("192.168.0.1"));
  txtIP->setMaxLength(15);
  txtIP->setAlignment(Qt::AlignCenter);
  txtIP->setFont(NamedFont(QStringLiteral("Courier New"), 9.75, kBold));
  fraPort = MakeFrame(fraConnectToGame, "fraPort", TwipRect(2640, 120, 3495, 735), QStringLiteral("Port"));
  optClientPort[0] =
      MakePortOption(fraPort, "optClientPort_0", TwipRect(120, 240, 1215, 195), QStringLiteral("Default Port"));
  optClientPort[1] =
      MakePortOption(fraPort, "optClientPort_1", TwipRect(120, 480, 1215, 195), QStringLiteral("Custom Port"));
  optClientPort[0]->setChecked(true);
  // Far enough right that "Custom Port" keeps clear of the box, which still
  // ends where it did.
  lblPort = MakeLabel(fraPort, "lblPort", TwipRect(1410, 120, 330, 195), QStringLiteral("Port:"), true);
  txtClientPort = MakePortField(fraPort, "txtClientPort", TwipRect(1410, 360, 1965, 285));
  // Under the status line's row, so that no status runs beneath it, and
  // before Connect in the focus order, as it is chosen before connecting.
  chkWatch = Make<QCheckBox>(fraConnectToGame, "chkWatch", TwipRect(3780, 1230, 840, 210), QStringLiteral("Watch"));
  cmdConnectToGame = Make<QPushButton>(fraConnectToGame, "cmdConnectToGame", TwipRect(4680, 960, 1455, 345),
                                       QStringLiteral("Connect"));
  cmdConnectToGame->setEnabled(false);
  lblStatus = MakeLabel(fraConnectToGame, "lblStatus", TwipRect(120, 960, 4455, 285),
                        QStringLiteral("Client status: Ready to connect"),
                        NamedFont(QStringLiteral("Times New Roman"), 12, kBold), true);

  // PilotPanel keeps its frame private, so it is looked up by object name; the search covers the
  // whole dialog and gives null if the name in PilotPanel changes or the hot-seat page is not
  // built yet.
  const QList<QWidget*> hostSettings = {cboShipCount, chkHelpKeys, findChild<QWidget*>(QStringLiteral("fraPilots"))};
  // The settings go over as functions, so that a call reads the boxes as they stand at that time
  // and not as they are now, before Form_Load has run.
  multiplay_ = new MultiplayPage(
      game_,
      {optClientPort[2], optClientPort[3], txtServerPort, cmdStartNetGame, lblCurIP, txtIP, optClientPort[0],
       optClientPort[1], txtClientPort, cmdConnectToGame, chkWatch, lblStatus},
      {[this] { return cboShipCount->currentIndex() + 2; }, [this] { return chkShowFPS->isChecked(); },
       [this](bool on) { cmdStartSingleGame->setEnabled(on); }, hostSettings, [this] { SaveSettings(); }},
      this);
}

// Qualified because inside the class the bare name finds this member, which takes no argument, and
// hides the free function.
void frmOptions::ShowCentred() { skirmora::ShowCentred(*this); }

void frmOptions::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt sends a show event each time the dialog is shown again; loading once more would put the
  // file's values over what the player has changed since.
  if (loaded_) return;
  loaded_ = true;
  Form_Load();
  cmdAbout->setFocus(Qt::TabFocusReason);
}

// The order counts: the first ship count entry is a default that LoadSettings may replace, and the
// ship selector comes last because its signal draws the bindings list, which should show the
// loaded keys.
void frmOptions::Form_Load() {
  lblCurIP->setText(LocalIP());
  cboShipCount->setCurrentIndex(0);
  LoadSettings();
  cboControlShip->setCurrentIndex(0);
}

// Each kept value is optional. One that is absent leaves the widget or binding with the default it
// already has.
void frmOptions::LoadSettings() {
  const KeptSettings kept = ReadKeptSettings();
  for (int32_t ship = 1; ship <= game_.World.Ships.Count(); ++ship) {
    for (size_t row = 0; row < kControls.size(); ++row) {
      const std::optional<int32_t>& code = kept.Bindings[static_cast<size_t>(ship - 1)][row];
      if (code) game_.World.Ships[ship].*kControls[row].Field = *code;
    }
  }
  if (kept.ShipCount) cboShipCount->setCurrentIndex(*kept.ShipCount - 2);
  if (kept.ShowFPS) chkShowFPS->setChecked(*kept.ShowFPS);
  if (kept.HelpKeys) chkHelpKeys->setChecked(*kept.HelpKeys);
  for (int32_t ship = 1; ship <= kMaxShips; ++ship) {
    if (const auto& entry = kept.Pilots[static_cast<size_t>(ship - 1)]) pilots_->SetChoice(ship, *entry);
  }
  // Reaches game_.RecordGames too, through the toggled signal connected in the constructor; when
  // the box already has this value no signal is sent, and none is needed, as the box started from
  // the game's value.
  if (kept.RecordGames) chkRecord->setChecked(*kept.RecordGames);
  // An exclusive option that is checked ignores setChecked(false), so a kept false has to check
  // the other one: true picks 3, false picks 2.
  if (kept.ServerCustomPort) optClientPort[*kept.ServerCustomPort ? 3 : 2]->setChecked(true);
  if (kept.ServerPort) txtServerPort->setText(QString::number(*kept.ServerPort));
  if (kept.ClientCustomPort) optClientPort[*kept.ClientCustomPort ? 1 : 0]->setChecked(true);
  if (kept.ClientPort) txtClientPort->setText(QString::number(*kept.ClientPort));
  if (kept.Address) txtIP->setText(QString::fromStdString(*kept.Address));
  if (kept.Watch) chkWatch->setChecked(*kept.Watch);
}

// The reverse of LoadSettings; the two must cover the same fields, or a choice is written and not
// read back. Bindings come from the game's ships, as the list shows key names and not codes.
KeptSettings frmOptions::CurrentSettings() const {
  KeptSettings kept;
  for (int32_t ship = 1; ship <= game_.World.Ships.Count(); ++ship) {
    for (size_t row = 0; row < kControls.size(); ++row) {
      kept.Bindings[static_cast<size_t>(ship - 1)][row] = game_.World.Ships[ship].*kControls[row].Field;
    }
  }
  kept.ShipCount = cboShipCount->currentIndex() + 2;
  kept.ShowFPS = chkShowFPS->isChecked();
  kept.HelpKeys = chkHelpKeys->isChecked();
  for (int32_t ship = 1; ship <= kMaxShips; ++ship) kept.Pilots[static_cast<size_t>(ship - 1)] = pilots_->Choice(ship);
  kept.RecordGames = chkRecord->isChecked();
  // A port box holding no port keeps nothing: the next run shows the default.
  const auto port = [](const QLineEdit* box) -> std::optional<uint16_t> {
    bool ok = false;
    const uint number = box->text().trimmed().toUInt(&ok);
    // An empty box or letters leave ok false. The range test must come before the cast: 70000
    // parses well, but as 16 bits it would turn into 4464.
    if (!ok || number < 1 || number > 65535) return std::nullopt;
    return static_cast<uint16_t>(number);
  };
  kept.ServerCustomPort = optClientPort[3]->isChecked();
  kept.ServerPort = port(txtServerPort);
  kept.ClientCustomPort = optClientPort[1]->isChecked();
  kept.ClientPort = port(txtClientPort);
  kept.Address = txtIP->text().toStdString();
  kept.Watch = chkWatch->isChecked();
  return kept;
}

// A failure has said so on standard error; the game goes on without it.
void frmOptions::SaveSettings() const { WriteKeptSettings(CurrentSettings()); }

// Resets the keys of all the ships in the game, not just the one shown. The list is redrawn by a
// direct call because the selector's index has not changed and sends no signal. The file keeps the
// old keys until the next SaveSettings.
void frmOptions::cmdDefaults_Click() {
  for (int32_t ship = 1; ship <= game_.World.Ships.Count(); ++ship) {
    for (size_t row = 0; row < kControls.size(); ++row) {
      game_.World.Ships[ship].*kControls[row].Field = kDefaultBindings[static_cast<size_t>(ship - 1)][row];
    }
  }
  cboControlShip_Click();
}

void frmOptions::cboControlShip_Click() {
  // With nothing chosen the index is -1 and the ship looked up below would be number 0, while
  // ships count from 1.
  if (cboControlShip->currentText().isEmpty()) return;
  lstControls->clear();
  const Ship& ship = game_.World.Ships[SelectedShipIndex() + 1];
  for (const Control& control : kControls) {
    auto* item = new QListWidgetItem(BindingRowText(control.Label, KeyName(ship.*control.Field)), lstControls);
    item->setSizeHint(QSize(0, kRowHeight));
  }
}

int32_t frmOptions::SelectedControlRow() const {
  const QList<QListWidgetItem*> selected = lstControls->selectedItems();
  return selected.isEmpty() ? -1 : lstControls->row(selected.front());
}

int32_t frmOptions::SelectedShipIndex() const { return cboControlShip->currentIndex(); }

void frmOptions::cmdCustomize_Click() {
  if (SelectedControlRow() < 0) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Skirmora"),
                    QStringLiteral("You must choose what you need to customize"), QMessageBox::Ok, this);
    box.exec();
    return;
  }
  // Stands in for modality: the capture window is shown, not run with exec(), so this function
  // returns while it is open, and the dialog stays disabled until CaptureClosed enables it again.
  setEnabled(false);
  auto* capture = new frmCustomizeControl(game_, *this, makeInput_);
  // winId() forces the native window into being; before that windowHandle() is null, and the
  // transient parent, which keeps the window above this one, could not be set ahead of showing.
  capture->winId();
  if (QWindow* w = capture->windowHandle()) w->setTransientParent(windowHandle());
  capture->ShowCentred();
}

void frmOptions::CaptureClosed() {
  setEnabled(true);
  activateWindow();
}

void frmOptions::cmdStartSingleGame_Click() {
  game_.ShowFPS = chkShowFPS->isChecked();
  // Entry 2 means 4 ships. Set before Board, which puts in the pilots of the ships in play.
  game_.ShipCount = cboShipCount->currentIndex() + 2;
  game_.HelpKeys = chkHelpKeys->isChecked();
  game_.GameMode = "Hot seat";
  pilots_->Board(game_);
  SaveSettings();
  // With a server running, the clients play too.
  if (multiplay_->StartHosted()) return;
  // The game runs inside this click and ends the program from within.
  RunGuarded(game_.Sys, [this] { launch_(game_); });
}

// The button, Escape and the session's close all end up here. EndProgram ends the run, so the
// other two steps have to come before it.
void frmOptions::cmdExit_Click() {
  SaveSettings();
  multiplay_->Leave();
  game_.Sys.EndProgram(0);
}

void frmOptions::cmdAbout_Click() {
  setEnabled(false);
  RunGuarded(game_.Sys, [this] {
    auto* about = new frmAbout(*this);
    about->winId();
    if (QWindow* w = about->windowHandle()) w->setTransientParent(windowHandle());
    about->ShowCentred();
  });
}

void frmOptions::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter on the number pad carries KeypadModifier, so that bit is masked out and both Enter keys
  // count; Shift+Enter and the like go on to QDialog.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // A focused button takes Enter itself; anything else presses START, even
    // while its page is not the one showing.
    if (cmdStartSingleGame->isEnabled()) cmdStartSingleGame->click();
    // Enter is used up even when START is disabled; QDialog would otherwise look for a default
    // button to press.
    return;
  }
  // Escape takes this way: QDialog answers it by calling reject().
  QDialog::keyPressEvent(event);
}

// Does not call QDialog::reject, which would hide the dialog without saving the settings.
void frmOptions::reject() { cmdExit_Click(); }

void frmOptions::closeEvent(QCloseEvent* event) {
  // Without a title bar only the session can close the dialog; that ends the
  // program as "Run like a coward" does.
  event->ignore();
  cmdExit_Click();
}

void ShowOptions(Game& game) {
  // Lives until the program ends, which never returns here.
  auto* options = new frmOptions(game);
  // The first show also reads the settings file, by way of showEvent and Form_Load.
  options->ShowCentred();
}

}  // namespace skirmora
