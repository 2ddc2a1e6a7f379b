/*
 * Maps pilot levels to their display names and back, with parsing built on the same name table so
 * the two directions agree.
 */
#include "pilot/level.h"

namespace skirmora {
namespace {

// ASCII only: the C library's tolower follows the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view PilotLevelName(PilotLevel level) {
  switch (level) {
    case PilotLevel::Cadet: return "Cadet";
    case PilotLevel::Pilot: return "Pilot";
    case PilotLevel::Ace: return "Ace";
  }
  return "";
}

std::optional<PilotLevel> ParsePilotLevel(std::string_view name) {
  for (const PilotLevel level : kPilotLevels) {
    const std::string_view known = PilotLevelName(level);
    // Equal lengths are needed before comparing, both to keep known[c] in range and to stop a
    // prefix such as "Ac" from matching "Ace".
    if (known.size() != name.size()) continue;
    bool same = true;
    for (size_t c = 0; c < name.size(); ++c) {
      same = same && Lower(name[c]) == Lower(known[c]);
    }
    if (same) return level;
  }
  return std::nullopt;
}

}  // namespace skirmora
