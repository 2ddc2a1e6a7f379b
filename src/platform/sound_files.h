#pragma once
// Checks of the game's wave and MIDI files and of the soundfont's presets,
// kept free of any sound library so they can be tested, and fuzzed, on
// their own. The file checks throw PlatformError naming the file and what is
// wrong with it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sound.h"

namespace skirmora {

struct WaveFileInfo {
  WaveFormat Format;
  std::size_t DataOffset = 0;  // first sample byte
  std::size_t DataBytes = 0;
};

// The rate the SDL mixer plays every sound at.
inline constexpr uint32_t kSoundPlayRate = 44100;

// A RIFF WAVE file of integer PCM samples (8, 16, 24 or 32 bits, 1 to 8
// channels) whose chunks all lie within the file, read the way SDL reads it
// (only chunks that start within the RIFF size count) and long enough to make
// at least one frame at kSoundPlayRate.
WaveFileInfo CheckWaveFile(std::span<const uint8_t> bytes, const std::string& name);

struct MidiFileInfo {
  int32_t Format = 0;
  int32_t Tracks = 0;
  int32_t Division = 0;  // ticks per quarter note
  uint64_t EndTick = 0;  // of the longest track
  double Seconds = 0;    // playing time, following the tempo changes
};

// A standard MIDI file as FluidSynth plays it: a six-byte "MThd" header with
// the time in ticks per quarter note, then as many "MTrk" chunks as it
// declares, each a well-formed stream of events lying within its chunk.
MidiFileInfo CheckMidiFile(std::span<const uint8_t> bytes, const std::string& name);

// The presets of a SoundFont 2 file (the bytes of its "pdta" list after the
// list's name) as FluidSynth follows them when the music starts: the nine
// chunks in their order, each a whole number of records; every preset's and
// instrument's zone numbers, and every zone's generator and modulator
// numbers, never going down, with each chunk as long as the numbers before
// it say; at least one preset, and every instrument and sample a zone names
// there. FluidSynth drops a font that fails any of these, leaving the game
// silent. "" when they are sound, else what is wrong, for a message.
std::string SoundFontPresetsProblem(std::span<const uint8_t> presets);

}  // namespace skirmora
