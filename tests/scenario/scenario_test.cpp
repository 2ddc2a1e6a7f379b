// Scenarios written and read back, and written scenarios played by the
// replay tool: a seed plays the game of the seeded generator's values, and a
// pilot's seed reaches the pilot.
#include "scenario/scenario.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "state/random.h"

namespace skirmora::replay {

// A failed comparison shows the scenarios as text rather than as bytes.
void PrintTo(const Scenario& s, std::ostream* out) { *out << "\n" << FormatScenario(s); }

namespace {

namespace fs = std::filesystem;

// Two doubles that compare equal (0 and -0) need not play the same game.
std::vector<uint64_t> Bits(const std::vector<double>& values) {
  std::vector<uint64_t> bits;
  for (const double v : values) bits.push_back(std::bit_cast<uint64_t>(v));
  return bits;
}

Scenario Everything() {
  Scenario s;
  s.Ships = 4;
  s.HelpKeys = false;
  s.ShowFPS = true;
  s.Frames = std::numeric_limits<int32_t>::max();
  // The same control twice: the later binding wins, so order is kept.
  s.Bindings = {{1, 0, 57}, {4, 9, 255}, {2, 7, 1}, {1, 0, 58}};
  // More values than one random line holds, and every awkward double.
  s.Random = {0.1,
              0.7691234567890123,
              std::numeric_limits<double>::denorm_min(),
              1 - 0x1p-53,
              0.0,
              -0.0,
              std::numeric_limits<double>::min(),
              0.5,
              1.0 / 3,
              0x1.fffffffffffffp-2};
  s.Keys = {{1, {156, 78}}, {2, {}}, {3, {1, 255, 1}}, {std::numeric_limits<int32_t>::max(), {42}}};
  s.Pilots = {
      {3, PilotLevel::Ace, 3}, {1, PilotLevel::Cadet, 0}, {4, PilotLevel::Pilot, std::numeric_limits<uint64_t>::max()}};
  return s;
}

Scenario Seeded(uint32_t bits) {
  Scenario s;
  s.Ships = 3;
  s.SeedBits = bits;
  s.Keys = {{5, {}}};
  s.Pilots = {{2, PilotLevel::Pilot, 2}};
  return s;
}

TEST(FormatScenario, ReadsBackTheSameScenario) {
  const struct {
    const char* Name;
    Scenario Given;
  } cases[] = {
      {"the defaults, no keys lines", Scenario{}},
      {"every field", Everything()},
      {"one random value",
       [] {
         Scenario s;
         s.Random = {0.9999999999999999};
         return s;
       }()},
      {"a seed of 1", Seeded(0x3F800000)},
      {"a seed of the smallest subnormal float", Seeded(0x00000001)},
      {"a seed of -0", Seeded(0x80000000)},
      {"a seed of the largest float", Seeded(0x7F7FFFFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string text = FormatScenario(c.Given);
    Scenario read;
    ScenarioError error;
    ASSERT_TRUE(ParseScenario(text, read, error)) << "line " << error.Line << ": " << error.Problem << "\n" << text;
    EXPECT_EQ(read, c.Given);
    EXPECT_EQ(Bits(read.Random), Bits(c.Given.Random)) << text;
  }
}

TEST(ParseScenario, ReadsSeedsAsWritten) {
  const struct {
    const char* Text;
    std::optional<uint32_t> SeedBits;
    uint64_t PilotSeed;
  } cases[] = {
      {"pilot 2 Ace\n", std::nullopt, 0},
      {"pilot 2 Ace 7\n", std::nullopt, 7},
      {"pilot 2 Ace 18446744073709551615\n", std::nullopt, std::numeric_limits<uint64_t>::max()},
      {"seed 0x3F800000\npilot 2 Ace\n", 0x3F800000, 0},
      {"seed 1065353216\npilot 2 Ace\n", 0x3F800000, 0},
      {"seed 0x7f7fffff\npilot 2 Ace\n", 0x7F7FFFFF, 0},
      {"seed 0\npilot 2 Ace\n", 0, 0},
      {"seed 0xFF7FFFFF\npilot 2 Ace\n", 0xFF7FFFFF, 0},  // the most negative float
      {"seed 5\nseed 0x40000000\npilot 2 Ace\n", 0x40000000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Scenario s;
    ScenarioError error;
    ASSERT_TRUE(ParseScenario(c.Text, s, error)) << error.Problem;
    EXPECT_EQ(s.SeedBits, c.SeedBits);
    ASSERT_EQ(s.Pilots.size(), 1u);
    EXPECT_EQ(s.Pilots[0].Seed, c.PilotSeed);
  }
}

// --- Written scenarios, played ----------------------------------------------

class Played : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("skirmora-scenario-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // The replay tool's trace of the scenario as written.
  std::string Trace(const Scenario& s) {
    const fs::path path = dir_ / ("game" + std::to_string(++games_) + ".scn");
    std::ofstream(path, std::ios::binary) << FormatScenario(s);
    const std::string command = std::string("'") + SKIRMORA_REPLAY_TOOL + "' '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
      ADD_FAILURE() << "cannot start " << command;
      return {};
    }
    std::string trace;
    char buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) trace.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    EXPECT_FALSE(trace.empty()) << command;
    return trace;
  }

  fs::path dir_;
  int games_ = 0;
};

// Both ships turn at each other and fire all game long: the spawn headings
// and every spark burst draw random values.
Scenario Duel() {
  Scenario s;
  s.Frames = 200;
  s.Keys = {{1, {71, 156, 16, 57}}};
  return s;
}

TEST_F(Played, ASeedPlaysTheSeededGeneratorsValues) {
  const Scenario plain = Duel();
  const std::string unseeded = Trace(plain);
  // The start-up's own seed is the float 0: naming it changes nothing.
  Scenario zero = plain;
  zero.SeedBits = std::bit_cast<uint32_t>(0.0f);
  EXPECT_TRUE(Trace(zero) == unseeded);

  for (const uint32_t bits : {0x3F9DF3B6u, 0x00000001u, 0x80000000u, 0xC61C4000u}) {
    SCOPED_TRACE(bits);
    Scenario seeded = plain;
    seeded.SeedBits = bits;
    // Scripted values run round when used up, which would show as another
    // game: the duel draws well under this many.
    Scenario scripted = plain;
    SeededStream stream(std::bit_cast<float>(bits));
    for (int i = 0; i < 8192; ++i) scripted.Random.push_back(stream.Next());
    const std::string trace = Trace(seeded);
    // Compared whole, reported short: the traces are long.
    EXPECT_TRUE(trace == Trace(scripted));
    EXPECT_FALSE(trace == unseeded);
  }
}

TEST_F(Played, APilotsSeedReachesThePilot) {
  Scenario s;
  s.Ships = 3;
  s.Frames = 600;
  s.SeedBits = 0x3F800000;
  s.Pilots = {{1, PilotLevel::Cadet, 0}, {2, PilotLevel::Pilot, 0}, {3, PilotLevel::Ace, 0}};
  const std::string zero = Trace(s);
  for (PilotSeat& p : s.Pilots) p.Seed = static_cast<uint64_t>(p.Ship);
  EXPECT_FALSE(Trace(s) == zero);
}

}  // namespace
}  // namespace skirmora::replay
