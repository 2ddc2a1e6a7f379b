// Invite codes on the "Multiplay game" page, against the real skirmora-meet
// on 127.0.0.1 and the player's settings file in a private folder: a server
// shows its code beside its address, another machine's page joins by the
// code as typed by a hurried player, and a wrong code, a code with no
// meeting server, a silent meeting server and a damaged settings file each
// say so and leave the page working. Every wait is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "net/meet_wire.h"
#include "platform/errors.h"
#include "setup/fingerprint.h"
#include "ui/internet_settings.h"
#include "ui/multiplay_page.h"
#include "ui_fixture.h"

// POSIX leaves this declaration to the program. The meeting server is started with the test's own
// environment.
extern char** environ;

namespace skirmora {
namespace {

const QString kAsking = QString::fromUtf8("Asking the meeting server\u2026");

// Runs the event loop in turns of at most 5 ms until the condition holds. The condition is tested
// before the clock, so one that already holds succeeds without any event being handled, and the
// time limit only ends a wait that is still failing.
bool Until(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The system's choice on 127.0.0.1, given back at once: nothing listens there.
uint16_t FreeUdpPort() {
  // The zeroed address asks for port 0, which lets the system choose; getsockname then tells which
  // port it chose.
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

// The meeting server, on a port the system picks, which its log names.
class MeetServer {
 public:
  // Starts the program and learns its port from its log. If either step fails, Port() stays 0,
  // which SetUp checks before each test.
  MeetServer() {
    log_ = dir_.filePath("meet.log").toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is the child's standard error, where it writes the line searched for below.
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = SKIRMORA_MEET_PROGRAM, flag = "--port", zero = "0";
    char* argv[] = {program.data(), flag.data(), zero.data(), nullptr};
    // posix_spawn reports failure by its return value. With pid_ at -1 the loop below does not run
    // and the destructor has nothing to stop.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    const QRegularExpression listening(R"(listening on 0\.0\.0\.0:(\d+))");
    // At most 100 rounds of 50 ms, about five seconds. The log is read again from its beginning
    // each time, so a line caught half written is found whole in a later round.
    for (int i = 0; i < 100 && pid_ > 0 && port_ == 0; ++i) {
      QFile file(QString::fromStdString(log_));
      if (file.open(QIODevice::ReadOnly)) {
        const auto found = listening.match(QString::fromUtf8(file.readAll()));
        if (found.hasMatch()) port_ = static_cast<uint16_t>(found.captured(1).toUInt());
      }
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Asks the server to end, gives it 100 rounds of 20 ms, about two seconds, and then kills it.
  // Either way waitpid collects the child, so no dead process is left behind. The log's folder is
  // removed only after this body has run.
  ~MeetServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      // With WNOHANG the result is 0 while the server still runs and its pid once it has ended.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  uint16_t Port() const { return port_; }

 private:
  QTemporaryDir dir_;
  std::string log_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

// One player's machine: its own game and Options dialog.
struct Machine {
  Machine() : game(p) {
    Main(game, [this](Game& g) {
      dialog = std::make_unique<frmOptions>(
          g, [](Game&) {}, [this] { return p.DirectInputCreate(); });
      dialog->ShowCentred();
    });
    // Takes the place of the real start of play: it only notes whether the session had reached
    // Playing when the page launched the game.
    dialog->findChild<MultiplayPage*>()->SetLaunch(
        [this](Game&, net::Session& s) { started = s.State() == net::Session::Phase::Playing; });
  }
  template <class T>
  T* Child(const char* name) {
    T* w = dialog->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << "no control " << name;
    return w;
  }
  QString Status() { return Child<QLabel>("lblStatus")->text(); }
  QString CurIP() { return Child<QLabel>("lblCurIP")->text(); }
  // Only opens the server for others to join; play begins with a later click on
  // cmdStartSingleGame. The port is a free one, so several hosts can run on one machine.
  void StartServer() {
    Child<QRadioButton>("optClientPort_3")->click();
    Child<QLineEdit>("txtServerPort")->setText(QString::number(FreeUdpPort()));
    Child<QPushButton>("cmdStartNetGame")->click();
  }
  // The address box takes an invite code as well. The call does not wait for the outcome, which
  // callers read from Status().
  void Connect(const QString& to) {
    Child<QLineEdit>("txtIP")->setText(to);
    Child<QPushButton>("cmdConnectToGame")->click();
  }
  // The enabled Connect beside a refusal stays readable.
  bool StatusClearOfConnect() {
    return !Child<QWidget>("lblStatus")->geometry().intersects(Child<QWidget>("cmdConnectToGame")->geometry());
  }
  // True when the page again offers hosting, joining, START and watching, which means that nothing
  // is still under way.
  bool Ready() {
    return Child<QPushButton>("cmdStartNetGame")->isEnabled() && Child<QPushButton>("cmdConnectToGame")->isEnabled() &&
           Child<QPushButton>("cmdStartSingleGame")->isEnabled() && Child<QCheckBox>("chkWatch")->isEnabled();
  }

  HeadlessPlatform p;
  Game game;
  std::unique_ptr<frmOptions> dialog;
  bool started = false;
};

// One meeting server serves the whole suite, while each test gets its own settings folder. A test
// that writes no file therefore runs without a meeting server.
class InviteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { meet = new MeetServer; }
  static void TearDownTestSuite() {
    delete meet;
    meet = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(meet->Port(), 0) << "skirmora-meet did not start";
    oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Settings are looked up below this variable, so the player's own file is neither read nor
    // changed.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    config.setAutoRemove(true);
    // WriteConf opens the file directly, and QFile does not create missing folders.
    QDir(config.path()).mkpath("skirmora");
  }
  void TearDown() override { qputenv("XDG_CONFIG_HOME", oldConfig); }

  QString ConfPath() const { return config.filePath("skirmora/skirmora.conf"); }
  // Replaces the whole file. Tests also use it while a page is open, so the page has to read the
  // settings afresh for each attempt.
  void WriteConf(const QByteArray& bytes) {
    QFile file(ConfPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  QByteArray MeetLine(uint16_t port) const { return "MeetServer = 127.0.0.1:" + QByteArray::number(port) + "\n"; }

  static MeetServer* meet;
  QTemporaryDir config;
  QByteArray oldConfig;
};
MeetServer* InviteTest::meet = nullptr;

TEST_F(InviteTest, TheHostShowsItsCodeAndAnotherMachineJoinsAndStartsByIt) {
  WriteConf("[Internet]\n" + MeetLine(meet->Port()));
  Machine host, joiner;
  const QString address = host.CurIP();
  host.StartServer();
  // One group of the code: three characters from the alphabet. The address is escaped in the
  // pattern below because its dots would match any character.
  const QString letter = "[" + QString::fromLatin1(net::meet::kCodeAlphabet) + "]{3}";
  const QRegularExpression withCode("^" + QRegularExpression::escape(address) + "   (" + letter + ")-(" + letter +
                                    ")$");
  ASSERT_TRUE(Until([&] { return withCode.match(host.CurIP()).hasMatch(); }, 5000))
      << host.CurIP().toStdString() << " / " << host.Status().toStdString();
  EXPECT_EQ(host.Status(), "Server: 0 of 1 joined; START plays");
  auto* box = host.Child<QLabel>("lblCurIP");
  // The address and the code together are longer than the address alone, so the text must still
  // fit inside the label.
  EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(box->text()), box->contentsRect().width())
      << "the code runs out of its box";
  // The text must sit in the middle of its box, to within two pixels.
  const InkMargins margins = InkMarginsOf(*box);
  EXPECT_LE(std::abs(margins.Above - margins.Below), 2) << margins.Above << " above, " << margins.Below << " below";

  // Typed as a hurried player types it.
  const auto parts = withCode.match(host.CurIP());
  // Both halves are joined without the hyphen and in small letters; the page must still find the
  // game.
  joiner.Connect((parts.captured(1) + parts.captured(2)).toLower());
  // Read right after the click, before any events run, so the page must say that it is asking at
  // once.
  EXPECT_EQ(joiner.Status(), kAsking);
  EXPECT_FALSE(joiner.Child<QPushButton>("cmdConnectToGame")->isEnabled());
  EXPECT_FALSE(joiner.Child<QPushButton>("cmdStartSingleGame")->isEnabled());
  EXPECT_TRUE(Until([&] { return joiner.Status() == ConnectedText(2); }, 20000)) << joiner.Status().toStdString();
  EXPECT_TRUE(Until([&] { return host.Status() == "Server: 1 of 1 joined; START plays"; }, 3000));

  // START spends the code, and the game begins on both through the path.
  host.Child<QPushButton>("cmdStartSingleGame")->click();
  // The host starts within the click itself, while the joiner starts only when the news reaches it
  // over the network, hence the wait below.
  EXPECT_TRUE(host.started);
  EXPECT_TRUE(Until([&] { return joiner.started; }, 5000));
  // A third machine tries the code after START, typed exactly as shown, and must be told that no
  // open game has it.
  Machine late;
  late.Connect(parts.captured(1) + "-" + parts.captured(2));
  EXPECT_TRUE(Until([&] { return late.Status().startsWith("No open game has the code"); }, 8000))
      << late.Status().toStdString();
}

// A host that quits gives its code up at once: nobody is sent on to a
// machine that is gone.
TEST_F(InviteTest, RunningLikeACowardGivesUpTheCode) {
  WriteConf("[Internet]\n" + MeetLine(meet->Port()));
  Machine host;
  const QString address = host.CurIP();
  host.StartServer();
  // The code has arrived once the line differs from the bare address.
  ASSERT_TRUE(Until([&] { return host.CurIP() != address; }, 5000)) << host.Status().toStdString();
  // Three blanks separate address and code, so section 1 is the code alone.
  const QString code = host.CurIP().section("   ", 1);
  // Quitting ends the program by an exception, which passes out through click(). The host object
  // lives on to the end of the test, so it is the quitting, not its destruction, that must give up
  // the code.
  EXPECT_THROW(host.Child<QPushButton>("cmdExit")->click(), ProgramEnded);
  Machine late;
  late.Connect(code);
  EXPECT_TRUE(Until([&] { return late.Status() == "No open game has the code " + code; }, 8000))
      << late.Status().toStdString();
}

TEST_F(InviteTest, CodesNobodyCanAnswerSaySoAndTheLanServerPlaysOn) {
  Machine m;
  // No meeting server set: nobody to ask about a code.
  m.Connect("K7M-QX4");
  EXPECT_EQ(m.Status(), "Refused: no meeting server for invite codes");
  EXPECT_TRUE(m.Ready());
  EXPECT_TRUE(m.StatusClearOfConnect());

  WriteConf("[Internet]\n" + MeetLine(meet->Port()));
  m.Connect("zzz zzz");
  // The answer shows the code tidied up: capital letters, with a hyphen in place of the blank.
  EXPECT_TRUE(Until([&] { return m.Status() == "No open game has the code ZZZ-ZZZ"; }, 8000))
      << m.Status().toStdString();
  EXPECT_TRUE(Until([&] { return m.Ready(); }, 1000));
  EXPECT_TRUE(m.StatusClearOfConnect());

  // A meeting server that never answers: the server is asked, then reported
  // silent, and players on the LAN still join.
  const uint16_t silent = FreeUdpPort();
  WriteConf("[Internet]\n" + MeetLine(silent));
  const QString address = m.CurIP();
  m.StartServer();
  // The server is up, but its status first tells of the question to the meeting server.
  EXPECT_EQ(m.Status(), kAsking);
  const QString silence = QString("No answer from the meeting server at 127.0.0.1:%1").arg(silent);
  EXPECT_TRUE(Until([&] { return m.Status() == silence; }, 8000)) << m.Status().toStdString();
  // No code came, so the line still shows the address alone.
  EXPECT_EQ(m.CurIP(), address);
  std::string error;
  const uint16_t port = static_cast<uint16_t>(m.Child<QLineEdit>("txtServerPort")->text().toUInt());
  // 0x7F000001 is 127.0.0.1. The client joins by address as a LAN player would, without the
  // meeting server.
  auto client = net::Session::Join({0x7F000001, port}, RulesFingerprint(), error);
  ASSERT_TRUE(client) << error;
  EXPECT_TRUE(Until(
      [&] {
        // No dialog drives this client, so the condition polls it in each round; the events that
        // Until handles drive the host.
        client->Poll(0);
        return m.Status() == "Server: 1 of 1 joined; START plays";
      },
      3000));
}

// Each damaged entry must be reported with the file's path and the key at fault, must leave the
// relay unset, and must not bring the password into the message.
TEST_F(InviteTest, ADamagedSettingsFileNamesFileAndKeyAndCountsAsUnset) {
  QByteArray garbage(3000, '\0');
  // A fixed formula gives the same bytes in each run: 13, then 252, and so on. As 7919 is odd, any
  // 256 bytes in a row hold each byte value once, zeros and line ends included.
  for (int i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919 + 13) % 256);
  const struct {
    const char* what;
    QByteArray bytes;
    const char* says;
  } cases[] = {
      {"garbage, then a bad address", garbage + "\n[Internet]\nMeetServer=300.1.2.3:26113\nTurnPassword=hush\n",
       "MeetServer"},
      {"a port that is none", "[Internet]\nMeetServer=127.0.0.1:0\nTurnPassword=hush\n", "MeetServer"},
      {"a password with a comma", "[Internet]\n" + MeetLine(meet->Port()) + "TurnPassword=hush,hush\n", "TurnPassword"},
      {"a relay without a port", "[Internet]\nTurnServer=127.0.0.1\nTurnPassword=hush\n", "TurnServer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteConf(c.bytes);
    // Started after the file is written and stopped after the read, so it holds just what reading
    // the settings printed.
    StderrCapture capture;
    const InternetSettings read = ReadInternetSettings();
    const std::string said = capture.Stop();
    EXPECT_NE(said.find(ConfPath().toStdString()), std::string::npos) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    // The cases use hush as their password, so finding it here means that a secret was printed.
    EXPECT_EQ(said.find("hush"), std::string::npos) << "the password was shown: " << said;
    // Port 0 stands for no relay, as in the last case, where the relay's port is missing.
    EXPECT_EQ(read.Servers.Turn.Port, 0);
    EXPECT_EQ(read.Servers.TurnPassword.find(','), std::string::npos);
  }

  // On the page: the file says where it is, and the server plays on the LAN.
  WriteConf(cases[0].bytes);
  Machine m;
  const QString address = m.CurIP();
  StderrCapture capture;
  m.StartServer();
  // The status is not the one for asking: the bad address counts as no meeting server, so the LAN
  // server is ready as soon as the click returns.
  EXPECT_EQ(m.Status(), "Server: 0 of 1 joined; START plays");
  EXPECT_EQ(m.CurIP(), address);
  EXPECT_NE(capture.Stop().find("MeetServer"), std::string::npos);

  // A settings "file" that cannot be read at all.
  ASSERT_TRUE(QFile::remove(ConfPath()));
  // A folder in the file's place cannot be opened for reading, whatever rights the test runs with.
  ASSERT_TRUE(QDir().mkpath(ConfPath()));
  StderrCapture unreadable;
  EXPECT_FALSE(ReadInternetSettings().HasMeet());
  EXPECT_NE(unreadable.Stop().find(ConfPath().toStdString()), std::string::npos);
}

TEST_F(InviteTest, TheSettingsFileIsTheDesktopsOne) {
  const QByteArray home = qgetenv("HOME");
  qputenv("HOME", "/home/pilot");
  // A relative path in XDG_CONFIG_HOME is ignored, and .config below HOME is used instead.
  for (const char* config : {"", "relative/config"}) {
    qputenv("XDG_CONFIG_HOME", config);
    EXPECT_EQ(SettingsFilePath(), "/home/pilot/.config/skirmora/skirmora.conf") << config;
  }
  // An absolute path is used as it stands, and HOME plays no part.
  qputenv("XDG_CONFIG_HOME", "/srv/pilot/config");
  EXPECT_EQ(SettingsFilePath(), "/srv/pilot/config/skirmora/skirmora.conf");
  // TearDown puts back only XDG_CONFIG_HOME, so HOME has to be restored here for the tests that
  // follow.
  qputenv("HOME", home);
}

}  // namespace
}  // namespace skirmora
