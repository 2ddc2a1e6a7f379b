// The Options dialog's choices kept in the player's settings file: what one
// run chose, the next one shows; a damaged file gives the first start's
// options for what is bad and says so once; the player's [Internet] group
// comes through every write byte for byte; a write goes to a new file
// renamed over the old, and one that fails leaves the old file as it was.
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTextLayout>
#include <QVariant>
#include <algorithm>
#include <cstring>

#include "platform/errors.h"
#include "ui/internet_settings.h"
#include "ui/settings_file.h"
#include "ui_fixture.h"

namespace skirmora {
namespace {

QString ConfPath() { return SettingsFilePath(); }

QByteArray ReadConf() {
  QFile file(ConfPath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteConf(const QByteArray& bytes) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(ConfPath()).absolutePath()));
  QFile file(ConfPath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Every key of the file but the game's own, with what Qt's reader makes of it.
QVariantMap OthersThanOurs(const QByteArray& bytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("read.conf");
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  QVariantMap map;
  const QSettings settings(path, QSettings::IniFormat);
  for (const QString& key : settings.allKeys()) {
    // As the reader looks a key up: "/Game//X" is Game/X.
    const QString group = key.section('/', 0, 0, QString::SectionSkipEmpty);
    if (group.isEmpty()) continue;  // only slashes: no key the reader looks up
    if (group != "Controls" && group != "Game" && group != "Multiplay") map.insert(key, settings.value(key));
  }
  return map;
}

// Everything the dialog keeps, set.
KeptSettings AllSet() {
  KeptSettings k;
  for (size_t s = 0; s < kMaxShips; ++s) {
    for (size_t r = 0; r < kControlCount; ++r) k.Bindings[s][r] = kDefaultBindings[s][r];
  }
  k.Bindings[1][0] = 37;
  k.ShipCount = 3;
  k.ShowFPS = false;
  k.HelpKeys = true;
  k.Pilots = {0, 3, 1, 0};
  k.RecordGames = false;
  k.ServerCustomPort = true;
  k.ServerPort = 27001;
  k.ClientCustomPort = false;
  k.ClientPort = 26112;
  k.Address = "k7m-qx4";
  k.Watch = true;
  return k;
}

// Root writes into a read-only folder all the same; without its power to
// override file permissions it is refused as a player is. Capabilities
// belong to the thread, which is the one that writes.
class AsAPlayer {
 public:
  AsAPlayer() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2];
    std::memcpy(lowered, saved_, sizeof lowered);
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~AsAPlayer() {
    if (lowered_) syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

// A run of the program after the one the fixture's dialog stands for.
struct NextRun {
  NextRun() : game(p) {
    Main(game, [this](Game& g) {
      dialog = std::make_unique<frmOptions>(
          g, [this](Game&) { ++launches; }, [this] { return p.DirectInputCreate(); });
      dialog->ShowCentred();
    });
  }
  template <class T>
  T* Child(const char* name) {
    T* w = dialog->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << "no control " << name;
    return w;
  }
  QString Row(int shipIndex, int row) {
    Child<QComboBox>("cboControlShip")->setCurrentIndex(shipIndex);
    return Child<QListWidget>("lstControls")->item(row)->text();
  }

  HeadlessPlatform p;
  Game game;
  std::unique_ptr<frmOptions> dialog;
  int launches = 0;
};

void Escape(frmOptions& dialog) {
  // The program ends there; the headless platform throws to say so.
  EXPECT_THROW(static_cast<QDialog&>(dialog).reject(), ProgramEnded);
}

TEST_F(OptionsTest, WhatOneRunChoseTheNextShows) {
  Capture(2, 5, {203});  // ship 3's Left: the Left arrow
  Child<QComboBox>("cboShipCount")->setCurrentIndex(2);
  Child<QCheckBox>("chkShowFPS")->setChecked(false);
  Child<QCheckBox>("chkHelpKeys")->setChecked(false);
  Child<QComboBox>("cboPilotShip_2")->setCurrentIndex(3);
  Child<QRadioButton>("optClientPort_3")->click();
  Child<QLineEdit>("txtServerPort")->setText("27001");
  Child<QRadioButton>("optClientPort_1")->click();
  Child<QLineEdit>("txtClientPort")->setText("27002");
  Child<QLineEdit>("txtIP")->setText("k7m-qx4");
  Child<QCheckBox>("chkWatch")->setChecked(true);
  Child<QCheckBox>("chkRecord")->setChecked(false);
  game.Windowed = true;  // --window
  Escape(*dialog);

  NextRun second;
  EXPECT_EQ(second.game.World.Ships[3].KeyLeft, 203);
  EXPECT_EQ(second.Row(2, 5), "Left                Left");
  EXPECT_EQ(second.Row(0, 0), "Fire1       NumPad Enter");
  EXPECT_EQ(second.Child<QComboBox>("cboShipCount")->currentText(), "4");
  EXPECT_FALSE(second.Child<QCheckBox>("chkShowFPS")->isChecked());
  EXPECT_FALSE(second.Child<QCheckBox>("chkHelpKeys")->isChecked());
  EXPECT_EQ(second.Child<QComboBox>("cboPilotShip_2")->currentText(), "Ace");
  EXPECT_EQ(second.Child<QComboBox>("cboPilotShip_1")->currentText(), "Player");
  EXPECT_TRUE(second.Child<QRadioButton>("optClientPort_3")->isChecked());
  EXPECT_TRUE(second.Child<QLineEdit>("txtServerPort")->isEnabled());
  EXPECT_EQ(second.Child<QLineEdit>("txtServerPort")->text(), "27001");
  EXPECT_TRUE(second.Child<QRadioButton>("optClientPort_1")->isChecked());
  EXPECT_EQ(second.Child<QLineEdit>("txtClientPort")->text(), "27002");
  EXPECT_EQ(second.Child<QLineEdit>("txtIP")->text(), "k7m-qx4");
  EXPECT_TRUE(second.Child<QCheckBox>("chkWatch")->isChecked());
  EXPECT_FALSE(second.Child<QCheckBox>("chkRecord")->isChecked());
  EXPECT_FALSE(second.game.RecordGames);
  // A window is asked for at each start (--window): a start without it plays full screen.
  EXPECT_FALSE(second.game.Windowed);

  // START keeps them too, with what changed since; a port box that holds no
  // port gives its default back.
  second.Child<QComboBox>("cboShipCount")->setCurrentIndex(1);
  second.Child<QLineEdit>("txtServerPort")->setText("port");
  second.Child<QPushButton>("cmdStartSingleGame")->click();
  EXPECT_EQ(second.launches, 1);
  NextRun third;
  EXPECT_EQ(third.Child<QComboBox>("cboShipCount")->currentText(), "3");
  EXPECT_EQ(third.Child<QLineEdit>("txtServerPort")->text(), "26112");
  EXPECT_EQ(third.Row(2, 5), "Left                Left");
  EXPECT_EQ(third.Child<QLineEdit>("txtIP")->text(), "k7m-qx4");
}

TEST_F(OptionsTest, DefaultsPutsEveryBindingOfEveryShipBackAndNothingElse) {
  Child<QComboBox>("cboShipCount")->setCurrentIndex(2);
  for (int32_t ship = 1; ship <= kMaxShips; ++ship) {
    for (size_t row = 0; row < kControls.size(); ++row) game.World.Ships[ship].*kControls[row].Field = 2 + ship;
  }
  Child<QComboBox>("cboControlShip")->setCurrentIndex(3);
  Child<QPushButton>("cmdDefaults")->click();
  for (int32_t ship = 1; ship <= kMaxShips; ++ship) {
    for (size_t row = 0; row < kControls.size(); ++row) {
      EXPECT_EQ(game.World.Ships[ship].*kControls[row].Field, kDefaultBindings[ship - 1][row]) << ship << " " << row;
    }
  }
  EXPECT_EQ(Rows().front(), "Fire1        Right Shift") << "the list shows the old keys";
  EXPECT_EQ(Child<QComboBox>("cboShipCount")->currentText(), "4");
}

TEST_F(OptionsTest, DefaultsSitsWhereTheInstructionsLeaveRoom) {
  auto* defaults = Child<QPushButton>("cmdDefaults");
  auto* label = Child<QLabel>("Label3");
  EXPECT_EQ(defaults->text(), "Defaults");
  EXPECT_TRUE(defaults->isVisible());
  EXPECT_EQ(defaults->parentWidget(), label->parentWidget()) << "not on the Controls page";
  EXPECT_TRUE(label->geometry().contains(defaults->geometry()));
  // Clear of each line of the instructions as this machine's fonts wrap them.
  QTextLayout layout(label->text(), label->font());
  layout.beginLayout();
  const QRect inside = label->contentsRect().translated(label->pos());
  for (qreal y = inside.top();;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(inside.width());
    line.setPosition(QPointF(inside.left(), y));
    y += line.height();
    const QRect words = line.naturalTextRect().toAlignedRect();
    EXPECT_FALSE(words.intersects(defaults->geometry())) << "line at " << words.top() << " ends at " << words.right();
  }
  layout.endLayout();
  for (const char* other : {"cboControlShip", "cmdCustomize", "lstControls"}) {
    EXPECT_FALSE(Child<QWidget>(other)->geometry().intersects(defaults->geometry())) << other;
  }
}

struct DamagedCase {
  const char* name;
  QByteArray bytes;
  // What the standard error line names besides the file ("" for no line).
  std::vector<const char*> says;
  std::function<void(KeptSettings&)> good;  // what is still read
};

QByteArray Garbage(int size) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + 13) % 256);
  return bytes;
}

class DamagedFileTest : public OptionsTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, GivesTheFirstStartsOptionsForWhatIsBadAndSaysSoOnce) {
  const DamagedCase& c = GetParam();
  WriteConf(c.bytes);
  StderrCapture capture;
  const KeptSettings read = ReadKeptSettings();
  const std::string said = capture.Stop();
  KeptSettings expected;
  if (c.good) c.good(expected);
  EXPECT_TRUE(read == expected);
  if (c.says.empty()) {
    EXPECT_EQ(said, "");
    return;
  }
  EXPECT_EQ(Lines(said), 1) << said;
  EXPECT_NE(said.find(ConfPath().toStdString()), std::string::npos) << said;
  for (const char* what : c.says) EXPECT_NE(said.find(what), std::string::npos) << what << " in " << said;
  EXPECT_EQ(said.find("hush"), std::string::npos) << "a value was shown: " << said;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DamagedFileTest,
    ::testing::Values(
        DamagedCase{"Garbage", Garbage(3000), {"not settings"}, {}},
        DamagedCase{"GarbageAmongGoodValues",
                    "[Game]\nShowFPS=false\n\x01\x02\xff\xfe bytes with no equals sign\nHelpKeys=false\n",
                    {"not settings"},
                    [](KeptSettings& k) {
                      k.ShowFPS = false;
                      k.HelpKeys = false;
                    }},
        DamagedCase{"OutOfRange",
                    "[Game]\nShipCount=5\nShowFPS=false\n[Controls]\nShip1Up=300\n[Multiplay]\nServerPort=70000\n"
                    "ClientPort=27002\nAddress=192.168.100.200.1\n",
                    {"[Game] ShipCount", "[Controls] Ship1Up", "[Multiplay] ServerPort", "[Multiplay] Address"},
                    [](KeptSettings& k) {
                      k.ShowFPS = false;
                      k.ClientPort = 27002;
                    }},
        DamagedCase{"KeyCodesNoKeyHas",
                    "[Controls]\nShip1Fire1=90\nShip4Armour=256\nShip2Up=17\nShip3Down=0\n",
                    {"Ship1Fire1", "Ship4Armour", "Ship3Down"},
                    [](KeptSettings& k) { k.Bindings[1][3] = 17; }},
        DamagedCase{"ValuesInOneAnothersPlaces",
                    "[Game]\nShipCount=156\nShowFPS=57\nShip1Pilot=ace\n[Controls]\nShip2Fire1=true\n"
                    "[Multiplay]\nWatch=192.168.0.1\n",
                    {"ShipCount", "ShowFPS", "Ship2Fire1", "Watch"},
                    [](KeptSettings& k) { k.Pilots[0] = 3; }},
        DamagedCase{"ManyBadNamesTheFirstFew",
                    "[Controls]\nShip1Fire1=x\nShip1Fire2=x\nShip1Fire3=x\nShip1Up=x\nShip1Down=x\nShip1Left=x\n",
                    {"Ship1Fire1", "Ship1Up", "and 2 more"},
                    {}},
        DamagedCase{"ListsQuotesAndVariants",
                    "[Controls]\nShip1Fire1=57,46\nShip1Up=@Rect(1 2 3 4)\n[Multiplay]\n"
                    "Address=\" k7m qx4\"\n[Game]\nShip3Pilot=General\n",
                    {"Ship1Fire1", "Ship1Up", "Ship3Pilot"},
                    [](KeptSettings& k) { k.Address = "k7m qx4"; }},
        DamagedCase{
            "AnotherProgramsFile", "[Desktop Entry]\nName=Skirmora\nExec=skirmora\n", {"none of its groups"}, {}},
        // Not damaged: nothing said.
        DamagedCase{"Empty", "", {}, {}},
        DamagedCase{"OnlyThePlayersInternet", "[Internet]\n; the relay\nTurnPassword = hush\n", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsTest, ADamagedFileOpensTheDialogAsOnAFirstStart) {
  WriteConf(Garbage(500) + "\n[Game]\nShipCount=9\n[Controls]\nShip1Fire1=-4\n");
  StderrCapture capture;
  NextRun run;
  const std::string said = capture.Stop();
  EXPECT_EQ(Lines(said), 1) << said;
  EXPECT_NE(said.find(ConfPath().toStdString()), std::string::npos) << said;
  EXPECT_EQ(run.Row(0, 0), "Fire1       NumPad Enter");
  EXPECT_EQ(run.Child<QComboBox>("cboShipCount")->currentText(), "2");
  EXPECT_TRUE(run.Child<QCheckBox>("chkShowFPS")->isChecked());

  // A "file" that cannot be read at all.
  ASSERT_TRUE(QFile::remove(ConfPath()));
  ASSERT_TRUE(QDir().mkpath(ConfPath()));
  StderrCapture unreadable;
  NextRun another;
  const std::string saidAgain = unreadable.Stop();
  EXPECT_EQ(Lines(saidAgain), 1) << saidAgain;
  EXPECT_NE(saidAgain.find(ConfPath().toStdString()), std::string::npos) << saidAgain;
  EXPECT_EQ(another.Child<QComboBox>("cboShipCount")->currentText(), "2");
  // Nor is it written over, and the game starts all the same.
  StderrCapture start;
  another.Child<QPushButton>("cmdStartSingleGame")->click();
  EXPECT_EQ(another.launches, 1);
  EXPECT_EQ(Lines(start.Stop()), 1);
  EXPECT_TRUE(QFileInfo(ConfPath()).isDir());
}

struct InternetCase {
  const char* name;
  QByteArray before;    // the file around the player's group
  QByteArray internet;  // the player's group, to be found again as it is
  QByteArray after;
};

class InternetKeptTest : public ::testing::TestWithParam<InternetCase> {};

TEST_P(InternetKeptTest, ComesThroughEveryWriteByteForByte) {
  const InternetCase& c = GetParam();
  const QByteArray old = c.before + c.internet + c.after;
  WriteConf(old);
  StderrCapture capture;
  ASSERT_TRUE(WriteKeptSettings(AllSet()));
  // Again, over the program's own groups of the first write.
  KeptSettings changed = AllSet();
  changed.ShipCount = 4;
  ASSERT_TRUE(WriteKeptSettings(changed));
  const QByteArray now = ReadConf();
  // Nothing piles up from one write to the next.
  ASSERT_TRUE(WriteKeptSettings(changed));
  EXPECT_EQ(ReadConf(), now);
  EXPECT_EQ(capture.Stop(), "");

  EXPECT_TRUE(now.contains(c.internet)) << now.toStdString();
  EXPECT_EQ(OthersThanOurs(now), OthersThanOurs(old));
  EXPECT_TRUE(ReadKeptSettings() == changed);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, InternetKeptTest,
    ::testing::Values(
        InternetCase{"Alone", "", "[Internet]\nMeetServer=127.0.0.1:26113\nTurnPassword=hush\n", ""},
        InternetCase{"LastWithoutALineBreak", "", "[Internet]\nTurnUser=me\nTurnPassword=hush", ""},
        InternetCase{"BetweenOldGroupsOfTheGame", "[Game]\nShipCount=2\n[Multiplay]\nWatch=false\n",
                     "[Internet]\nTurnPassword=hush\n", "[Controls]\nShip1Fire1=57\n"},
        InternetCase{"AByteOrderMarkWindowsLinesCommentsQuotesAndSpaces", "\xEF\xBB\xBF",
                     "[Internet]\r\n  TurnUser = \"me, myself\" \r\n; relay\r\nTurnPassword = \"a,b;c=d\\\"e\"\r\n",
                     "\r\n[Other]\r\nKeep=this\r\n"},
        // A backslash takes the next line into the password: that line is
        // no group of the game's, however it looks.
        InternetCase{"ALineDrawnIntoAValue", "", "[Internet]\nTurnPassword=hu\\\n[Game]\nShipCount=3\n", ""},
        InternetCase{"AGroupInsideQuotes", "", "[Internet]\nTurnUser=\"one\n[Controls]\ntwo\"\nTurnPassword=hush\n",
                     ""},
        InternetCase{"EndsInABackslash", "[Game]\nShipCount=2\n", "[Internet]\nTurnPassword=hush\\", ""},
        InternetCase{"GeneralKeysAndSpacedName", "Loose=1\n", "[ Internet ]\nTurnPassword=hush\n", "[General]\nB=2\n"},
        // Whatever follows runs into the open quote: the password's own
        // business, and none of the game's.
        // An old group of the game's, however it is spelt, goes; it would
        // stand over the new one otherwise.
        InternetCase{"OldGroupsSpeltOut", "[Gam%65]\nShipCount=2\n", "[Internet]\nTurnPassword=hush\n",
                     "[%55%U006eknown]\nA=1\n[Multi\\play]\nWatch=false\n"},
        InternetCase{"EndsInsideQuotes", "", "[Internet]\nTurnPassword=\"hush", ""},
        InternetCase{"AfterGarbage", Garbage(700), "[Internet]\nTurnPassword=hush\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsTest, AWriteGoesToANewFileRenamedOverTheOld) {
  WriteConf("[Internet]\nTurnPassword=hush\n");
  const QByteArray conf = QFile::encodeName(ConfPath());
  ASSERT_EQ(chmod(conf.constData(), 0600), 0);
  const QByteArray link = QFile::encodeName(QFileInfo(ConfPath()).absolutePath() + "/before.conf");
  ASSERT_EQ(::link(conf.constData(), link.constData()), 0);
  struct stat old {};
  ASSERT_EQ(stat(conf.constData(), &old), 0);

  ASSERT_TRUE(WriteKeptSettings(AllSet()));
  struct stat now {};
  ASSERT_EQ(stat(conf.constData(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino) << "written in place";
  EXPECT_EQ(now.st_mode & 0777, 0600u) << "the password's file opened to others";
  QFile before(QString::fromUtf8(link));
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  EXPECT_EQ(before.readAll(), "[Internet]\nTurnPassword=hush\n");
  EXPECT_EQ(QDir(QFileInfo(ConfPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
            QStringList({"before.conf", "skirmora.conf"}))
      << "a temporary file was left behind";
}

TEST_F(OptionsTest, AWriteThatFailsLeavesTheOldFileAndTheGameGoesOn) {
  const QByteArray old = "[Internet]\nTurnPassword=hush\n[Game]\nShipCount=3\n";
  WriteConf(old);
  const QByteArray folder = QFile::encodeName(QFileInfo(ConfPath()).absolutePath());
  {
    // A folder the player cannot write to.
    ASSERT_EQ(chmod(folder.constData(), 0555), 0);
    AsAPlayer player;
    StderrCapture capture;
    EXPECT_FALSE(WriteKeptSettings(AllSet()));
    const std::string said = capture.Stop();
    EXPECT_EQ(Lines(said), 1) << said;
    EXPECT_NE(said.find(ConfPath().toStdString()), std::string::npos) << said;
    EXPECT_EQ(ReadConf(), old);
    // START plays on.
    StderrCapture start;
    Child<QPushButton>("cmdStartSingleGame")->click();
    EXPECT_TRUE(launched);
    EXPECT_EQ(Lines(start.Stop()), 1);
    EXPECT_EQ(ReadConf(), old);
  }
  ASSERT_EQ(chmod(folder.constData(), 0755), 0);
  {
    // A full disk, as a file-size limit shows it: the new file cannot be
    // written whole.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    StderrCapture capture;
    rlimit small = saved;
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteKeptSettings(AllSet());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(written);
    const std::string said = capture.Stop();
    EXPECT_EQ(Lines(said), 1) << said;
    EXPECT_EQ(ReadConf(), old);
    EXPECT_EQ(QDir(QString::fromUtf8(folder)).entryList(QDir::Files | QDir::Hidden), QStringList({"skirmora.conf"}));
  }
}

}  // namespace
}  // namespace skirmora
