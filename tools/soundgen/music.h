#pragma once
#include <string>

namespace soundgen {

// Composes the background music and writes it as a standard MIDI file:
// 140 bpm in E minor, 56 bars (96 s) of intro, A, B, a varied A and an outro
// that leads back into the intro, so the repeats join.
void WriteMusic(const std::string& path);

}  // namespace soundgen
