#include "platform/sound_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform/errors.h"

namespace skirmora {
namespace {

[[noreturn]] void Fail(const std::string& name, const std::string& problem) {
  throw PlatformError(name + ": " + problem);
}

uint32_t Le16(std::span<const uint8_t> b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t Le32(std::span<const uint8_t> b, std::size_t at) {
  return Le16(b, at) | (static_cast<uint32_t>(Le16(b, at + 2)) << 16);
}
uint32_t Be16(std::span<const uint8_t> b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }
uint32_t Be32(std::span<const uint8_t> b, std::size_t at) {
  return (static_cast<uint32_t>(Be16(b, at)) << 16) | Be16(b, at + 2);
}
bool TagIs(std::span<const uint8_t> b, std::size_t at, const char* tag) {
  return b.size() >= at + 4 && std::memcmp(b.data() + at, tag, 4) == 0;
}
std::string TagText(std::span<const uint8_t> b, std::size_t at) {
  std::string s;
  for (std::size_t i = at; i < at + 4; ++i) s += (b[i] >= 0x20 && b[i] < 0x7F) ? static_cast<char>(b[i]) : '?';
  return s;
}

std::string Hex16(uint32_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", v & 0xFFFFu);
  return text;
}

std::string FormatName(uint32_t tag) {
  switch (tag) {
    case 2: return "Microsoft ADPCM";
    case 3: return "floating point";
    case 6: return "A-law";
    case 7: return "mu-law";
    case 0x11: return "IMA ADPCM";
    case 0x55: return "MP3";
    default: return "format tag " + Hex16(tag);
  }
}

// SDL's default SDL_WAVE_CHUNK_LIMIT.
constexpr uint32_t kMaxWaveChunks = 10000;

// WAVE_FORMAT_EXTENSIBLE carries its real format in a GUID; this one is PCM.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

WaveFileInfo CheckWaveFile(std::span<const uint8_t> b, const std::string& name) {
  if (!TagIs(b, 0, "RIFF") || !TagIs(b, 8, "WAVE")) Fail(name, "not a RIFF WAVE file");
  WaveFileInfo info;
  bool haveFormat = false;
  bool haveData = false;
  // SDL looks for chunks only up to the RIFF size; a size of zero means "unknown".
  const uint32_t riffSize = Le32(b, 4);
  const uint64_t riffEnd = 8 + static_cast<uint64_t>(riffSize == 0 ? UINT32_MAX : riffSize);
  uint32_t chunks = 0;
  std::size_t at = 12;
  while (b.size() - at >= 8 && at < riffEnd) {
    // SDL gives up after this many chunks without both the format and the samples.
    if (!(haveFormat && haveData) && ++chunks > kMaxWaveChunks) {
      Fail(name, "more than " + std::to_string(kMaxWaveChunks) + " chunks before its samples");
    }
    const std::size_t length = Le32(b, at + 4);
    const std::size_t body = at + 8;
    if (length > b.size() - body) {
      Fail(name, "truncated: its \"" + TagText(b, at) + "\" chunk needs " + std::to_string(length) +
                     " bytes, the file holds " + std::to_string(b.size() - body));
    }
    if (TagIs(b, at, "fmt ") && !haveFormat) {
      if (haveData) Fail(name, "the format chunk follows the sample data");
      if (length < 16) Fail(name, "malformed format chunk (" + std::to_string(length) + " bytes)");
      uint32_t tag = Le16(b, body);
      if (tag == 0xFFFE) {
        if (length < 40 || Le16(b, body + 16) < 22) Fail(name, "malformed extensible format chunk");
        if (std::memcmp(b.data() + body + 24, kPcmSubFormat, 16) != 0) Fail(name, "not PCM (extensible sub-format)");
      } else if (tag != 1) {
        Fail(name, "not PCM (" + FormatName(tag) + ")");
      }
      WaveFormat& f = info.Format;
      f.FormatTag = static_cast<int16_t>(tag);
      f.Channels = static_cast<int16_t>(Le16(b, body + 2));
      const uint32_t rate = Le32(b, body + 4);
      const uint32_t bytesPerSec = Le32(b, body + 8);
      const uint32_t align = Le16(b, body + 12);
      const uint32_t bits = Le16(b, body + 14);
      if (f.Channels < 1 || f.Channels > 8) Fail(name, "unsupported channel count " + std::to_string(f.Channels));
      if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        Fail(name, "unsupported sample size of " + std::to_string(bits) + " bits");
      }
      if (rate == 0 || rate > 384000) Fail(name, "unsupported sample rate " + std::to_string(rate));
      if (align != static_cast<uint32_t>(f.Channels) * bits / 8) {
        Fail(name, "inconsistent block size " + std::to_string(align) + " for " + std::to_string(f.Channels) +
                       " channels of " + std::to_string(bits) + " bits");
      }
      f.SamplesPerSec = static_cast<int32_t>(rate);
      f.AvgBytesPerSec = static_cast<int32_t>(std::min<uint32_t>(bytesPerSec, INT32_MAX));
      f.BlockAlign = static_cast<int16_t>(align);
      f.BitsPerSample = static_cast<int16_t>(bits);
      haveFormat = true;
    } else if (TagIs(b, at, "data") && !haveData) {
      info.DataOffset = body;
      info.DataBytes = length;
      haveData = true;
    }
    // Chunks are padded to an even length; a missing pad byte at the very end is harmless.
    at = body + length + (length & 1);
    if (at > b.size()) at = b.size();
  }
  const std::string beyond =
      b.size() - at >= 8 ? " within its RIFF size of " + std::to_string(riffSize) + " bytes" : "";
  if (!haveFormat) Fail(name, "no format chunk" + beyond);
  if (!haveData) Fail(name, "no sample data" + beyond);

  // What the mixer plays: the whole frames, as SDL loads them (24-bit samples
  // widened to 32); SDL_mixer masks their length with the frame size less one,
  // which cuts frames of 3, 5, 6 or 7 bytes short, and resamples to the output
  // rate rounding down. Less than one frame out and it refuses to play.
  const WaveFormat& f = info.Format;
  const uint64_t frames = info.DataBytes / static_cast<uint32_t>(f.BlockAlign);
  if (frames == 0) {
    Fail(name, "no whole sample frame: the data chunk holds " + std::to_string(info.DataBytes) + " of the " +
                   std::to_string(f.BlockAlign) + " bytes a frame takes");
  }
  const uint64_t loadedFrame = static_cast<uint64_t>(f.Channels) * (f.BitsPerSample == 24 ? 4 : f.BitsPerSample / 8);
  const uint64_t loadedFrames = ((frames * loadedFrame) & ~(loadedFrame - 1)) / loadedFrame;
  if (loadedFrames * kSoundPlayRate < static_cast<uint64_t>(f.SamplesPerSec)) {
    Fail(name, "too short to play: " + std::to_string(frames) + " sample frames at " + std::to_string(f.SamplesPerSec) +
                   " Hz make no frame at the " + std::to_string(kSoundPlayRate) + " Hz output");
  }
  return info;
}

namespace {

// The meta events whose length FluidSynth insists on; -1 for any length.
int FixedMetaLength(uint8_t type) {
  switch (type) {
    case 0x2F: return 0;  // end of track
    case 0x51: return 3;  // tempo
    case 0x54: return 5;  // SMPTE offset
    case 0x58: return 4;  // time signature
    case 0x59: return 2;  // key signature
    default: return -1;
  }
}

// Walks one track's events; throws on anything a MIDI player could misread.
// An 0xF7 escape is refused with the other system events: FluidSynth cannot
// read one.
struct TrackWalker {
  std::span<const uint8_t> b;
  std::size_t at;
  std::size_t end;
  const std::string& name;
  int32_t track;

  [[noreturn]] void Bad(const std::string& problem) const {
    Fail(name, "track " + std::to_string(track) + " " + problem + " at byte " + std::to_string(at));
  }
  uint8_t Byte() {
    if (at >= end) Bad("is cut short");
    return b[at++];
  }
  uint32_t VarLen() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t c = Byte();
      v = (v << 7) | (c & 0x7F);
      if ((c & 0x80) == 0) return v;
    }
    Bad("has a number longer than four bytes");
  }
  void Skip(uint32_t n) {
    if (n > end - at) Bad("is cut short");
    at += n;
  }

  // Returns the track's last tick; adds its tempo changes to `tempos`.
  uint64_t Walk(std::map<uint64_t, uint32_t>& tempos) {
    uint64_t tick = 0;
    uint8_t running = 0;
    while (at < end) {
      tick += VarLen();
      uint8_t status = Byte();
      if (status < 0x80) {
        if (running == 0) Bad("has a data byte without a status");
        status = running;
        --at;  // the byte just read is the first data byte
      }
      if (status < 0xF0) {
        running = status;
        const int data = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        for (int i = 0; i < data; ++i) {
          if (Byte() >= 0x80) Bad("has a status byte where data belongs");
        }
      } else if (status == 0xF0) {
        running = 0;
        Skip(VarLen());
      } else if (status == 0xFF) {
        running = 0;
        const uint8_t type = Byte();
        const uint32_t length = VarLen();
        // FluidSynth drops the whole song over a meta event of the wrong length.
        const auto wanted = FixedMetaLength(type);
        if (wanted >= 0 && length != static_cast<uint32_t>(wanted)) {
          Bad("has a meta event " + Hex16(type) + " of " + std::to_string(length) + " bytes instead of " +
              std::to_string(wanted));
        }
        if (type == 0x51 && length == 3) {
          if (end - at < 3) Bad("is cut short");
          const uint32_t micros = (b[at] << 16) | (b[at + 1] << 8) | b[at + 2];
          if (micros == 0) Bad("has a tempo of zero");
          tempos[tick] = micros;
        }
        Skip(length);
        if (type == 0x2F) return tick;  // end of track; anything after it is never played
      } else {
        Bad("has an unexpected status byte " + Hex16(status));
      }
    }
    return tick;
  }
};

}  // namespace

MidiFileInfo CheckMidiFile(std::span<const uint8_t> b, const std::string& name) {
  if (!TagIs(b, 0, "MThd") || b.size() < 14) Fail(name, "not a standard MIDI file (no \"MThd\" header)");
  const std::size_t headerLength = Be32(b, 4);
  // FluidSynth reads the tracks from byte 14 whatever the header length says.
  if (headerLength != 6) Fail(name, "malformed MIDI header");
  MidiFileInfo info;
  info.Format = static_cast<int32_t>(Be16(b, 8));
  info.Tracks = static_cast<int32_t>(Be16(b, 10));
  const uint32_t division = Be16(b, 12);
  info.Division = static_cast<int32_t>(division);
  if (info.Format > 2) Fail(name, "unknown MIDI file format " + std::to_string(info.Format));
  if (info.Tracks == 0) Fail(name, "no tracks");
  if (info.Format == 0 && info.Tracks != 1) {
    Fail(name, "a format 0 MIDI file with " + std::to_string(info.Tracks) + " tracks");
  }
  if ((division & 0x8000) != 0) Fail(name, "a SMPTE time division, which FluidSynth cannot play");
  if (division == 0) Fail(name, "a MIDI time division of zero");

  std::map<uint64_t, uint32_t> tempos;
  std::size_t at = 8 + headerLength;
  int32_t found = 0;
  while (found < info.Tracks) {
    if (b.size() - at < 8) {
      Fail(name,
           "truncated: it declares " + std::to_string(info.Tracks) + " tracks and holds " + std::to_string(found));
    }
    const std::size_t length = Be32(b, at + 4);
    if (length > b.size() - at - 8) {
      Fail(name, "truncated: its \"" + TagText(b, at) + "\" chunk needs " + std::to_string(length) +
                     " bytes, the file holds " + std::to_string(b.size() - at - 8));
    }
    // FluidSynth takes the four bytes after a chunk of another kind for the
    // length of yet another one, and loses its way in the file.
    if (!TagIs(b, at, "MTrk")) {
      Fail(name, "a \"" + TagText(b, at) + "\" chunk before track " + std::to_string(found + 1));
    }
    ++found;
    TrackWalker walker{b, at + 8, at + 8 + length, name, found};
    info.EndTick = std::max(info.EndTick, walker.Walk(tempos));
    at += 8 + length;  // anything after the last track is never read
  }

  double seconds = 0;
  uint64_t from = 0;
  uint32_t micros = 500000;  // 120 bpm until the first tempo change
  for (const auto& [tick, tempo] : tempos) {
    if (tick >= info.EndTick) break;
    seconds += static_cast<double>(tick - from) * micros / 1e6 / division;
    from = tick;
    micros = tempo;
  }
  seconds += static_cast<double>(info.EndTick - from) * micros / 1e6 / division;
  info.Seconds = seconds;
  return info;
}

namespace {

// The nine chunks of a font's presets, in the order FluidSynth reads them,
// with the length of one record of each.
struct PresetChunk {
  const char* Id;
  std::size_t Record;
  std::span<const uint8_t> Bytes;
  std::size_t Records() const { return Bytes.size() / Record; }
  uint32_t Word(std::size_t record, std::size_t at) const { return Le16(Bytes, record * Record + at); }
};

std::string Quoted(const char* id) { return std::string("\"") + id + "\""; }

// A record's 20-character name, as a message shows it.
std::string NameOf(const PresetChunk& c, std::size_t record) {
  std::string name;
  for (std::size_t i = 0; i < 20; ++i) {
    const uint8_t ch = c.Bytes[record * c.Record + i];
    if (ch == 0) break;
    name += (ch >= 0x20 && ch < 0x7F) ? static_cast<char>(ch) : '?';
  }
  return "\"" + name + "\"";
}

// A list of headers (presets or instruments): every record but the last
// one, which only closes the list, owns the zones from its zone number up to
// the next record's. The numbers must not go down; `zones` is how many there
// are in all.
std::string HeaderProblem(const PresetChunk& c, std::size_t zoneAt, const char* what, std::size_t& zones) {
  zones = 0;
  if (c.Records() == 0) return "its " + Quoted(c.Id) + " chunk is empty";
  if (c.Records() == 1) return "";
  for (std::size_t r = 1; r < c.Records(); ++r) {
    if (c.Word(r, zoneAt) < c.Word(r - 1, zoneAt)) {
      return "the zone numbers of its " + std::string(what) + " headers go down at " + what + " " +
             std::to_string(r + 1);
    }
  }
  zones = c.Word(c.Records() - 1, zoneAt) - c.Word(0, zoneAt);
  return "";
}

// A list of zones, one record more than the headers give: each owns the
// generators and modulators from its numbers up to the next zone's.
std::string ZoneProblem(const PresetChunk& c, std::size_t zones, const char* what, std::size_t& generators,
                        std::size_t& modulators) {
  generators = modulators = 0;
  if (c.Records() == 0) return "its " + Quoted(c.Id) + " chunk is empty";
  if (c.Records() != zones + 1) {
    return "its " + Quoted(c.Id) + " chunk holds " + std::to_string(c.Records() - 1) + " " + what +
           " zones where the headers give " + std::to_string(zones);
  }
  if (zones == 0) return "";
  for (std::size_t r = 1; r <= zones; ++r) {
    if (c.Word(r, 0) < c.Word(r - 1, 0) || c.Word(r, 2) < c.Word(r - 1, 2)) {
      return "the generator or modulator numbers of its " + std::string(what) + " zones go down at zone " +
             std::to_string(r + 1);
    }
  }
  generators = c.Word(zones, 0) - c.Word(0, 0);
  modulators = c.Word(zones, 2) - c.Word(0, 2);
  return "";
}

// The zones' generators or modulators, one each and, at most, one record
// that closes the list.
std::string CountProblem(const PresetChunk& c, std::size_t wanted, const char* what) {
  if (c.Records() == wanted || c.Records() == wanted + 1) return "";
  return "its " + Quoted(c.Id) + " chunk holds " + std::to_string(c.Records()) + " " + what + " where the zones give " +
         std::to_string(wanted);
}

// What the zones of each header name: the first generator `key` in a zone
// holds the number of an instrument (in a preset) or a sample (in an
// instrument), which must be there.
std::string ReferenceProblem(const PresetChunk& headers, std::size_t zoneAt, const PresetChunk& zones,
                             const PresetChunk& generators, uint32_t key, std::size_t targets, const char* owner,
                             const char* target) {
  const std::size_t count = headers.Records() - 1;
  if (count == 0) return "";
  const uint32_t firstZone = headers.Word(0, zoneAt);
  const uint32_t firstGenerator = zones.Word(0, 0);
  for (std::size_t h = 0; h < count; ++h) {
    for (uint32_t z = headers.Word(h, zoneAt) - firstZone; z < headers.Word(h + 1, zoneAt) - firstZone; ++z) {
      for (uint32_t g = zones.Word(z, 0) - firstGenerator; g < zones.Word(z + 1, 0) - firstGenerator; ++g) {
        if (generators.Word(g, 0) != key) continue;
        const uint32_t number = generators.Word(g, 2);
        if (number >= targets) {
          return "its " + std::string(owner) + " " + NameOf(headers, h) + " names " + target + " " +
                 std::to_string(number) + ", and there are only " + std::to_string(targets);
        }
        break;
      }
    }
  }
  return "";
}

}  // namespace

std::string SoundFontPresetsProblem(std::span<const uint8_t> b) {
  std::array<PresetChunk, 9> c{{{"phdr", 38, {}},
                                {"pbag", 4, {}},
                                {"pmod", 10, {}},
                                {"pgen", 4, {}},
                                {"inst", 22, {}},
                                {"ibag", 4, {}},
                                {"imod", 10, {}},
                                {"igen", 4, {}},
                                {"shdr", 46, {}}}};
  std::size_t at = 0;
  for (PresetChunk& chunk : c) {
    if (b.size() - at < 8) return "they end before their " + Quoted(chunk.Id) + " chunk";
    if (!TagIs(b, at, chunk.Id)) return "\"" + TagText(b, at) + "\" where their " + Quoted(chunk.Id) + " chunk belongs";
    const uint32_t size = Le32(b, at + 4);
    if (size % chunk.Record != 0) {
      return "its " + Quoted(chunk.Id) + " chunk of " + std::to_string(size) + " bytes is not a whole number of " +
             std::to_string(chunk.Record) + "-byte records";
    }
    if (size > b.size() - at - 8) {
      return "its " + Quoted(chunk.Id) + " chunk needs " + std::to_string(size) + " bytes, the presets hold " +
             std::to_string(b.size() - at - 8);
    }
    chunk.Bytes = b.subspan(at + 8, size);
    at += 8 + size;
  }
  const auto& [phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr] = c;
  if (phdr.Records() == 1) return "it holds no presets";
  std::size_t zones = 0, generators = 0, modulators = 0;
  std::string problem;
  if (!(problem = HeaderProblem(phdr, 24, "preset", zones)).empty()) return problem;
  if (!(problem = ZoneProblem(pbag, zones, "preset", generators, modulators)).empty()) return problem;
  if (!(problem = CountProblem(pmod, modulators, "preset modulators")).empty()) return problem;
  if (!(problem = CountProblem(pgen, generators, "preset generators")).empty()) return problem;
  if (!(problem = HeaderProblem(inst, 20, "instrument", zones)).empty()) return problem;
  if (!(problem = ZoneProblem(ibag, zones, "instrument", generators, modulators)).empty()) return problem;
  if (!(problem = CountProblem(imod, modulators, "instrument modulators")).empty()) return problem;
  if (!(problem = CountProblem(igen, generators, "instrument generators")).empty()) return problem;
  if (shdr.Records() == 0) return "its \"shdr\" chunk is empty";
  // Generator 41 names a preset zone's instrument, 53 an instrument zone's sample.
  if (!(problem = ReferenceProblem(phdr, 24, pbag, pgen, 41, inst.Records() - 1, "preset", "instrument")).empty()) {
    return problem;
  }
  return ReferenceProblem(inst, 20, ibag, igen, 53, shdr.Records() - 1, "instrument", "sample");
}

}  // namespace skirmora
