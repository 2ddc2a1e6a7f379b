// Any bytes as the player's settings file: reading them gives what it can,
// and writing the options over them keeps every key that is not the game's
// as Qt's reader sees it, the player's [Internet] group above all.
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <cstddef>
#include <cstdint>

#include "ui/settings_file.h"

namespace {

QVariantMap OthersThanOurs(const QString& path) {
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

skirmora::KeptSettings Options() {
  skirmora::KeptSettings k;
  for (size_t s = 0; s < skirmora::kMaxShips; ++s) {
    for (size_t r = 0; r < skirmora::kControlCount; ++r) k.Bindings[s][r] = skirmora::kDefaultBindings[s][r];
  }
  k.ShipCount = 3;
  k.ShowFPS = false;
  k.HelpKeys = true;
  k.Pilots = {0, 3, 1, 2};
  k.RecordGames = false;
  k.ServerCustomPort = true;
  k.ServerPort = 27001;
  k.ClientCustomPort = false;
  k.ClientPort = 26112;
  k.Address = "k7m qx4";
  k.Watch = true;
  return k;
}

// The reader's one line about a damaged file, a line for every input, would
// bury the fuzzer's own report.
class Quiet {
 public:
  Quiet() : saved_(dup(2)) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~Quiet() {
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir* const config = new QTemporaryDir;
  static uint64_t run = 0;
  // A folder of its own each time: Qt keeps what it read of a file by its
  // name, and takes a file of the same size and time for the same file.
  const QString folder = config->filePath(QString::number(run++));
  QDir(config->filePath(QString::number(run - 2))).removeRecursively();
  qputenv("XDG_CONFIG_HOME", folder.toUtf8());
  QDir().mkpath(folder + "/skirmora");
  const QString path = skirmora::SettingsFilePath();
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  const QVariantMap before = OthersThanOurs(path);
  const skirmora::KeptSettings options = Options();
  {
    Quiet quiet;
    (void)skirmora::ReadKeptSettings();
    if (!skirmora::WriteKeptSettings(options)) __builtin_trap();
  }
  if (OthersThanOurs(path) != before) __builtin_trap();
  return 0;
}
