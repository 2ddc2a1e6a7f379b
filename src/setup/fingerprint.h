#pragma once
// What identifies the rules a machine plays: the hash of a short, fixed
// headless game. Two builds whose rules differ in any way that shows within
// it cannot join one network game.
#include <cstdint>

namespace skirmora {

uint64_t RulesFingerprint();

}  // namespace skirmora
