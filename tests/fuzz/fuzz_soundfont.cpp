// Any bytes given to the soundfont presets' check are either passed or
// named as a one-line problem; no read past the end, no endless walk over
// numbers that lie. And whatever it passes, FluidSynth loads, in a font of
// these presets around a short stretch of silent samples: the game's music
// goes through FluidSynth, which drops a font it cannot follow with nothing
// but lines on stderr and plays no music.
#include <fluidsynth.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/sound_files.h"

namespace {

std::vector<uint8_t> font;
size_t position = 0;
std::string fluidError;

void KeepError(int, const char* message, void*) {
  if (fluidError.empty()) fluidError = message;
}

void Chunk(std::vector<uint8_t>& to, const char* id, std::span<const uint8_t> body) {
  to.insert(to.end(), id, id + 4);
  const auto n = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) to.push_back(static_cast<uint8_t>(n >> (8 * i)));
  to.insert(to.end(), body.begin(), body.end());
}

std::vector<uint8_t> List(const char* name, std::span<const uint8_t> body) {
  std::vector<uint8_t> list(name, name + 4);
  list.insert(list.end(), body.begin(), body.end());
  return list;
}

// A SoundFont 2.1 file: a version, 4096 silent samples, and these presets.
void MakeFont(std::span<const uint8_t> presets) {
  std::vector<uint8_t> info, samples, sfbk(4), whole;
  const uint8_t version[] = {2, 0, 1, 0};
  Chunk(info, "ifil", version);
  Chunk(samples, "smpl", std::vector<uint8_t>(8192, 0));
  std::memcpy(sfbk.data(), "sfbk", 4);
  Chunk(sfbk, "LIST", List("INFO", info));
  Chunk(sfbk, "LIST", List("sdta", samples));
  Chunk(sfbk, "LIST", List("pdta", presets));
  Chunk(whole, "RIFF", sfbk);
  font = std::move(whole);
}

// FluidSynth reads the font from memory through its file callbacks.
void* Open(const char*) {
  position = 0;
  return &font;
}
int Read(void* into, fluid_long_long_t count, void*) {
  if (count < 0 || static_cast<size_t>(count) > font.size() - position) return FLUID_FAILED;
  std::memcpy(into, font.data() + position, static_cast<size_t>(count));
  position += static_cast<size_t>(count);
  return FLUID_OK;
}
int Seek(void*, fluid_long_long_t offset, int origin) {
  const long long base = origin == SEEK_SET   ? 0
                         : origin == SEEK_CUR ? static_cast<long long>(position)
                                              : static_cast<long long>(font.size());
  const long long to = base + offset;
  if (to < 0 || to > static_cast<long long>(font.size())) return FLUID_FAILED;
  position = static_cast<size_t>(to);
  return FLUID_OK;
}
int Close(void*) { return FLUID_OK; }
fluid_long_long_t Tell(void*) { return static_cast<fluid_long_long_t>(position); }

fluid_synth_t* Synth() {
  static fluid_synth_t* synth = [] {
    for (int level : {FLUID_PANIC, FLUID_ERR}) fluid_set_log_function(level, KeepError, nullptr);
    for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* made = new_fluid_synth(settings);
    if (made == nullptr) std::abort();
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
    fluid_sfloader_set_callbacks(loader, Open, Read, Seek, Tell, Close);
    fluid_synth_add_sfloader(made, loader);
    return made;
  }();
  return synth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = skirmora::SoundFontPresetsProblem(std::span<const uint8_t>(data, size));
  for (const char c : problem) {
    if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
  }
  if (!problem.empty()) return 0;
  MakeFont(std::span<const uint8_t>(data, size));
  fluid_synth_t* synth = Synth();
  fluidError.clear();
  const int id = fluid_synth_sfload(synth, "fuzz.sf2", 0);
  if (id == FLUID_FAILED) {
    std::fprintf(stderr, "the presets' check passed a font FluidSynth cannot load: %s\n", fluidError.c_str());
    std::abort();
  }
  fluid_synth_sfunload(synth, id, 0);
  return 0;
}
