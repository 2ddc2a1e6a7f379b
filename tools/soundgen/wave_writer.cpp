/*
 * Builds the whole WAV image in memory, header then samples, and writes it with one call; the Put
 * helpers emit the low byte first on any host, as RIFF expects.
 */
#include "wave_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace soundgen {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// Copies exactly four characters, without the terminator, so a tag must not be shorter.
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

void WriteWave(const std::string& path, const Signal& signal) {
  constexpr uint32_t kChannels = 1;
  constexpr uint32_t kBits = 16;
  const auto dataBytes = static_cast<uint32_t>(signal.size() * kChannels * kBits / 8);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // Counts what follows this field: the 44-byte header less its first 8, plus the samples.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, kChannels);
  Put32(out, kRate);
  Put32(out, kRate * kChannels * kBits / 8);
  Put16(out, kChannels * kBits / 8);
  Put16(out, kBits);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (double v : signal) {
    // Clamping before the narrowing cast makes loud samples clip, not wrap: 1.5 rounds to about
    // 49150 and becomes 32767.
    const long q = std::clamp(std::lrint(v * 32767.0), -32767L, 32767L);
    Put16(out, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(q))));
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // A failed open also leaves the stream in error, so it is reported here.
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace soundgen
