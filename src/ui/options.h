#pragma once
// frmOptions, the start-up dialog: ship count, frame-rate counter, help keys,
// every ship's bindings and the way into the game. What the player chose is
// kept in the settings file for the next run, from the moment a game starts
// or the dialog closes.
#include <QDialog>
#include <functional>

#include "input/capture_dialog.h"
#include "input/capture_keyboard.h"
#include "state/game.h"
#include "ui/settings_file.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace skirmora {

class MultiplayPage;
class PilotPanel;
class TabbedControl;

class frmOptions final : public QDialog, public CaptureHost {
  Q_OBJECT

 public:
  // START's hand-over to the game; StartGame unless a test puts in its own.
  using Launch = std::function<void(Game&)>;

  // `makeInput` makes the key capture's DirectInput; by default one that
  // reads the key events this application receives.
  explicit frmOptions(Game& game, Launch launch = {}, DirectInputFactory makeInput = {});
  ~frmOptions() override;

  // Shows the dialog modeless, centred on the screen, with the keyboard.
  void ShowCentred();

  // Rebuilds the bindings list for the ship the selector shows.
  void cboControlShip_Click() override;

  // CaptureHost
  int32_t SelectedControlRow() const override;
  int32_t SelectedShipIndex() const override;
  void CaptureClosed() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape: the cancel button.
  void reject() override;

 private:
  void BuildControlsPage(QWidget* page);
  void BuildHotSeatPage(QWidget* page);
  void BuildMultiplayPage(QWidget* page);
  void Form_Load();
  void LoadSettings();
  KeptSettings CurrentSettings() const;
  void SaveSettings() const;
  void cmdCustomize_Click();
  void cmdDefaults_Click();
  void cmdStartSingleGame_Click();
  void cmdExit_Click();
  void cmdAbout_Click();

  Game& game_;
  Launch launch_;
  KeyTracker* keys_ = nullptr;
  DirectInputFactory makeInput_;
  bool loaded_ = false;

  QLabel* imgSkirmora = nullptr;
  TabbedControl* TS = nullptr;
  QPushButton* cmdAbout = nullptr;
  QPushButton* cmdExit = nullptr;

  QLabel* Label3 = nullptr;
  QComboBox* cboControlShip = nullptr;
  QPushButton* cmdCustomize = nullptr;
  QListWidget* lstControls = nullptr;
  QPushButton* cmdDefaults = nullptr;

  QGroupBox* fraGame = nullptr;
  QCheckBox* chkShowFPS = nullptr;
  QCheckBox* chkHelpKeys = nullptr;
  QCheckBox* chkRecord = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* cboShipCount = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* lblToExit = nullptr;
  QPushButton* cmdStartSingleGame = nullptr;
  PilotPanel* pilots_ = nullptr;

  QGroupBox* fraStartServer = nullptr;
  QGroupBox* Frame1 = nullptr;
  QRadioButton* optClientPort[4] = {};
  QLabel* Label4 = nullptr;
  QLineEdit* txtServerPort = nullptr;
  QPushButton* cmdStartNetGame = nullptr;
  QLabel* lblCurIP = nullptr;
  QGroupBox* fraConnectToGame = nullptr;
  QGroupBox* fraIP = nullptr;
  QLineEdit* txtIP = nullptr;
  QGroupBox* fraPort = nullptr;
  QLabel* lblPort = nullptr;
  QLineEdit* txtClientPort = nullptr;
  QPushButton* cmdConnectToGame = nullptr;
  QCheckBox* chkWatch = nullptr;
  QLabel* lblStatus = nullptr;
  MultiplayPage* multiplay_ = nullptr;
};

// The text of one row of the bindings list: the label, the key's name
// right-aligned after it, 24 characters in all.
QString BindingRowText(std::string_view label, std::string_view keyName);

// The machine's IPv4 address in dotted form: the first one of an interface
// that is up, other than the loopback; "127.0.0.1" if there is none.
QString LocalIP();

// Shows the start-up Options dialog; from then on the dialogs' events drive the program.
void ShowOptions(Game& game);

}  // namespace skirmora
