// The "Multiplay game" page against real sessions on 127.0.0.1: the port
// boxes follow their options and refuse bad ports, a server shows who has
// joined and who watches and START begins the game for them all, a client
// shows every step of joining, to fly or to watch, and every refusal leaves
// the page ready to try again.
#include "ui/multiplay_page.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QWindow>
#include <memory>
#include <vector>

#include "platform/errors.h"
#include "setup/fingerprint.h"
#include "ui/settings_file.h"
#include "ui_fixture.h"

namespace skirmora {
namespace {

// Binding to port 0 makes the kernel pick a free UDP port, and getsockname then tells which one.
// The socket is closed before returning, so the number is not reserved: bind it soon after the
// call.
uint16_t FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  // sin_port is in network byte order, while the sessions and the port boxes take the plain
  // number.
  return ntohs(a.sin_port);
}

// A host's start for two ships; the wire takes no ship without keys.
net::StartGame StartOfTwo() {
  net::StartGame start;
  start.ShipCount = 2;
  // Ship 1's row becomes 30 throughout and ship 2's 31, so neither row holds a zero. Rows beyond
  // the second keep whatever StartGame gives them, as ShipCount is 2.
  for (size_t s = 0; s < 2; ++s) start.Bindings[s].fill(static_cast<uint8_t>(30 + s));
  return start;
}

// Plays one machine through the dialog's own controls, while a test's net::Session objects play
// the others. Everything runs on one thread: the page moves when Qt's events are processed and a
// bare session when it is polled, so a test has to keep both going while it waits.
class MultiplayTest : public OptionsTest {
 protected:
  // The base class's SetUp is not called from here, and the dialog has to exist already when this
  // runs.
  void SetUp() override {
    page = dialog->findChild<MultiplayPage*>();
    ASSERT_NE(page, nullptr);
    // Replaces what the page does when a network game begins: no game runs, and the session and
    // the game's settings are noted for the test to check. The values are copied out here, so
    // tests need not reach into the page's session later.
    page->SetLaunch([this](Game& g, net::Session& s) {
      started = s.State() == net::Session::Phase::Playing;
      startedWatching = s.Watching();
      startedShips = s.Start().ShipCount;
      startedHelpKeys = s.Start().HelpKeys;
      startedFps = g.ShowFPS;
    });
  }

  QString Status() { return Child<QLabel>("lblStatus")->text(); }

  // Runs the dialog (and `other`, a machine of the test's own) until the
  // status reads `text`, for at most `ms`.
  bool StatusBecomes(const QString& text, net::Session* other = nullptr, int ms = 3000) {
    // The status is compared before the clock is read, so a text that is already there passes at
    // once, whatever the limit.
    QElapsedTimer clock;
    clock.start();
    while (Status() != text) {
      if (clock.elapsed() > ms) return false;
      // The peer has no event loop of its own. Without this poll it would never answer the page,
      // and the status would stand still until the limit.
      if (other != nullptr) other->Poll(0);
      // At most 5 ms go to Qt's events in one turn, so that the peer is polled again soon.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }

  // The option and the box must belong together: optClientPort_1 with txtClientPort for joining,
  // optClientPort_3 with txtServerPort for serving. The option is clicked first, as a player would
  // have to, because the box is disabled until then.
  void UseCustomPort(const char* option, const char* box, uint16_t port) {
    Child<QRadioButton>(option)->click();
    Child<QLineEdit>(box)->setText(QString::number(port));
  }

  // A click where the player clicks: the window gives it to whatever control
  // lies on top there.
  void ClickOn(QWidget* control) {
    // Tab 1 is the Multiplay page. The dialog opens on Controls, and a control on a hidden page
    // cannot be hit by a click on the window.
    dialog->findChild<QTabWidget*>("TS")->setCurrentIndex(1);
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      control->mapTo(dialog.get(), control->rect().center()));
  }

  // The exit button leaves by a ProgramEnded exception here, so the test lives on and can watch
  // what the other machines hear of it.
  void RunLikeACoward() { EXPECT_THROW(Child<QPushButton>("cmdExit")->click(), ProgramEnded); }

  // These are controls that an open session switches off: a server disables its own button and
  // Watch, a client disables Connect and, once connected, START. After a refusal or a lost
  // connection they must be usable again, or the player could not retry.
  void ExpectReadyAgain() {
    EXPECT_TRUE(Child<QPushButton>("cmdStartNetGame")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("cmdConnectToGame")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("cmdStartSingleGame")->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>("chkWatch")->isEnabled());
  }

  // Belongs to the dialog; SetUp looks it up anew for each test.
  MultiplayPage* page = nullptr;
  // Becomes true only if the session was in its Playing phase when the page launched the game, so
  // a launch out of the lobby does not count as a start.
  bool started = false;
  bool startedWatching = false;
  int32_t startedShips = 0;
  bool startedHelpKeys = false;
  bool startedFps = false;
};

TEST_F(MultiplayTest, PortBoxesFollowTheirOptionsAndRefuseBadPorts) {
  auto* serverPort = Child<QLineEdit>("txtServerPort");
  auto* clientPort = Child<QLineEdit>("txtClientPort");
  // Option 3 opens the server's port box and leaves the client's alone. Options 1 and 2 below show
  // the same for the client's box and for closing the server's again.
  Child<QRadioButton>("optClientPort_3")->click();
  EXPECT_TRUE(serverPort->isEnabled());
  EXPECT_FALSE(clientPort->isEnabled());
  Child<QRadioButton>("optClientPort_1")->click();
  EXPECT_TRUE(clientPort->isEnabled());
  Child<QRadioButton>("optClientPort_2")->click();
  EXPECT_FALSE(serverPort->isEnabled());

  Child<QRadioButton>("optClientPort_3")->click();
  // One below the range, one above it, a number with a letter after it, nothing at all, and a
  // negative number. Option 1 is still chosen from above, as the two frames' options are separate,
  // so Connect reads its box too.
  for (const char* bad : {"0", "65536", "26112x", "", "-1"}) {
    serverPort->setText(bad);
    Child<QPushButton>("cmdStartNetGame")->click();
    EXPECT_EQ(Status(), QString("Refused: the port must be a whole number from 1 to 65535, not \"%1\"").arg(bad));
    clientPort->setText(bad);
    Child<QPushButton>("cmdConnectToGame")->click();
    EXPECT_EQ(Status(), QString("Refused: the port must be a whole number from 1 to 65535, not \"%1\"").arg(bad));
    ExpectReadyAgain();
  }
  Child<QLineEdit>("txtIP")->setText("192.168.0.300");
  // The client's port box still holds "-1" from the loop. Option 0 sets that box aside, so the
  // address, whose last number is over 255, is what gets refused.
  Child<QRadioButton>("optClientPort_0")->click();
  Child<QPushButton>("cmdConnectToGame")->click();
  EXPECT_EQ(Status(), "Refused: \"192.168.0.300\" is not an address of four numbers 0-255 with dots");
  ExpectReadyAgain();
}

TEST_F(MultiplayTest, AServerTakesClientsAndStartBeginsTheirGame) {
  const uint16_t port = FreeUdpPort();
  // The host flies ship 1 itself, so 3 ships leave 2 seats: the "0 of 2" below.
  Child<QComboBox>("cboShipCount")->setCurrentIndex(1);  // 3 ships
  Child<QCheckBox>("chkHelpKeys")->setChecked(false);
  UseCustomPort("optClientPort_3", "txtServerPort", port);
  Child<QPushButton>("cmdStartNetGame")->click();
  const QString waiting = "Server: 0 of 2 joined; START plays";
  EXPECT_EQ(Status(), waiting);
  // While the server is open its button, its port and Watch are locked, so none of them can
  // disagree with the running session.
  EXPECT_FALSE(Child<QPushButton>("cmdStartNetGame")->isEnabled());
  EXPECT_FALSE(Child<QLineEdit>("txtServerPort")->isEnabled());
  EXPECT_FALSE(Child<QCheckBox>("chkWatch")->isEnabled());

  std::string error;
  auto client = net::Session::Join({0x7F000001, port}, RulesFingerprint(), error);
  ASSERT_TRUE(client) << error;
  EXPECT_TRUE(StatusBecomes("Server: 1 of 2 joined; START plays", client.get()));
  QElapsedTimer clock;
  // The server may count the client before the client has read the answer, so it is polled on
  // until it knows its ship. Zero means no ship yet; the first client gets ship 2, the one after
  // the host's.
  clock.start();
  while (client->Ship() == 0 && clock.elapsed() < 3000) client->Poll(5);
  EXPECT_EQ(client->Ship(), 2);
  auto watcher = net::Session::Join({0x7F000001, port}, RulesFingerprint(), error, /*watch=*/true);
  ASSERT_TRUE(watcher) << error;
  // A watcher takes no seat: it stays at 1 of 2, and the watcher is counted beside it.
  EXPECT_TRUE(StatusBecomes("Server: 1 of 2 in, 1 watching; START plays", watcher.get()));
  // The text with a watcher in it is longer and must still not reach over Connect.
  EXPECT_FALSE(Child<QWidget>("lblStatus")->geometry().intersects(Child<QWidget>("cmdConnectToGame")->geometry()));

  // START plays with the one client and the host's settings, and is watched.
  Child<QPushButton>("cmdStartSingleGame")->click();
  // One of the two seats is still empty, and START begins the game all the same, with the 3 ships
  // chosen and not the 2 that have players.
  EXPECT_TRUE(started);
  EXPECT_EQ(startedShips, 3);
  EXPECT_FALSE(startedHelpKeys);
  // The same button starts the hot-seat game when no server is open, and that would fill in
  // launched.
  EXPECT_FALSE(launched) << "START played hot seat instead";
  // Client and watcher share these 3 seconds: the clock is not restarted between the two waits.
  clock.restart();
  while (client->State() != net::Session::Phase::Playing && clock.elapsed() < 3000) client->Poll(5);
  ASSERT_EQ(client->State(), net::Session::Phase::Playing) << client->Problem();
  EXPECT_EQ(client->Start().ShipCount, 3);
  EXPECT_EQ(client->Start().Bindings[0][0], 156);  // the host's ship 1 fires on NumPad Enter
  while (watcher->State() != net::Session::Phase::Playing && clock.elapsed() < 3000) watcher->Poll(5);
  EXPECT_EQ(watcher->State(), net::Session::Phase::Playing) << watcher->Problem();
}

TEST_F(MultiplayTest, AClientShowsEveryStepAndStartsWithTheHost) {
  const uint16_t port = FreeUdpPort();
  std::string error;
  // Now the test is the host and the page joins. Two ships leave a single seat, ship 2, which is
  // the number in ConnectedText(2).
  auto host = net::Session::Host(port, RulesFingerprint(), 2, error);
  ASSERT_TRUE(host) << error;
  Child<QLineEdit>("txtIP")->setText("127.0.0.1");
  UseCustomPort("optClientPort_1", "txtClientPort", port);
  Child<QPushButton>("cmdConnectToGame")->click();
  // The host answers only when polled, and it has not been polled yet, so the first step can be
  // seen for certain before the next one replaces it.
  EXPECT_EQ(Status(), ConnectingText(QString("127.0.0.1:%1").arg(port)));
  EXPECT_FALSE(Child<QPushButton>("cmdConnectToGame")->isEnabled());
  EXPECT_TRUE(StatusBecomes(ConnectedText(2), host.get()));
  // Only the host starts the game.
  EXPECT_FALSE(Child<QPushButton>("cmdStartSingleGame")->isEnabled());

  net::StartGame start = StartOfTwo();
  start.HelpKeys = true;
  host->Begin(start);
  EXPECT_TRUE(WaitFor([&] { return started; }));
  EXPECT_EQ(startedShips, 2);
  EXPECT_TRUE(startedHelpKeys);
  EXPECT_TRUE(startedFps) << "the counter is each machine's own";
}

TEST_F(MultiplayTest, AClientKeepsWhereItConnectedOnceItsGameBegins) {
  const uint16_t port = FreeUdpPort();
  std::string error;
  auto host = net::Session::Host(port, RulesFingerprint(), 2, error);
  ASSERT_TRUE(host) << error;
  Child<QLineEdit>("txtIP")->setText("127.0.0.1");
  UseCustomPort("optClientPort_1", "txtClientPort", port);
  Child<QPushButton>("cmdConnectToGame")->click();
  ASSERT_TRUE(StatusBecomes(ConnectedText(2), host.get()));
  // Being connected is not enough to keep the address: it is stored once the host begins, and so a
  // session that ends in the lobby leaves nothing behind.
  EXPECT_EQ(ReadKeptSettings().Address, std::nullopt) << "kept before any game began";
  host->Begin(StartOfTwo());
  ASSERT_TRUE(WaitFor([&] { return started; }));
  const KeptSettings kept = ReadKeptSettings();
  EXPECT_EQ(kept.Address, "127.0.0.1");
  // The choice of a custom port is kept apart from the port's number; both come from UseCustomPort
  // above.
  EXPECT_EQ(kept.ClientCustomPort, true);
  EXPECT_EQ(kept.ClientPort, port);
}

TEST_F(MultiplayTest, WatchJoinsOnlyToWatchAndStartsWithTheHost) {
  const uint16_t port = FreeUdpPort();
  std::string error;
  auto host = net::Session::Host(port, RulesFingerprint(), 2, error);
  ASSERT_TRUE(host) << error;
  auto* watch = Child<QCheckBox>("chkWatch");
  Child<QLineEdit>("txtIP")->setText("127.0.0.1");
  UseCustomPort("optClientPort_1", "txtClientPort", port);
  // Watch has to be ticked before Connect: the choice goes with the request to join, and the box
  // is locked from then on.
  watch->click();
  ASSERT_TRUE(watch->isChecked());
  Child<QPushButton>("cmdConnectToGame")->click();
  EXPECT_EQ(Status(), ConnectingText(QString("127.0.0.1:%1").arg(port)));
  EXPECT_FALSE(watch->isEnabled());
  EXPECT_TRUE(StatusBecomes("Connected, watching; waiting for the host", host.get()));
  // Watchers and clients are counted apart, so the single seat stays free for a player.
  EXPECT_EQ(host->Watchers(), 1);
  EXPECT_EQ(host->Clients(), 0) << "a watcher took a ship";
  EXPECT_FALSE(Child<QPushButton>("cmdStartSingleGame")->isEnabled());
  // Neither the status nor Connect runs over the option.
  for (const char* name : {"lblStatus", "cmdConnectToGame"}) {
    EXPECT_FALSE(Child<QWidget>(name)->geometry().intersects(watch->geometry())) << name;
  }
  EXPECT_FALSE(Child<QWidget>("lblStatus")->geometry().intersects(Child<QWidget>("cmdConnectToGame")->geometry()));

  // The host begins with no client at all, only a watcher, who is given the start like a player.
  host->Begin(StartOfTwo());
  EXPECT_TRUE(WaitFor([&] { return started; }));
  EXPECT_TRUE(startedWatching);
  EXPECT_EQ(startedShips, 2);
}

TEST_F(MultiplayTest, RefusalsSayWhyAndLeaveThePageReady) {
  const uint16_t port = FreeUdpPort();
  std::string error;
  // A host of other rules, then one whose only ship for clients is taken.
  {
    // Flipping the lowest bit gives a fingerprint that is sure to differ from the page's, whatever
    // its value.
    auto other = net::Session::Host(port, RulesFingerprint() ^ 1, 2, error);
    ASSERT_TRUE(other) << error;
    Child<QLineEdit>("txtIP")->setText("127.0.0.1");
    UseCustomPort("optClientPort_1", "txtClientPort", port);
    Child<QPushButton>("cmdConnectToGame")->click();
    EXPECT_TRUE(StatusBecomes("Refused: another version of the game", other.get()));
    ExpectReadyAgain();

    // Serving a port already served here.
    UseCustomPort("optClientPort_3", "txtServerPort", port);
    Child<QPushButton>("cmdStartNetGame")->click();
    EXPECT_EQ(Status(), QString("Refused: UDP port %1 is in use or not allowed").arg(port));
    ExpectReadyAgain();
  }
  {
    // The first host is gone with its block, which frees the port for this one. The page's
    // address, client option and port are still those typed above, as the serving attempt changed
    // only the server's frame.
    auto host = net::Session::Host(port, RulesFingerprint(), 2, error);
    ASSERT_TRUE(host) << error;
    // Takes the one seat that two ships leave, before the page asks for it.
    auto first = net::Session::Join({0x7F000001, port}, RulesFingerprint(), error);
    QElapsedTimer clock;
    // Host and client are polled in turn, for neither can go on without the other and both live in
    // this thread.
    clock.start();
    while (first->Ship() == 0 && clock.elapsed() < 3000) host->Poll(1), first->Poll(1);
    ASSERT_EQ(first->Ship(), 2);
    Child<QPushButton>("cmdConnectToGame")->click();
    EXPECT_TRUE(StatusBecomes("Refused: the game is full", host.get()));
    ExpectReadyAgain();
  }
  // Nobody there at all.
  Child<QPushButton>("cmdConnectToGame")->click();
  // The host went with its block, so nothing answers. The wait must outlast the page's own
  // connecting time, kConnectMs; the 3000 ms on top are leeway.
  EXPECT_TRUE(StatusBecomes(QString("No answer from 127.0.0.1:%1").arg(port), nullptr, net::kConnectMs + 3000));
  ExpectReadyAgain();
}

// Whatever the status says stays in its own room, inside its frame and off
// Connect and Watch, whose clicks it would take: whole where two lines of
// smaller letters hold it, else cut short with all of it in its tooltip.
TEST_F(MultiplayTest, LongStatusesKeepToTheirRoomAndTheControlsBesideThemTakeTheirClicks) {
  auto* status = Child<QLabel>("lblStatus");
  auto* connect = Child<QPushButton>("cmdConnectToGame");
  auto* watch = Child<QCheckBox>("chkWatch");
  const QWidget* frame = status->parentWidget();
  // Checks the label where it now lies: off its neighbours, inside the frame's one-pixel border,
  // and with room for the text it holds. A whole text has an empty tooltip; a shortened one ends
  // in an ellipsis and has its full text there.
  const auto expectInItsRoom = [&](const QString& text, bool whole) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_FALSE(status->geometry().intersects(connect->geometry()));
    EXPECT_FALSE(status->geometry().intersects(watch->geometry()));
    EXPECT_TRUE(QRect(1, 1, frame->width() - 2, frame->height() - 2).contains(status->geometry()));
    const QRect inside = status->contentsRect();
    const int flags = Qt::AlignLeft | Qt::AlignTop | (status->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine);
    // Measures the text in the label's current font and wrapping, at the label's width and with
    // height to spare, so a text that needs more lines than fit comes out too tall instead of
    // being clipped to the room.
    const QRect needed = status->fontMetrics().boundingRect(QRect(0, 0, inside.width(), 10000), flags, status->text());
    EXPECT_LE(needed.width(), inside.width());
    EXPECT_LE(needed.height(), inside.height());
    EXPECT_GE(status->font().pixelSize(), 13) << "too small to read";
    if (whole) {
      EXPECT_EQ(status->text(), text);
      EXPECT_EQ(status->toolTip(), "");
    } else {
      EXPECT_EQ(status->toolTip(), text);
      EXPECT_TRUE(status->text().endsWith(QChar(0x2026))) << status->text().toStdString();
    }
  };
  expectInItsRoom("Client status: Ready to connect", true);
  // Letters shrink only for texts that need it: 16 pixels is the normal size, 13 the least
  // accepted above.
  EXPECT_EQ(status->font().pixelSize(), 16) << "a short status in the line's own letters";

  // Texts marked true have to fit by wrapping and smaller letters alone. The 120 digits and the
  // 300 W's give no place to break a line and are too long for the room, so they must be cut.
  const struct {
    QString text;
    bool whole;
  } cases[] = {
      {ConnectingText("127.100.200.250:65535"), true},
      {ConnectedText(2), true},
      {"No answer from the meeting server at 203.0.113.200:65535", true},
      {"The meeting server took no game: the meeting server is full; try again later", true},
      {"Through the relay at 203.0.113.20:49999", true},
      {"The host lowered the ship count: ship 3 is no more", true},
      {"Refused: the port must be a whole number from 1 to 65535, not \"" + QString(120, '9') + "\"", false},
      {QString(300, 'W'), false},
  };
  for (const auto& c : cases) {
    page->ShowStatus(c.text);
    expectInItsRoom(c.text, c.whole);
  }

  // Refused over a port as long as a player may type, then clicked past.
  const uint16_t port = FreeUdpPort();
  std::string error;
  auto host = net::Session::Host(port, RulesFingerprint(), 2, error);
  ASSERT_TRUE(host) << error;
  Child<QLineEdit>("txtIP")->setText("127.0.0.1");
  UseCustomPort("optClientPort_1", "txtClientPort", port);
  // Sixty digits are refused and quoted back in full, which makes a status too long for its room,
  // lying next to the controls clicked below.
  const QString typed(60, '7');
  Child<QLineEdit>("txtClientPort")->setText(typed);
  connect->click();
  const QString refusal = "Refused: the port must be a whole number from 1 to 65535, not \"" + typed + "\"";
  expectInItsRoom(refusal, false);
  ClickOn(watch);
  EXPECT_TRUE(watch->isChecked()) << "the status took Watch's click";
  // The second click takes the tick away again, so that the Connect below asks for a ship and ends
  // in ConnectedText(2) rather than in watching.
  ClickOn(watch);
  EXPECT_FALSE(watch->isChecked());
  Child<QLineEdit>("txtClientPort")->setText(QString::number(port));
  ClickOn(connect);
  EXPECT_EQ(Status(), ConnectingText(QString("127.0.0.1:%1").arg(port))) << "the status took Connect's click";
  EXPECT_TRUE(StatusBecomes(ConnectedText(2), host.get()));
  expectInItsRoom(ConnectedText(2), true);
}

// "N of M joined" counts the seats of the ship count chosen now, and a client
// whose ship a lower count takes away is told so.
TEST_F(MultiplayTest, TheServersSeatsFollowTheShipCountAndADroppedClientLearnsWhy) {
  const uint16_t port = FreeUdpPort();
  auto* count = Child<QComboBox>("cboShipCount");
  count->setCurrentIndex(1);  // 3 ships
  UseCustomPort("optClientPort_3", "txtServerPort", port);
  Child<QPushButton>("cmdStartNetGame")->click();
  EXPECT_EQ(Status(), "Server: 0 of 2 joined; START plays");
  // Two clients fill both seats of a three-ship game, as ships 2 and 3.
  std::vector<std::unique_ptr<net::Session>> clients;
  for (int i = 0; i < 2; ++i) {
    std::string error;
    clients.push_back(net::Session::Join({0x7F000001, port}, RulesFingerprint(), error));
    ASSERT_TRUE(clients.back()) << error;
  }
  // Polls both clients on each turn while WaitFor lets the page work. Both must also have been
  // welcomed, because the server's count can be ahead of what a client has read.
  const auto becomes = [&](const QString& text) {
    return WaitFor([&] {
      bool welcomed = true;
      for (const auto& c : clients) c->Poll(0), welcomed = welcomed && c->Welcomed();
      return welcomed && Status() == text;
    });
  };
  EXPECT_TRUE(becomes("Server: 2 of 2 joined; START plays"));
  // Row 2 means 4 ships and so 3 seats; those who are in keep theirs.
  count->setCurrentIndex(2);
  EXPECT_TRUE(becomes("Server: 2 of 3 joined; START plays"));
  // Row 0 means 2 ships and so 1 seat: ship 3 is gone, and its client no longer counts.
  count->setCurrentIndex(0);
  EXPECT_TRUE(becomes("Server: 1 of 1 joined; START plays"));
  // Which client got ship 3 depends on whose request was handled first, so it is looked up by ship
  // number and not taken from the order of joining.
  net::Session& third = *clients[clients[0]->Ship() == 3 ? 0 : 1];
  net::Session& second = *clients[clients[0]->Ship() == 3 ? 1 : 0];
  ASSERT_EQ(third.Ship(), 3);
  EXPECT_TRUE(WaitFor([&] {
    third.Poll(0);
    return third.State() == net::Session::Phase::Failed;
  }));
  EXPECT_EQ(third.Problem(), "The host lowered the ship count: ship 3 is no more");
  // The client of ship 2 keeps its place in the lobby: lowering the count concerns only the ship
  // it removes.
  EXPECT_EQ(second.State(), net::Session::Phase::Lobby) << second.Problem();
}

// The others hear of it at once, not when their connection times out.
TEST_F(MultiplayTest, AHostThatRunsLikeACowardClosesTheGameForItsClientsAtOnce) {
  const uint16_t port = FreeUdpPort();
  UseCustomPort("optClientPort_3", "txtServerPort", port);
  Child<QPushButton>("cmdStartNetGame")->click();
  std::string error;
  auto client = net::Session::Join({0x7F000001, port}, RulesFingerprint(), error);
  ASSERT_TRUE(client) << error;
  ASSERT_TRUE(StatusBecomes("Server: 1 of 1 joined; START plays", client.get()));
  // The server's count does not prove that the client has read its welcome, and a client still
  // joining could end with another problem than the one expected below.
  ASSERT_TRUE(WaitFor([&] {
    client->Poll(0);
    return client->Welcomed();
  }));
  QElapsedTimer clock;
  clock.start();
  // From here on just the client is polled and Qt's events are not run, so word of the closing has
  // to go out during the click itself.
  RunLikeACoward();
  while (client->State() != net::Session::Phase::Failed && clock.elapsed() < 1000) client->Poll(5);
  EXPECT_EQ(client->Problem(), "The host (127.0.0.1:" + std::to_string(port) + ") closed the game");
}

TEST_F(MultiplayTest, AClientThatRunsLikeACowardLeavesItsSeatAtOnce) {
  const uint16_t port = FreeUdpPort();
  std::string error;
  auto host = net::Session::Host(port, RulesFingerprint(), 2, error);
  ASSERT_TRUE(host) << error;
  Child<QLineEdit>("txtIP")->setText("127.0.0.1");
  UseCustomPort("optClientPort_1", "txtClientPort", port);
  Child<QPushButton>("cmdConnectToGame")->click();
  ASSERT_TRUE(StatusBecomes(ConnectedText(2), host.get()));
  ASSERT_EQ(host->Clients(), 1);
  QElapsedTimer clock;
  clock.start();
  // The page gets no more turns after this click, so its leaving must be sent before the exception
  // ends the click. The host is then given one second to see the seat empty.
  RunLikeACoward();
  while (host->Clients() != 0 && clock.elapsed() < 1000) host->Poll(5);
  EXPECT_EQ(host->Clients(), 0);
}

// In these boxes Enter means the box's own button, never the hot-seat
// START; the refusal names the port that was read.
TEST_F(MultiplayTest, EnterInAnAddressOrPortBoxPressesItsButtonNotStart) {
  // Both custom options must be chosen or the boxes would not be read. The zeros are replaced at
  // once by "c0" and "s0", two bad ports that tell in the refusal which box was read.
  UseCustomPort("optClientPort_1", "txtClientPort", 0);
  UseCustomPort("optClientPort_3", "txtServerPort", 0);
  Child<QLineEdit>("txtClientPort")->setText("c0");
  Child<QLineEdit>("txtServerPort")->setText("s0");
  const struct {
    const char* box;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* read;
  } cases[] = {
      {"txtIP", Qt::Key_Return, Qt::NoModifier, "c0"},
      {"txtIP", Qt::Key_Enter, Qt::KeypadModifier, "c0"},
      {"txtClientPort", Qt::Key_Return, Qt::NoModifier, "c0"},
      {"txtServerPort", Qt::Key_Return, Qt::NoModifier, "s0"},
      {"txtServerPort", Qt::Key_Enter, Qt::KeypadModifier, "s0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    // Clears the refusal of the case before, so that an Enter that does nothing cannot pass on the
    // old text.
    page->ShowStatus("");
    // Return is the main key; Enter with the keypad modifier is the one on the number pad. Qt
    // tells them apart, and both must work.
    QTest::keyClick(Child<QLineEdit>(c.box), c.key, c.modifiers);
    EXPECT_EQ(Status(), QString("Refused: the port must be a whole number from 1 to 65535, not \"%1\"").arg(c.read));
    EXPECT_FALSE(launched) << "Enter started a hot-seat game";
  }
  // A good port serves; Enter in the address box then starts nothing.
  Child<QLineEdit>("txtServerPort")->setText(QString::number(FreeUdpPort()));
  QTest::keyClick(Child<QLineEdit>("txtServerPort"), Qt::Key_Return);
  // With the default 2 ships there is 1 seat. Connect is no use while the server is open, and
  // Enter in the address box must not fall through to START, which would begin the network game.
  EXPECT_EQ(Status(), "Server: 0 of 1 joined; START plays");
  QTest::keyClick(Child<QLineEdit>("txtIP"), Qt::Key_Return);
  EXPECT_FALSE(started);
  EXPECT_FALSE(launched);
}

// A client plays with the host's ship count, help keys and pilots; only the
// frame-rate counter is each machine's own.
TEST_F(MultiplayTest, OnAClientTheHotSeatSettingsAreTheHostsToChoose) {
  const uint16_t port = FreeUdpPort();
  std::string error;
  auto host = net::Session::Host(port, RulesFingerprint(), 2, error);
  ASSERT_TRUE(host) << error;
  // Collected before connecting, so the same three controls are checked locked with the session
  // open and free again once it has ended.
  const QWidget* hosts[] = {Child<QWidget>("cboShipCount"), Child<QWidget>("chkHelpKeys"), Child<QWidget>("fraPilots")};
  Child<QLineEdit>("txtIP")->setText("127.0.0.1");
  UseCustomPort("optClientPort_1", "txtClientPort", port);
  Child<QPushButton>("cmdConnectToGame")->click();
  ASSERT_TRUE(StatusBecomes(ConnectedText(2), host.get()));
  for (const QWidget* setting : hosts) {
    SCOPED_TRACE(setting->objectName().toStdString());
    // A locked setting says in its tooltip who decides, and that text has to go again together
    // with the lock.
    EXPECT_FALSE(setting->isEnabled());
    EXPECT_EQ(setting->toolTip(), HostChoosesText());
  }
  EXPECT_FALSE(Child<QWidget>("cboPilotShip_3")->isEnabled());
  EXPECT_TRUE(Child<QWidget>("chkShowFPS")->isEnabled());

  // Without the host they are this machine's again.
  host->Close();
  host.reset();
  // No peer is passed for polling, since the host no longer exists; the page has to learn of the
  // end from what Close sent.
  EXPECT_TRUE(StatusBecomes(QString("The host (127.0.0.1:%1) closed the game").arg(port)));
  for (const QWidget* setting : hosts) {
    SCOPED_TRACE(setting->objectName().toStdString());
    EXPECT_TRUE(setting->isEnabled());
    EXPECT_EQ(setting->toolTip(), "");
  }
}

}  // namespace
}  // namespace skirmora
