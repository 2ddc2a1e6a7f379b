#include "ui/multiplay_page.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextLayout>
#include <QTimer>
#include <bit>
#include <cstdio>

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

// Clear of the buttons beside the status line, as the layout keeps its
// other neighbours apart.
constexpr int kStatusGap = 4;
// Letters smaller than the port boxes' are hard to read.
constexpr int kSmallestStatusPixels = 13;

bool Fits(const QFont& font, const QSize& room, const QString& text, int flags) {
  const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, room.width(), 10000), flags, text);
  return needed.width() <= room.width() && needed.height() <= room.height();
}

// Where the last of `lines` lines of `text` wrapped at `width` begins: the
// rest of the text goes on that line.
int StartOfLastLine(const QFont& font, int width, const QString& text, int lines) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int start = 0;
  for (int n = 1; n < lines; ++n) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    start = line.textStart() + line.textLength();
  }
  layout.endLayout();
  return start;
}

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

QString HostChoosesText() { return QStringLiteral("The host chooses; its choice comes with the start"); }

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
  for (QLineEdit* box : {c_.ServerPort, c_.IP, c_.ClientPort}) box->installEventFilter(this);
  c_.StartServer->setEnabled(true);
  c_.Connect->setEnabled(true);
  ShowPortBoxes();
  statusFont_ = c_.Status->font();
  statusCorner_ = c_.Status->pos();
  ShowStatus(c_.Status->text());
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
  ShowStatus(QStringLiteral("Refused: the port must be a whole number from 1 to 65535, not \"%1\"")
                 .arg(QString::fromStdString(text)));
  return false;
}

bool MultiplayPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  // Busy, the button is off, and Enter does nothing here either.
  if (watched == c_.ServerPort) {
    StartServer();
  } else {
    Connect();
  }
  return true;
}

void MultiplayPage::ShowStatus(const QString& text) {
  status_ = text;
  QLabel& label = *c_.Status;
  // One line reaches as far as Connect; Watch sits under its end, so two
  // lines end before Watch, above the frame's bottom line.
  const QPoint at = statusCorner_;
  const QRect wide(at, QPoint(c_.Connect->x() - kStatusGap - 1, c_.Watch->y() - 1));
  const int bottom = label.parentWidget()->height() - 2;
  const QRect narrow(at, QPoint(c_.Watch->x() - kStatusGap - 1, bottom));
  const int top = Qt::AlignLeft | Qt::AlignTop;
  QFont font = statusFont_;
  const auto show = [&](const QRect& room, const QString& shown, bool wrap) {
    label.setFont(font);
    label.setWordWrap(wrap);
    label.setAlignment(wrap ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
    label.setGeometry(room);
    label.setText(shown);
    label.setToolTip(shown == text ? QString() : text);
  };
  for (int px = statusFont_.pixelSize(); px >= kSmallestStatusPixels; --px) {
    font.setPixelSize(px);
    if (Fits(font, wide.size(), text, top | Qt::TextSingleLine)) return show(wide, text, false);
  }
  for (int px = statusFont_.pixelSize(); px >= kSmallestStatusPixels; --px) {
    font.setPixelSize(px);
    if (Fits(font, narrow.size(), text, top | Qt::TextWordWrap)) return show(narrow, text, true);
  }
  // As many whole lines as the room holds in the smallest letters, the
  // last one cut.
  const QFontMetrics metrics(font);
  const int lines = std::max(1, (narrow.height() - metrics.height()) / metrics.lineSpacing() + 1);
  const int last = StartOfLastLine(font, narrow.width(), text, lines);
  QString shown = text.left(last).trimmed();
  if (!shown.isEmpty()) shown += QLatin1Char('\n');
  shown += metrics.elidedText(text.mid(last).trimmed(), Qt::ElideRight, narrow.width());
  show(narrow, shown, true);
}

void MultiplayPage::ShowHostSettings(bool own) {
  for (QWidget* setting : dialog_.HostSettings) {
    setting->setEnabled(own);
    setting->setToolTip(own ? QString() : HostChoosesText());
  }
}

void MultiplayPage::Leave() {
  timer_->stop();
  if (hostInvite_) {
    hostInvite_->Poll();  // a code that has just come is given up too
    hostInvite_->CloseCode();
  }
  if (session_) session_->Close();
}

void MultiplayPage::StartServer() {
  if (Busy()) return;
  uint16_t port = 0;
  if (!ReadPort(c_.ServerCustom, c_.ServerPort, port)) return;
  std::string error;
  session_ = net::Session::Host(port, RulesFingerprint(), dialog_.ShipCount(), error);
  if (!session_) {
    ShowStatus(QStringLiteral("Refused: ") + QString::fromStdString(error));
    return;
  }
  shownClients_ = -1;
  shownWatchers_ = -1;
  shownSeats_ = -1;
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
  if (!hostInvite_ && !shownProblem_.empty()) ShowStatus(QString::fromStdString(shownProblem_));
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
      // Also for a host that reads it out from a terminal, or a script that plays it.
      std::fprintf(stderr, "skirmora: invite code %s\n", code.c_str());
      std::fflush(stderr);
      shownClients_ = -1;  // the server's own line again
    }
    return false;
  }
  const std::string& problem = hostInvite_->Problem();
  if (problem.empty()) {
    const QString asking = QString::fromStdString(hostInvite_->Status());
    if (status_ != asking) ShowStatus(asking);
    return true;
  }
  if (problem != shownProblem_) {
    shownProblem_ = problem;
    ShowStatus(QString::fromStdString(problem));
    // It stays until someone joins or leaves, or the ship count changes.
    shownClients_ = session_->Clients();
    shownWatchers_ = session_->Watchers();
    shownSeats_ = dialog_.ShipCount() - 1;
  }
  return false;
}

void MultiplayPage::LockForClient() {
  c_.StartServer->setEnabled(false);
  c_.Connect->setEnabled(false);
  c_.Watch->setEnabled(false);
  dialog_.EnableStart(false);
  ShowHostSettings(false);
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
    ShowStatus(QStringLiteral("Refused: \"%1\" is not an address of four numbers 0-255 with dots")
                   .arg(QString::fromStdString(address)));
    return;
  }
  host.Port = port;
  std::string error;
  session_ = net::Session::Join(host, RulesFingerprint(), error, c_.Watch->isChecked());
  if (!session_) {
    ShowStatus(QStringLiteral("Refused: ") + QString::fromStdString(error));
    return;
  }
  shownWelcome_ = false;
  LockForClient();
  ShowStatus(ConnectingText(QString::fromStdString(host.Text())));
  timer_->start();
}

void MultiplayPage::ConnectByCode(const std::string& code) {
  const InternetSettings internet = ReadInternetSettings();
  if (!internet.HasMeet()) {
    ShowStatus(QStringLiteral("Refused: no meeting server for invite codes"));
    return;
  }
  std::string error;
  joinInvite_ = ice::JoinInvite::Start(code, internet.Meet, internet.Servers, error);
  if (!joinInvite_) {
    ShowStatus(QStringLiteral("Refused: ") + QString::fromStdString(error));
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
    ShowStatus(QString::fromStdString(joinInvite_->Problem()));
    Reset();
    return;
  }
  if (const std::string step = joinInvite_->Status(); step != shownStep_) {
    shownStep_ = step;
    ShowStatus(QString::fromStdString(step));
  }
  if (joinInvite_->Now() != ice::JoinInvite::State::Connected) return;
  // The path's end on this machine stands for the host from here on.
  std::string error;
  session_ = net::Session::Join(joinInvite_->Bridge(), RulesFingerprint(), error, c_.Watch->isChecked());
  if (!session_) {
    ShowStatus(QStringLiteral("Refused: ") + QString::fromStdString(error));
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
  ShowHostSettings(true);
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
    ShowStatus(QString::fromStdString(session_->Problem()));
    Reset();
    return;
  }
  if (hosting) {
    if (hostInvite_ && ServeHostInvite()) return;
    const int32_t clients = session_->Clients();
    const int32_t watchers = session_->Watchers();
    const int32_t seats = dialog_.ShipCount() - 1;
    if (clients != shownClients_ || watchers != shownWatchers_ || seats != shownSeats_) {
      shownClients_ = clients;
      shownWatchers_ = watchers;
      shownSeats_ = seats;
      ShowStatus(ServerText(clients, seats, watchers));
    }
    return;
  }
  if (session_->Welcomed() && !shownWelcome_) {
    shownWelcome_ = true;
    ShowStatus(session_->Watching() ? WatchingText() : ConnectedText(session_->Ship()));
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
