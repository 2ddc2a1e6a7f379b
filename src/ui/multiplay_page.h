#pragma once
// The Options dialog's "Multiplay game" page brought to life: "Start server"
// listens for clients, "Connect" joins a server (to fly a ship, or with
// "Watch" ticked only to watch), the port options enable their boxes, and
// lblStatus tells what happens at every step. With a meeting server in the
// player's settings, a server also gets an invite code, shown beside its
// address, and a code typed in place of an address joins through it. The
// network is served from a timer, a few milliseconds at a time, so the
// dialog never waits on it.
#include <QFont>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "net/session.h"
#include "state/game.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QWidget;

namespace skirmora {

namespace ice {
class HostInvite;
class JoinInvite;
}  // namespace ice

class MultiplayPage final : public QObject {
  Q_OBJECT

 public:
  // The page's controls, made by the dialog.
  struct Controls {
    QRadioButton* ServerDefault = nullptr;  // optClientPort(2)
    QRadioButton* ServerCustom = nullptr;   // optClientPort(3)
    QLineEdit* ServerPort = nullptr;
    QPushButton* StartServer = nullptr;
    QLabel* CurIP = nullptr;
    QLineEdit* IP = nullptr;
    QRadioButton* ClientDefault = nullptr;  // optClientPort(0)
    QRadioButton* ClientCustom = nullptr;   // optClientPort(1)
    QLineEdit* ClientPort = nullptr;
    QPushButton* Connect = nullptr;
    QCheckBox* Watch = nullptr;
    QLabel* Status = nullptr;
  };
  // Runs the network game and, like START's hand-over, does not come back.
  using Launch = std::function<void(Game&, net::Session&)>;
  // What the rest of the dialog tells the page: the ship count chosen now,
  // whether this machine shows the frame-rate counter, a way to keep the
  // hot-seat START from being pressed on a client, the hot-seat settings a
  // client plays with the host's values of, and what to do as the host's
  // start reaches a client, just before its game begins.
  struct Dialog {
    std::function<int32_t()> ShipCount;
    std::function<bool()> ShowFPS;
    std::function<void(bool)> EnableStart;
    QList<QWidget*> HostSettings;
    std::function<void()> BeforeLaunch;
  };

  MultiplayPage(Game& game, Controls controls, Dialog dialog, QObject* parent);
  ~MultiplayPage() override;

  void SetLaunch(Launch launch) { launch_ = std::move(launch); }
  // START with a server running: the game begins on every machine. False
  // when no server runs (START then plays hot seat).
  bool StartHosted();
  // The program is about to end: the others hear of it now, not when their
  // connection times out, and the invite code goes with the game.
  void Leave();
  // Puts `text` on the status line inside its own room, beside Connect and
  // above Watch: in smaller letters over two lines when one will not hold
  // it, cut short (all of it in the tooltip) when two will not either.
  void ShowStatus(const QString& text);

  // How often the network is served while the dialog is open.
  static constexpr int kPollMilliseconds = 10;

 private:
  void StartServer();
  void Connect();
  void ConnectByCode(const std::string& code);
  void Serve();
  // Whether the host's invite still waits for the meeting server's first word.
  bool ServeHostInvite();
  void FollowJoinInvite();
  void ShowCode(const std::string& code);
  // While a server runs or a connection is on its way.
  bool Busy() const { return session_ != nullptr || joinInvite_ != nullptr; }
  void LockForClient();
  void ShowPortBoxes();
  void ShowHostSettings(bool own);
  bool ReadPort(QRadioButton* custom, QLineEdit* box, uint16_t& port);
  void Reset();
  // Enter in an address or port box means its button, not the hot-seat START.
  bool eventFilter(QObject* watched, QEvent* event) override;

  Game& game_;
  Controls c_;
  Dialog dialog_;
  Launch launch_;
  std::unique_ptr<net::Session> session_;
  // Each lives as long as the game: the game's datagrams go through their paths.
  std::unique_ptr<ice::HostInvite> hostInvite_;
  std::unique_ptr<ice::JoinInvite> joinInvite_;
  QTimer* timer_ = nullptr;
  // The framed box as it was before a code joined the address.
  QString address_;
  QFont addressFont_;
  // The status line as the dialog made it, and all of what it shows now.
  QFont statusFont_;
  QPoint statusCorner_;
  QString status_;
  std::string shownCode_;
  std::string shownProblem_;
  std::string shownStep_;
  int32_t shownClients_ = -1;
  int32_t shownWatchers_ = -1;
  int32_t shownSeats_ = -1;
  bool shownWelcome_ = false;
};

// The status lines, shared with the tests.
QString ConnectingText(const QString& where);
QString ConnectedText(int32_t ship);
QString HostChoosesText();

}  // namespace skirmora
