#pragma once
// A network game that went out of step is written down, on every machine,
// as the scenario of that machine's own game: its settings, its random
// numbers, its pilots and every frame's controls, so that the replay tool
// plays the very same game again, hot seat, and what went wrong can be
// looked at where it happened.
#include <cstdint>
#include <string>

#include "net/session.h"
#include "scenario/scenario.h"

namespace skirmora {

// The scenario of the confirmed game up to frame `frames`, pilots seeded
// with `pilotSeed(ship)` as this machine seated them.
replay::Scenario ConfirmedScenario(const net::Session& session, uint32_t frames, uint64_t (*pilotSeed)(int32_t ship));

// $XDG_STATE_HOME/skirmora (or ~/.local/state/skirmora), made if need be.
std::string StateFolder();

// Writes the game up to the frame it went out of step at into the state
// folder; the file's path, or empty with `error` set.
std::string WriteOutOfStep(const net::Session& session, uint64_t (*pilotSeed)(int32_t ship), std::string& error);

}  // namespace skirmora
