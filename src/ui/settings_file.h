#pragma once
// The player's settings file, $XDG_CONFIG_HOME/skirmora/skirmora.conf: the
// [Internet] group the player writes (internet_settings.h reads it), and the
// groups in which the Options dialog keeps its choices from one run to the
// next:
//   [Controls]   Ship1Fire1 ... Ship4Armour   scan codes, by the list's labels
//   [Game]       ShipCount, ShowFPS, HelpKeys, Ship1Pilot ... Ship4Pilot,
//                RecordGames
//   [Multiplay]  ServerCustomPort, ServerPort, ClientCustomPort, ClientPort,
//                Address, Watch
// The program writes only its own groups. Every other byte of the file, the
// relay's password among them, is written back exactly as it was read (in a
// file without a single group's name, after a [General] line: where the
// reader has its keys anyway).
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "state/controls.h"

namespace skirmora {

// $XDG_CONFIG_HOME/skirmora/skirmora.conf, or ~/.config/skirmora/skirmora.conf.
QString SettingsFilePath();

// One line on standard error about the settings file.
void ReportSettingsProblem(const QString& file, const std::string& what);

// The Options dialog's choices. Unset is "as on a first start": a file
// without the key, or one whose value is no value for it.
struct KeptSettings {
  // By ship (0 for ship 1) and by row of the bindings list.
  std::array<std::array<std::optional<int32_t>, kControlCount>, kMaxShips> Bindings{};
  std::optional<int32_t> ShipCount;
  std::optional<bool> ShowFPS;
  std::optional<bool> HelpKeys;
  // The entry of each ship's pilot choice: 0 a player, then the levels.
  std::array<std::optional<int32_t>, kMaxShips> Pilots{};
  std::optional<bool> RecordGames;
  std::optional<bool> ServerCustomPort;
  std::optional<uint16_t> ServerPort;
  std::optional<bool> ClientCustomPort;
  std::optional<uint16_t> ClientPort;
  // An address or an invite code, as typed.
  std::optional<std::string> Address;
  std::optional<bool> Watch;

  bool operator==(const KeptSettings&) const = default;
};

// A file that is not there reads as all unset, silently. One that cannot be
// read, holds what is no setting at all, or values that are not what their
// keys need says so in one line on standard error, naming the file (and the
// keys, never their values), and what is bad reads as unset.
KeptSettings ReadKeptSettings();

// Replaces the program's groups with `settings` (a value that could not be
// read back is left out) and keeps the rest of the file as it is. The new
// file is written beside the old one and renamed over it, so the old file
// stays whole until the new one is. On failure the old file stays as it was,
// one line on standard error says why, and the result is false.
bool WriteKeptSettings(const KeptSettings& settings);

}  // namespace skirmora
