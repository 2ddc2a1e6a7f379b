#include "ui/internet_settings.h"

#include <QFileInfo>
#include <QSettings>
#include <QVariant>
#include <optional>
#include <string>

namespace skirmora {
namespace {

// The key's text; nothing when it is unset, empty or not one text. Only the
// key and the reason are ever printed, never the value: the password is
// one of these.
std::optional<std::string> Text(const QSettings& settings, const QString& file, const char* key) {
  const QVariant value = settings.value(QStringLiteral("Internet/") + QLatin1String(key));
  if (!value.isValid()) return std::nullopt;
  // The INI reader makes a list of a value with a comma in it.
  if (value.typeId() == QMetaType::QStringList) {
    ReportSettingsProblem(file, std::string("[Internet] ") + key +
                                    " holds a comma: put the whole value in double quotes; it is left unset");
    return std::nullopt;
  }
  if (value.typeId() != QMetaType::QString) {
    ReportSettingsProblem(file, std::string("[Internet] ") + key + " is not a text; it is left unset");
    return std::nullopt;
  }
  // Untrimmed: spaces the player quoted may belong to a password.
  std::string text = value.toString().toStdString();
  if (text.empty()) return std::nullopt;
  return text;
}

net::Endpoint Server(const QSettings& settings, const QString& file, const char* key) {
  net::Endpoint at;
  const auto text = Text(settings, file, key);
  if (!text) return at;
  std::string error;
  if (!net::ParseEndpoint(QString::fromStdString(*text).trimmed().toStdString(), at, error)) {
    ReportSettingsProblem(file, std::string("[Internet] ") + key + ": " + error + "; it is left unset");
    return {};
  }
  return at;
}

}  // namespace

InternetSettings ReadInternetSettings() {
  InternetSettings out;
  const QString file = SettingsFilePath();
  if (!QFileInfo::exists(file)) return out;
  const QSettings settings(file, QSettings::IniFormat);
  if (settings.status() == QSettings::AccessError) {
    ReportSettingsProblem(file, "cannot be read; no meeting server or relay is set");
    return out;
  }
  if (settings.status() == QSettings::FormatError) {
    ReportSettingsProblem(file, "parts of it are not settings; they are skipped");
  }
  out.Meet = Server(settings, file, "MeetServer");
  out.Servers.Stun = Server(settings, file, "StunServer");
  out.Servers.Turn = Server(settings, file, "TurnServer");
  out.Servers.TurnUser = Text(settings, file, "TurnUser").value_or("");
  out.Servers.TurnPassword = Text(settings, file, "TurnPassword").value_or("");
  return out;
}

}  // namespace skirmora
