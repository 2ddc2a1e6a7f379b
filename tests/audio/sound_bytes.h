/*
 * Builds files by appending bytes to a vector: Le, Be and Tag write single fields, Chunk wraps a
 * body in its header, and MakeWave and MakeMidi join these into whole files. Field values go in as
 * given and are not checked, so a test can make one wrong and keep the rest consistent.
 */
#pragma once
// Small wave and MIDI files built in memory, each a field away from broken.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace skirmora::testing {

using Bytes = std::vector<uint8_t>;

// Appends the n low bytes of v, lowest first; higher bits are dropped. 0x1234 in 2 bytes becomes
// 34 12.
inline void Le(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Highest byte first: 480 in 2 bytes becomes 01 E0.
inline void Be(Bytes& b, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Tag(Bytes& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
}

struct WaveSpec {
  uint32_t FormatTag = 1;
  uint32_t Channels = 1;
  uint32_t Rate = 44100;
  uint32_t Bits = 16;
  int32_t BlockAlign = -1;  // -1: the right one
  uint32_t FormatBytes = 16;
  uint32_t Samples = 100;
  int32_t DataBytes = -1;  // -1: Samples whole frames
  bool WithFormat = true;
  bool WithData = true;
  bool ListChunkFirst = false;  // an odd-sized chunk with its pad byte before "fmt "
  bool DataFirst = false;       // the "data" chunk before "fmt "
};

inline Bytes Chunk(const char* tag, const Bytes& body) {
  Bytes b;
  Tag(b, tag);
  // The size field leaves out the header and the pad byte: a 5-byte body says 5 and takes 8 + 5 +
  // 1 = 14 bytes.
  Le(b, static_cast<uint32_t>(body.size()), 4);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2 == 1) b.push_back(0);
  return b;
}

inline Bytes MakeWave(const WaveSpec& s) {
  Bytes chunks;
  if (s.ListChunkFirst) {
    const Bytes list = Chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'x'});
    chunks.insert(chunks.end(), list.begin(), list.end());
  }
  const uint32_t dataBytes =
      s.DataBytes >= 0 ? static_cast<uint32_t>(s.DataBytes) : s.Samples * s.Channels * s.Bits / 8;
  const Bytes data = s.WithData ? Chunk("data", Bytes(dataBytes, 0)) : Bytes{};
  if (s.DataFirst) chunks.insert(chunks.end(), data.begin(), data.end());
  if (s.WithFormat) {
    Bytes f;
    Le(f, s.FormatTag, 2);
    Le(f, s.Channels, 2);
    Le(f, s.Rate, 4);
    const uint32_t align = s.BlockAlign >= 0 ? static_cast<uint32_t>(s.BlockAlign) : s.Channels * s.Bits / 8;
    // A wrong BlockAlign carries into the byte rate too, so these two fields still agree with each
    // other.
    Le(f, s.Rate * align, 4);
    Le(f, align, 2);
    Le(f, s.Bits, 2);
    if (s.FormatTag == 0xFFFE) {
      // This field counts the 22 bytes after it, which makes a 40-byte body; the 16 bytes of the
      // subtype start at byte 24.
      Le(f, 22, 2);
      Le(f, s.Bits, 2);
      Le(f, 3, 4);
      static constexpr uint8_t kPcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
      f.insert(f.end(), kPcm, kPcm + 16);
    }
    // A FormatBytes of 14 cuts off the bits field, and more than 16 pads with zeros.
    if (s.FormatTag != 0xFFFE) f.resize(s.FormatBytes, 0);
    const Bytes c = Chunk("fmt ", f);
    chunks.insert(chunks.end(), c.begin(), c.end());
  }
  if (!s.DataFirst) chunks.insert(chunks.end(), data.begin(), data.end());
  Bytes b;
  Tag(b, "RIFF");
  // By default 4 + 24 + 208 = 236, which leaves out the first 8 bytes of the 244-byte file.
  Le(b, static_cast<uint32_t>(4 + chunks.size()), 4);
  Tag(b, "WAVE");
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

// A MIDI file from its header fields and raw track bodies.
inline Bytes MakeMidi(uint32_t format, uint32_t declaredTracks, uint32_t division, const std::vector<Bytes>& tracks) {
  Bytes b;
  Tag(b, "MThd");
  Be(b, 6, 4);
  Be(b, format, 2);
  // Taken from the caller, not from tracks, so the header can disagree with what follows.
  Be(b, declaredTracks, 2);
  Be(b, division, 2);
  for (const Bytes& t : tracks) {
    Tag(b, "MTrk");
    Be(b, static_cast<uint32_t>(t.size()), 4);
    b.insert(b.end(), t.begin(), t.end());
  }
  return b;
}

// One note at tick 0 lasting 96 ticks, then the end of the track.
inline Bytes OneNoteTrack() { return {0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}; }

}  // namespace skirmora::testing
