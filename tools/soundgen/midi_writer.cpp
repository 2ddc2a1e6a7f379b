/*
 * Collects timed MIDI events and serializes them as a standard file. Each MidiTrack call queues
 * raw bytes under an absolute tick, in whatever order the caller likes; Encode sorts them and
 * writes the gaps between ticks. WriteMidiFile builds the whole file in memory and then writes it
 * at once. A channel or data byte out of range or an empty note throws std::logic_error while the
 * track is built, and an event past the end throws in Encode.
 */
#include "midi_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace soundgen {
namespace {

// Seven bits per byte, highest group first, with the top bit set on all but the last byte: 480
// becomes 0x83 0x60. The do loop gives 0 its one byte, and five groups hold any 32-bit value.
void PutVarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

void PutBig(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// A data byte above 127 would have its top bit set and read as a status byte.
uint8_t Data(int32_t v) {
  if (v < 0 || v > 127) throw std::logic_error("MIDI data byte out of range");
  return static_cast<uint8_t>(v);
}

uint8_t Status(int32_t kind, int32_t channel) {
  if (channel < 0 || channel > 15) throw std::logic_error("MIDI channel out of range");
  return static_cast<uint8_t>(kind | channel);
}

}  // namespace

MidiTrack::MidiTrack(const std::string& name) {
  std::vector<uint8_t> meta{0xFF, 0x03};
  PutVarLen(meta, static_cast<uint32_t>(name.size()));
  meta.insert(meta.end(), name.begin(), name.end());
  // Tick 0, order 0 and sequence 0 sort the name before all else in the track.
  Add(0, 0, std::move(meta));
}

void MidiTrack::Add(uint32_t tick, int32_t order, std::vector<uint8_t> bytes) {
  events_.push_back(Event{tick, order, static_cast<uint32_t>(events_.size()), std::move(bytes)});
}

void MidiTrack::Tempo(uint32_t tick, uint32_t micros) {
  Add(tick, 0,
      {0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
       static_cast<uint8_t>(micros)});
}

void MidiTrack::TimeSignature(uint32_t tick, int32_t numerator, int32_t denominatorPower) {
  Add(tick, 0, {0xFF, 0x58, 0x04, Data(numerator), Data(denominatorPower), 24, 8});
}

void MidiTrack::Marker(uint32_t tick, const std::string& text) {
  std::vector<uint8_t> meta{0xFF, 0x06};
  PutVarLen(meta, static_cast<uint32_t>(text.size()));
  meta.insert(meta.end(), text.begin(), text.end());
  Add(tick, 0, std::move(meta));
}

void MidiTrack::Program(uint32_t tick, int32_t channel, int32_t program) {
  Add(tick, 2, {Status(0xC0, channel), Data(program)});
}

void MidiTrack::Controller(uint32_t tick, int32_t channel, int32_t controller, int32_t value) {
  Add(tick, 2, {Status(0xB0, channel), Data(controller), Data(value)});
}

void MidiTrack::Note(uint32_t tick, uint32_t length, int32_t channel, int32_t key, int32_t velocity) {
  if (length == 0 || velocity < 1) throw std::logic_error("empty MIDI note");
  // Order 3 against the note-off's 1 lets a key that ends and starts again on one tick be released
  // first; otherwise the new note would be cut off.
  Add(tick, 3, {Status(0x90, channel), Data(key), Data(velocity)});
  // Note-off as a note-on of velocity 0 would do as well; the explicit form reads better in a dump.
  Add(tick + length, 1, {Status(0x80, channel), Data(key), 64});
}

std::vector<uint8_t> MidiTrack::Encode(uint32_t endTick) const {
  std::vector<const Event*> sorted;
  sorted.reserve(events_.size());
  for (const Event& e : events_) sorted.push_back(&e);
  std::sort(sorted.begin(), sorted.end(), [](const Event* a, const Event* b) {
    if (a->Tick != b->Tick) return a->Tick < b->Tick;
    if (a->Order != b->Order) return a->Order < b->Order;
    // std::sort may reorder equal elements, so the order of adding breaks ties and keeps the
    // output repeatable.
    return a->Sequence < b->Sequence;
  });
  std::vector<uint8_t> out;
  uint32_t now = 0;
  for (const Event* e : sorted) {
    if (e->Tick > endTick) throw std::logic_error("MIDI event after the end of the piece");
    PutVarLen(out, e->Tick - now);
    now = e->Tick;
    out.insert(out.end(), e->Bytes.begin(), e->Bytes.end());
  }
  PutVarLen(out, endTick - now);
  out.insert(out.end(), {0xFF, 0x2F, 0x00});
  return out;
}

void WriteMidiFile(const std::string& path, uint16_t ticksPerQuarter, const std::vector<MidiTrack>& tracks,
                   uint32_t endTick) {
  std::vector<uint8_t> out{'M', 'T', 'h', 'd'};
  PutBig(out, 6, 4);
  PutBig(out, 1, 2);  // format 1: simultaneous tracks
  PutBig(out, static_cast<uint32_t>(tracks.size()), 2);
  PutBig(out, ticksPerQuarter, 2);
  for (const MidiTrack& track : tracks) {
    // Encoded before the chunk header goes out, as the header carries its length.
    const std::vector<uint8_t> body = track.Encode(endTick);
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBig(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // A failed open also leaves the stream failed, so this test covers it.
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace soundgen
