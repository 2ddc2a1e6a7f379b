#pragma once
// A standard MIDI file, format 1: one track per part, events in ticks.
#include <cstdint>
#include <string>
#include <vector>

namespace soundgen {

class MidiTrack {
 public:
  explicit MidiTrack(const std::string& name);

  void Tempo(uint32_t tick, uint32_t microsPerQuarter);
  void TimeSignature(uint32_t tick, int32_t numerator, int32_t denominatorPower);
  void Marker(uint32_t tick, const std::string& text);
  void Program(uint32_t tick, int32_t channel, int32_t program);
  void Controller(uint32_t tick, int32_t channel, int32_t controller, int32_t value);
  // A note from `tick` for `length` ticks; velocity 1..127.
  void Note(uint32_t tick, uint32_t length, int32_t channel, int32_t key, int32_t velocity);

  // The track's bytes, its last event the end of track at `endTick`.
  std::vector<uint8_t> Encode(uint32_t endTick) const;

 private:
  struct Event {
    uint32_t Tick;
    int32_t Order;  // at one tick: meta, note-offs, settings, then note-ons
    uint32_t Sequence;
    std::vector<uint8_t> Bytes;
  };
  void Add(uint32_t tick, int32_t order, std::vector<uint8_t> bytes);
  std::vector<Event> events_;
};

// Writes the file; throws std::runtime_error when it cannot.
void WriteMidiFile(const std::string& path, uint16_t ticksPerQuarter, const std::vector<MidiTrack>& tracks,
                   uint32_t endTick);

}  // namespace soundgen
