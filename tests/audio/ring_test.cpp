/*
 * Checks that PlayRingBuffer, given a ring and a buffer number, rewinds that buffer to 0 and then
 * plays it with flag 0. The recording buffers share one log, so the test compares the whole
 * sequence of calls across the ring, and a stray or swapped call fails it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/playring.h"
#include "state/sound_ring.h"

namespace skirmora {
namespace {

// Every call on every buffer, in order, as "buffer:call".
using CallLog = std::vector<std::string>;

class LoggingBuffer final : public DirectSoundBuffer {
 public:
  LoggingBuffer(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}
  void SetCurrentPosition(int32_t p) override { log_.push_back(name_ + ":SetCurrentPosition " + std::to_string(p)); }
  void Play(int32_t f) override { log_.push_back(name_ + ":Play " + std::to_string(f)); }

 private:
  std::string name_;
  CallLog& log_;
};

// Slots count from 1 to Size, so each name carries its own slot number; slot 0 is left alone.
void Fill(SoundRing& ring, const std::string& name, CallLog& log) {
  for (int32_t i = 1; i <= ring.Size; ++i) {
    ring.Buffers[i] = std::make_unique<LoggingBuffer>(name + std::to_string(i), log);
  }
}

// Which buffer plays is the rules' choice; playing it starts it over.
TEST(PlayRingBuffer, RewindsAndPlaysThatBufferOnly) {
  CallLog log;
  SoundRing ring(20);
  Fill(ring, "b", log);
  PlayRingBuffer(ring, 7);
  PlayRingBuffer(ring, 20);
  PlayRingBuffer(ring, 7);
  EXPECT_EQ(log, (CallLog{"b7:SetCurrentPosition 0", "b7:Play 0", "b20:SetCurrentPosition 0", "b20:Play 0",
                          "b7:SetCurrentPosition 0", "b7:Play 0"}));
}

}  // namespace
}  // namespace skirmora
