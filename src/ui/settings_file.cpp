#include "ui/settings_file.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "pilot/level.h"
#include "platform/scancodes.h"

namespace skirmora {
namespace {

// The groups the program writes; all else in the file is the player's.
constexpr const char* kGroups[] = {"Controls", "Game", "Multiplay"};
constexpr int kAddressLength = 15;  // the address box's own limit

bool OurGroup(const QString& name) {
  return std::any_of(std::begin(kGroups), std::end(kGroups), [&](const char* g) { return name == QLatin1String(g); });
}

// One key of the program's groups: its text as written, and the way back,
// which refuses a text that is no value of the key.
struct Field {
  const char* Group;
  QString Key;
  std::function<std::optional<QString>(const KeptSettings&)> Write;
  std::function<bool(KeptSettings&, const QString&)> Read;
};

std::optional<QString> BoolText(const std::optional<bool>& v) {
  if (!v) return std::nullopt;
  return *v ? QStringLiteral("true") : QStringLiteral("false");
}

bool ReadBool(std::optional<bool>& v, const QString& text) {
  if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
    v = true;
  } else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
    v = false;
  } else {
    return false;
  }
  return true;
}

template <class T>
std::optional<QString> NumberText(const std::optional<T>& v) {
  if (!v) return std::nullopt;
  return QString::number(*v);
}

template <class T>
bool ReadNumber(std::optional<T>& v, const QString& text, int32_t low, int32_t high) {
  bool ok = false;
  const int n = text.toInt(&ok);
  if (!ok || n < low || n > high) return false;
  v = static_cast<T>(n);
  return true;
}

// A code the key table has: a key the game can read.
bool ReadKeyCode(std::optional<int32_t>& v, const QString& text) {
  std::optional<int32_t> code;
  if (!ReadNumber(code, text, 1, 255)) return false;
  const bool known =
      std::any_of(kKeyCodeTable.begin(), kKeyCodeTable.end(), [&](const KeyCodeRow& row) { return row.Code == *code; });
  if (known) v = code;
  return known;
}

std::optional<QString> PilotText(const std::optional<int32_t>& v) {
  if (!v) return std::nullopt;
  if (*v == 0) return QStringLiteral("Player");
  if (*v < 0 || *v > static_cast<int32_t>(kPilotLevels.size())) return QString();
  const std::string_view name = PilotLevelName(kPilotLevels[static_cast<size_t>(*v - 1)]);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

bool ReadPilot(std::optional<int32_t>& v, const QString& text) {
  if (text.compare(QLatin1String("Player"), Qt::CaseInsensitive) == 0) {
    v = 0;
    return true;
  }
  const std::optional<PilotLevel> level = ParsePilotLevel(text.toStdString());
  if (!level) return false;
  v = static_cast<int32_t>(std::find(kPilotLevels.begin(), kPilotLevels.end(), *level) - kPilotLevels.begin()) + 1;
  return true;
}

// What an address or an invite code is made of, and no character that the
// INI format would read as something else.
bool ReadAddress(std::optional<std::string>& v, const QString& text) {
  if (text.size() > kAddressLength) return false;
  for (const QChar c : text) {
    const bool fits = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                      (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                      (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('.') ||
                      c == QLatin1Char('-') || c == QLatin1Char(':') || c == QLatin1Char(' ');
    if (!fits) return false;
  }
  v = text.trimmed().toStdString();
  return true;
}

const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = [] {
    std::vector<Field> f;
    for (int ship = 0; ship < kMaxShips; ++ship) {
      for (int row = 0; row < kControlCount; ++row) {
        const std::string_view label = kControls[static_cast<size_t>(row)].Label;
        const QString key = QStringLiteral("Ship%1").arg(ship + 1) +
                            QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
        const auto s = static_cast<size_t>(ship);
        const auto r = static_cast<size_t>(row);
        f.push_back({"Controls", key, [=](const KeptSettings& k) { return NumberText(k.Bindings[s][r]); },
                     [=](KeptSettings& k, const QString& t) { return ReadKeyCode(k.Bindings[s][r], t); }});
      }
    }
    f.push_back({"Game", QStringLiteral("ShipCount"), [](const KeptSettings& k) { return NumberText(k.ShipCount); },
                 [](KeptSettings& k, const QString& t) { return ReadNumber(k.ShipCount, t, 2, kMaxShips); }});
    f.push_back({"Game", QStringLiteral("ShowFPS"), [](const KeptSettings& k) { return BoolText(k.ShowFPS); },
                 [](KeptSettings& k, const QString& t) { return ReadBool(k.ShowFPS, t); }});
    f.push_back({"Game", QStringLiteral("HelpKeys"), [](const KeptSettings& k) { return BoolText(k.HelpKeys); },
                 [](KeptSettings& k, const QString& t) { return ReadBool(k.HelpKeys, t); }});
    for (int ship = 0; ship < kMaxShips; ++ship) {
      const auto s = static_cast<size_t>(ship);
      f.push_back({"Game", QStringLiteral("Ship%1Pilot").arg(ship + 1),
                   [=](const KeptSettings& k) { return PilotText(k.Pilots[s]); },
                   [=](KeptSettings& k, const QString& t) { return ReadPilot(k.Pilots[s], t); }});
    }
    f.push_back({"Game", QStringLiteral("RecordGames"), [](const KeptSettings& k) { return BoolText(k.RecordGames); },
                 [](KeptSettings& k, const QString& t) { return ReadBool(k.RecordGames, t); }});
    f.push_back({"Multiplay", QStringLiteral("ServerCustomPort"),
                 [](const KeptSettings& k) { return BoolText(k.ServerCustomPort); },
                 [](KeptSettings& k, const QString& t) { return ReadBool(k.ServerCustomPort, t); }});
    f.push_back({"Multiplay", QStringLiteral("ServerPort"),
                 [](const KeptSettings& k) { return NumberText(k.ServerPort); },
                 [](KeptSettings& k, const QString& t) { return ReadNumber(k.ServerPort, t, 1, 65535); }});
    f.push_back({"Multiplay", QStringLiteral("ClientCustomPort"),
                 [](const KeptSettings& k) { return BoolText(k.ClientCustomPort); },
                 [](KeptSettings& k, const QString& t) { return ReadBool(k.ClientCustomPort, t); }});
    f.push_back({"Multiplay", QStringLiteral("ClientPort"),
                 [](const KeptSettings& k) { return NumberText(k.ClientPort); },
                 [](KeptSettings& k, const QString& t) { return ReadNumber(k.ClientPort, t, 1, 65535); }});
    f.push_back({"Multiplay", QStringLiteral("Address"),
                 [](const KeptSettings& k) -> std::optional<QString> {
                   if (!k.Address) return std::nullopt;
                   return QString::fromStdString(*k.Address);
                 },
                 [](KeptSettings& k, const QString& t) { return ReadAddress(k.Address, t); }});
    f.push_back({"Multiplay", QStringLiteral("Watch"), [](const KeptSettings& k) { return BoolText(k.Watch); },
                 [](KeptSettings& k, const QString& t) { return ReadBool(k.Watch, t); }});
    return f;
  }();
  return fields;
}

// A line of the file as Qt's INI reader cuts the file into lines. It skips
// blanks before a line and comment lines; a backslash takes the character
// after it into the line, a line break too; inside double quotes a line
// break does not end the line. Only by cutting the same way can the groups
// of the file be told apart exactly where the reader tells them apart.
struct IniLine {
  qsizetype Start = 0;
  qsizetype Length = 0;
  bool HasEquals = false;
};

bool IniSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::vector<IniLine> IniLines(QByteArrayView data) {
  std::vector<IniLine> lines;
  const qsizetype n = data.size();
  qsizetype pos = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  for (;;) {
    qsizetype start = pos;
    while (start < n && IniSpace(data[start])) ++start;
    qsizetype i = start;
    bool quoted = false;
    bool equals = false;
    while (i < n) {
      const char c = data[i++];
      if (c == '=') {
        equals = equals || !quoted;
      } else if (c == '\n' || c == '\r') {
        if (i == start + 1) {
          ++start;
        } else if (!quoted) {
          --i;
          break;
        }
      } else if (c == '\\') {
        if (i < n) {
          const char escaped = data[i++];
          // A two-character line break goes with its backslash as a whole.
          if (i < n && ((escaped == '\n' && data[i] == '\r') || (escaped == '\r' && data[i] == '\n'))) ++i;
        }
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ';') {
        if (i == start + 1) {
          while (i < n && data[i] != '\n' && data[i] != '\r') ++i;
          while (i < n && IniSpace(data[i])) ++i;
          start = i;
        } else if (!quoted) {
          --i;
          break;
        }
      }
    }
    pos = i;
    if (i <= start) break;
    lines.push_back({start, i - start, equals});
  }
  return lines;
}

bool IsHeader(QByteArrayView data, const IniLine& line) { return data[line.Start] == '['; }

// The group a header line names, as the reader spells it out: "%XX" and
// "%UXXXX" stand for the character of that hexadecimal code, a backslash
// for a slash.
QString HeaderName(QByteArrayView data, const IniLine& line) {
  QByteArrayView text = data.sliced(line.Start, line.Length);
  const qsizetype close = text.indexOf(']');
  if (close >= 0) text = text.first(close);
  text = text.sliced(1).trimmed();
  QString name;
  for (qsizetype i = 0; i < text.size();) {
    if (text[i] == '\\') {
      name += QLatin1Char('/');
      ++i;
      continue;
    }
    if (text[i] == '%' && i + 1 < text.size()) {
      const bool wide = text[i + 1] == 'U';
      const qsizetype digits = wide ? 4 : 2;
      const qsizetype first = i + (wide ? 2 : 1);
      bool ok = false;
      const uint code = first + digits <= text.size() ? text.sliced(first, digits).toUInt(&ok, 16) : 0;
      if (ok) {
        name += QChar(static_cast<char16_t>(code));
        i = first + digits;
        continue;
      }
    }
    qsizetype end = i + 1;
    while (end < text.size() && text[end] != '\\' && text[end] != '%') ++end;
    name += QString::fromUtf8(text.sliced(i, end - i));
    i = end;
  }
  return name;
}

// Lines that are neither a group's name, a key with its value nor a comment:
// bytes that were never settings.
bool HoldsOtherThanSettings(const QByteArray& data) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(data);
  if (utf8.hasError()) return true;
  for (const QChar c : text) {
    if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r')) return true;
  }
  for (const IniLine& line : IniLines(data)) {
    const QByteArrayView text = QByteArrayView(data).sliced(line.Start, line.Length);
    if (IsHeader(data, line)) {
      if (!text.contains(']')) return true;
    } else if (!line.HasEquals && !text.startsWith('#')) {
      return true;
    }
  }
  return false;
}

// The file without the program's groups, each byte of the rest as it was.
QByteArray WithoutOurGroups(const QByteArray& data) {
  std::vector<qsizetype> headers;
  std::vector<bool> ours;
  for (const IniLine& line : IniLines(data)) {
    if (!IsHeader(data, line)) continue;
    headers.push_back(line.Start);
    ours.push_back(OurGroup(HeaderName(data, line)));
  }
  QByteArray kept;
  qsizetype from = 0;
  for (size_t h = 0; h < headers.size(); ++h) {
    if (!ours[h]) continue;
    kept += QByteArrayView(data).sliced(from, headers[h] - from);
    from = h + 1 < headers.size() ? headers[h + 1] : data.size();
  }
  kept += QByteArrayView(data).sliced(from);
  return kept;
}

QByteArray OurText(const KeptSettings& settings) {
  QByteArray text;
  for (const char* group : kGroups) {
    text += '[';
    text += group;
    text += "]\n";
    for (const Field& field : Fields()) {
      if (qstrcmp(field.Group, group) != 0) continue;
      const std::optional<QString> value = field.Write(settings);
      KeptSettings check;
      // A value that would not read back stays out, as if never chosen.
      if (!value || !field.Read(check, *value)) continue;
      text += field.Key.toUtf8() + '=' + value->toUtf8() + '\n';
    }
  }
  return text;
}

// Ours in the place of the first group's name, so that what comes before
// any group (keys of none, comments, a byte-order mark) stays in front: the
// line before that name ended as it always did, and the reader cuts a file
// into lines the same way from any line's start on, so a text ending in a
// line break put there changes nothing of how the rest reads, however it
// ends (even inside a quoted value). A file without a group's name has its
// keys put under [General], where they were, byte-order mark and all: Qt
// reads the first key after a mark as it reads one at a line's start.
QByteArray WithOursFirst(const QByteArray& old, const QByteArray& ours) {
  const QByteArray rest = WithoutOurGroups(old);
  const std::vector<IniLine> lines = IniLines(rest);
  const auto first = std::find_if(lines.begin(), lines.end(), [&](const IniLine& l) { return IsHeader(rest, l); });
  if (first != lines.end()) return rest.first(first->Start) + ours + rest.sliced(first->Start);
  return ours + (lines.empty() ? QByteArray() : QByteArray("[General]\n")) + rest;
}

}  // namespace

QString SettingsFilePath() {
  // A relative XDG_CONFIG_HOME is to be ignored, as the desktop's rules say.
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/skirmora/skirmora.conf");
}

void ReportSettingsProblem(const QString& file, const std::string& what) {
  std::fprintf(stderr, "skirmora: %s: %s\n", QFile::encodeName(file).constData(), what.c_str());
  std::fflush(stderr);
}

KeptSettings ReadKeptSettings() {
  KeptSettings out;
  const QString file = SettingsFilePath();
  if (!QFileInfo::exists(file)) return out;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) {
    ReportSettingsProblem(file, "cannot be read; the options start as on a first start");
    return out;
  }
  const QByteArray bytes = in.readAll();
  if (in.error() != QFileDevice::NoError) {
    ReportSettingsProblem(file, "cannot be read; the options start as on a first start");
    return out;
  }
  in.close();

  QStringList bad;
  const QSettings settings(file, QSettings::IniFormat);
  for (const Field& field : Fields()) {
    const QVariant value = settings.value(QLatin1String(field.Group) + QLatin1Char('/') + field.Key);
    if (!value.isValid()) continue;
    if (value.typeId() != QMetaType::QString || !field.Read(out, value.toString())) {
      bad << QStringLiteral("[%1] %2").arg(QLatin1String(field.Group), field.Key);
    }
  }

  QStringList problems;
  if (HoldsOtherThanSettings(bytes) || settings.status() != QSettings::NoError) {
    problems << QStringLiteral("some of it is not settings and is skipped");
  }
  const QStringList keys = settings.allKeys();
  const bool ours = std::any_of(keys.begin(), keys.end(), [](const QString& key) {
    const QString group = key.section(QLatin1Char('/'), 0, 0);
    return group == QLatin1String("Internet") || OurGroup(group);
  });
  if (!keys.isEmpty() && !ours) problems << QStringLiteral("none of its groups is the game's");
  if (!bad.isEmpty()) {
    constexpr qsizetype kNamed = 4;
    QString named = bad.mid(0, kNamed).join(QStringLiteral(", "));
    if (bad.size() > kNamed) named += QStringLiteral(" and %1 more").arg(bad.size() - kNamed);
    problems << named + (bad.size() == 1 ? QStringLiteral(" holds") : QStringLiteral(" hold")) +
                    QStringLiteral(" no value the game can use");
  }
  if (!problems.isEmpty()) {
    problems << QStringLiteral("what is bad starts as on a first start");
    ReportSettingsProblem(file, problems.join(QStringLiteral("; ")).toStdString());
  }
  return out;
}

bool WriteKeptSettings(const KeptSettings& settings) {
  const QString file = SettingsFilePath();
  const auto fail = [&](const QString& why) {
    ReportSettingsProblem(file, "the options are not saved: " + why.toStdString());
    return false;
  };
  QByteArray old;
  if (QFileInfo::exists(file)) {
    QFile in(file);
    // The rest of the file must be known to be kept.
    if (!in.open(QIODevice::ReadOnly)) return fail(QStringLiteral("it cannot be read, so it is not written over"));
    old = in.readAll();
    if (in.error() != QFileDevice::NoError) {
      return fail(QStringLiteral("it cannot be read, so it is not written over"));
    }
  }
  const QByteArray text = WithOursFirst(old, OurText(settings));

  const QString folder = QFileInfo(file).absolutePath();
  if (!QDir().mkpath(folder)) return fail(QStringLiteral("the folder %1 cannot be made").arg(folder));
  QSaveFile out(file);
  // Unbuffered: through its buffer, a write cut short by a full disk still
  // commits, and the file would be renamed into place half written.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(out.errorString());
  for (qsizetype done = 0; done < text.size();) {
    const qint64 wrote = out.write(text.constData() + done, text.size() - done);
    if (wrote <= 0) {
      const QString why = out.errorString();
      out.cancelWriting();
      return fail(why);
    }
    done += wrote;
  }
  if (!out.commit()) return fail(out.errorString());
  return true;
}

}  // namespace skirmora
