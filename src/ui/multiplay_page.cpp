#include "ui/multiplay_page.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <bit>

#include "ice/invite.h"
#include "net/meet_wire.h"
#include "pilot/pilot.h"
#include "platform/guard.h"
#include "setup/fingerprint.h"
#include "setup/launch.h"
#include "ui/internet_settings.h"

namespace skirmora {
namespace {

QString WatchingText() { return QStringLiteral("Connected, watching; waiting for the host"); }

// Short enough to stay clear of "Connect"; the port shows in its box. With
// watchers, "in" in place of "joined" keeps it so.
QString ServerText(int32_t clients, int32_t seats, int32_t watchers) {
  if (watchers == 0) return QStringLiteral("Server: %1 of %2 joined; START plays").arg(clients).arg(seats);
  return QStringLiteral("Server: %1 of %2 in, %3 watching; START plays").arg(clients).arg(seats).arg(watchers);
}

}  // namespace

QString ConnectingText(const QString& where) { return QStringLiteral("Client status: Connecting to ") + where; }

QString ConnectedText(int32_t ship) {
  return QStringLiteral("Connected, you fly ship %1; waiting for the host").arg(ship);
}

MultiplayPage::MultiplayPage(Game& game, Controls controls, Dialog dialog, QObject* parent)
    : QObject(parent), game_(game), c_(controls), dialog_(std::move(dialog)) {
  launch_ = [](Game& g, net::Session& s) { StartNetworkGame(g, s); };
  timer_ = new QTimer(this);
  timer_->setInterval(kPollMilliseconds);
  connect(timer_, &QTimer::timeout, this, &MultiplayPage::Serve);
  for (QRadioButton* option : {c_.ServerDefault, c_.ServerCustom, c_.ClientDefault, c_.ClientCustom}) {
    connect(option, &QRadioButton::toggled, this, &MultiplayPage::ShowPortBoxes);
  }
  connect(c_.StartServer, &QPushButton::clicked, this, &MultiplayPage::StartServer);
  connect(c_.Connect, &QPushButton::clicked, this, &MultiplayPage::Connect);
  c_.StartServer->setEnabled(true);
  c_.Connect->setEnabled(true);
  ShowPortBoxes();
}

MultiplayPage::~MultiplayPage() = default;

void MultiplayPage::ShowPortBoxes() {
  c_.ServerPort->setEnabled(c_.ServerCustom->isChecked() && !Busy());
  c_.ClientPort->setEnabled(c_.ClientCustom->isChecked() && !Busy());
}

bool MultiplayPage::ReadPort(QRadioButton* custom, QLineEdit* box, uint16_t& port) {
  if (!custom->isChecked()) {
    port = net::kDefaultPort;
    return true;
  }
  const std::string text = box->text().trimmed().toStdString();
  if (net::ParsePort(text, port)) return true;
  Status(QStringLiteral("Refused: the port must be a whole number from 1 to 65535, not \"%1\"")
             .arg(QString::fromStdString(text)));
  return false;
}

void MultiplayPage::Status(const QString& text) {
  c_.Status->setText(text);
  c_.Status->adjustSize();
}

void MultiplayPage::StartServer() {
  if (Busy()) return;
  uint16_t port = 0;
  if (!ReadPort(c_.ServerCustom, c_.ServerPort, port)) return;
  std::string error;
  session_ = net::Session::Host(port, RulesFingerprint(), dialog_.ShipCount(), error);
  if (!session_) {
    Status(QStringLiteral("Refused: ") + QString::fromStdString(error));
    return;
  }
  shownClients_ = -1;
  shownWatchers_ = -1;
  shownCode_.clear();
  shownProblem_.clear();
  address_ = c_.CurIP->text();
  addressFont_ = c_.CurIP->font();
  const InternetSettings internet = ReadInternetSettings();
  if (internet.HasMeet()) {
    hostInvite_ = ice::HostInvite::Open(internet.Meet, internet.Servers, session_->Port(), error);
    // Players on the LAN can join all the same.
    if (!hostInvite_) shownProblem_ = "No invite code: " + error;
  }
  c_.StartServer->setEnabled(false);
  c_.Connect->setEnabled(false);
  c_.Watch->setEnabled(false);
  ShowPortBoxes();
  timer_->start();
  Serve();
  if (!hostInvite_ && !shownProblem_.empty()) Status(QString::fromStdString(shownProblem_));
}

void MultiplayPage::ShowCode(const std::string& code) {
  const QString text = address_ + QStringLiteral("   ") + QString::fromStdString(code);
  // The box keeps its size: the letters shrink until address and code fit,
  // with a little room to spare each side so that neither touches the frame.
  QFont font = addressFont_;
  const qreal room = c_.CurIP->contentsRect().width() - 4;
  while (QFontMetricsF(font).horizontalAdvance(text) > room && font.pixelSize() > 8) {
    font.setPixelSize(font.pixelSize() - 1);
  }
  c_.CurIP->setFont(font);
  c_.CurIP->setText(text);
}

bool MultiplayPage::ServeHostInvite() {
  hostInvite_->Poll();
  const std::string& code = hostInvite_->Code();
  if (!code.empty()) {
    if (code != shownCode_) {
      shownCode_ = code;
      ShowCode(code);
      shownClients_ = -1;  // the server's own line again
    }
    return false;
  }
  const std::string& problem = hostInvite_->Problem();
  if (problem.empty()) {
    const QString asking = QString::fromStdString(hostInvite_->Status());
    if (c_.Status->text() != asking) Status(asking);
    return true;
  }
  if (problem != shownProblem_) {
    shownProblem_ = problem;
    Status(QString::fromStdString(problem));
    // It stays until someone joins or leaves.
    shownClients_ = session_->Clients();
    shownWatchers_ = session_->Watchers();
  }
  return false;
}

void MultiplayPage::LockForClient() {
  c_.StartServer->setEnabled(false);
  c_.Connect->setEnabled(false);
  c_.Watch->setEnabled(false);
  dialog_.EnableStart(false);
  ShowPortBoxes();
}

void MultiplayPage::Connect() {
  if (Busy()) return;
  // A code needs no port: the path to the host brings its own.
  if (const auto code = net::meet::NormalizeCode(c_.IP->text().trimmed().toStdString())) {
    ConnectByCode(*code);
    return;
  }
  uint16_t port = 0;
  if (!ReadPort(c_.ClientCustom, c_.ClientPort, port)) return;
  net::Endpoint host;
  const std::string address = c_.IP->text().trimmed().toStdString();
  if (!net::ParseAddress(address, host.Address)) {
    Status(QStringLiteral("Refused: \"%1\" is not an address of four numbers 0-255 with dots")
               .arg(QString::fromStdString(address)));
    return;
  }
  host.Port = port;
  std::string error;
  session_ = net::Session::Join(host, RulesFingerprint(), error, c_.Watch->isChecked());
  if (!session_) {
    Status(QStringLiteral("Refused: ") + QString::fromStdString(error));
    return;
  }
  shownWelcome_ = false;
  LockForClient();
  Status(ConnectingText(QString::fromStdString(host.Text())));
  timer_->start();
}

void MultiplayPage::ConnectByCode(const std::string& code) {
  const InternetSettings internet = ReadInternetSettings();
  if (!internet.HasMeet()) {
    Status(QStringLiteral("Refused: no meeting server for invite codes"));
    return;
  }
  std::string error;
  joinInvite_ = ice::JoinInvite::Start(code, internet.Meet, internet.Servers, error);
  if (!joinInvite_) {
    Status(QStringLiteral("Refused: ") + QString::fromStdString(error));
    return;
  }
  shownStep_.clear();
  LockForClient();
  timer_->start();
  FollowJoinInvite();
}

void MultiplayPage::FollowJoinInvite() {
  joinInvite_->Poll();
  if (joinInvite_->Now() == ice::JoinInvite::State::Failed) {
    Status(QString::fromStdString(joinInvite_->Problem()));
    Reset();
    return;
  }
  if (const std::string step = joinInvite_->Status(); step != shownStep_) {
    shownStep_ = step;
    Status(QString::fromStdString(step));
  }
  if (joinInvite_->Now() != ice::JoinInvite::State::Connected) return;
  // The path's end on this machine stands for the host from here on.
  std::string error;
  session_ = net::Session::Join(joinInvite_->Bridge(), RulesFingerprint(), error, c_.Watch->isChecked());
  if (!session_) {
    Status(QStringLiteral("Refused: ") + QString::fromStdString(error));
    Reset();
    return;
  }
  shownWelcome_ = false;
}

void MultiplayPage::Reset() {
  timer_->stop();
  if (session_) session_->Close();
  session_.reset();
  if (hostInvite_) {
    hostInvite_.reset();
    c_.CurIP->setFont(addressFont_);
    c_.CurIP->setText(address_);
  }
  joinInvite_.reset();
  c_.StartServer->setEnabled(true);
  c_.Connect->setEnabled(true);
  c_.Watch->setEnabled(true);
  dialog_.EnableStart(true);
  ShowPortBoxes();
}

void MultiplayPage::Serve() {
  if (joinInvite_ && !session_) return FollowJoinInvite();
  if (!session_) return;
  using Phase = net::Session::Phase;
  const bool hosting = session_->Ship() == 1;
  if (hosting) session_->SetShipCount(dialog_.ShipCount());
  session_->Poll(0);
  if (session_->State() == Phase::Failed) {
    Status(QString::fromStdString(session_->Problem()));
    Reset();
    return;
  }
  if (hosting) {
    if (hostInvite_ && ServeHostInvite()) return;
    const int32_t clients = session_->Clients();
    const int32_t watchers = session_->Watchers();
    if (clients != shownClients_ || watchers != shownWatchers_) {
      shownClients_ = clients;
      shownWatchers_ = watchers;
      Status(ServerText(clients, dialog_.ShipCount() - 1, watchers));
    }
    return;
  }
  if (session_->Welcomed() && !shownWelcome_) {
    shownWelcome_ = true;
    Status(session_->Watching() ? WatchingText() : ConnectedText(session_->Ship()));
  }
  if (session_->State() == Phase::Playing) {
    timer_->stop();
    // The counter is each machine's own; the rest is the host's.
    game_.ShowFPS = dialog_.ShowFPS();
    if (dialog_.BeforeLaunch) dialog_.BeforeLaunch();
    // The game runs inside this call and ends the program from within.
    RunGuarded(game_.Sys, [this] { launch_(game_, *session_); });
  }
}

bool MultiplayPage::StartHosted() {
  if (!session_ || session_->Ship() != 1) return false;
  timer_->stop();
  net::StartGame start;
  start.ShipCount = static_cast<uint8_t>(game_.ShipCount);
  start.HelpKeys = game_.HelpKeys;
  // A seed from the host's own generator, seeded at start-up from the clock.
  start.SeedBits =
      std::bit_cast<uint32_t>(static_cast<float>(game_.Random->Next(game_.World.RandomPosition) * 86400.0));
  // The pilots START just boarded fly on every machine.
  for (ControlSource* source : game_.ControlSources) {
    if (const auto* pilot = dynamic_cast<const ComputerPilot*>(source); pilot != nullptr) {
      const int32_t ship = pilot->ShipIndex();
      for (size_t level = 0; level < kPilotLevels.size(); ++level) {
        if (ship >= 1 && ship <= game_.ShipCount && kPilotLevels[level] == pilot->Level()) {
          start.Pilots[static_cast<size_t>(ship - 1)] = static_cast<uint8_t>(level + 1);
        }
      }
    }
  }
  net::PutBindings(game_, start);
  // The code is spent once the game starts; the paths it opened carry it.
  if (hostInvite_) {
    hostInvite_->Poll();
    hostInvite_->CloseCode();
  }
  session_->Begin(start);
  RunGuarded(game_.Sys, [this] { launch_(game_, *session_); });
  return true;
}

}  // namespace skirmora
