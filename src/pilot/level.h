#pragma once
// The levels a computer pilot flies at, and their names.
#include <array>
#include <optional>
#include <string_view>

namespace skirmora {

enum class PilotLevel { Cadet, Pilot, Ace };

inline constexpr std::array<PilotLevel, 3> kPilotLevels = {PilotLevel::Cadet, PilotLevel::Pilot, PilotLevel::Ace};

// "Cadet", "Pilot", "Ace".
std::string_view PilotLevelName(PilotLevel level);
// The level a name stands for, in any letter case.
std::optional<PilotLevel> ParsePilotLevel(std::string_view name);

}  // namespace skirmora
