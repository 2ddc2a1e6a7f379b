/*
 * Checks that PlayRing steps through a SoundRing's buffers in order, rewinding each one before it
 * plays. Fill puts a LoggingBuffer in every slot from 1 up, and these fakes write their calls to
 * one shared log, which the tests compare whole, so a missing, extra or swapped call fails. The
 * buffers keep a reference to the log, so it must live as long as calls can reach them.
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

void Fill(SoundRing& ring, const std::string& name, CallLog& log) {
  // Slots count from 1, so the loop includes Size itself and slot 0 stays as the ring made it.
  for (int32_t i = 1; i <= ring.Size; ++i) {
    ring.Buffers[i] = std::make_unique<LoggingBuffer>(name + std::to_string(i), log);
  }
}

class RingSizes : public ::testing::TestWithParam<int32_t> {};

// The laser rings hold 20 buffers, the ship explosion ring 10: one pass round
// the ring and one play more lands on buffer 1 again and restarts it.
TEST_P(RingSizes, EachPlayRewindsAndPlaysTheNextBufferWrappingToOne) {
  const int32_t n = GetParam();
  CallLog log;
  SoundRing ring(n);
  Fill(ring, "b", log);
  EXPECT_EQ(ring.Position, 0);

  CallLog expected;
  for (int32_t play = 1; play <= n + 1; ++play) {
    PlayRing(ring);
    // For n = 20, play 20 gives 19 % 20 + 1 = 20 and play 21 gives 20 % 20 + 1 = 1.
    const int32_t buffer = (play - 1) % n + 1;
    EXPECT_EQ(ring.Position, buffer) << "play " << play;
    expected.push_back("b" + std::to_string(buffer) + ":SetCurrentPosition 0");
    expected.push_back("b" + std::to_string(buffer) + ":Play 0");
  }
  EXPECT_EQ(log, expected);
}

INSTANTIATE_TEST_SUITE_P(GameRings, RingSizes, ::testing::Values(20, 10));

TEST(PlayRing, RingsAdvanceIndependently) {
  CallLog log;
  // One log for all three rings also shows that a play on one ring touches no buffer of another.
  SoundRing laser(20), laserHit(20), rocket(20);
  Fill(laser, "laser", log);
  Fill(laserHit, "hit", log);
  Fill(rocket, "rocket", log);

  PlayRing(rocket);
  PlayRing(rocket);
  PlayRing(laserHit);
  PlayRing(laser);

  EXPECT_EQ(rocket.Position, 2);
  EXPECT_EQ(laserHit.Position, 1);
  EXPECT_EQ(laser.Position, 1);
  EXPECT_EQ(log,
            (CallLog{"rocket1:SetCurrentPosition 0", "rocket1:Play 0", "rocket2:SetCurrentPosition 0", "rocket2:Play 0",
                     "hit1:SetCurrentPosition 0", "hit1:Play 0", "laser1:SetCurrentPosition 0", "laser1:Play 0"}));
}

}  // namespace
}  // namespace skirmora
