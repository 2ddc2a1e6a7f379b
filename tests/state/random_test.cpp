// A spark burst draws its values in one Fill; the game must stay the same
// number for number as drawing them one by one, whatever the count and
// wherever the run starts.
#include "state/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace skirmora {
namespace {

TEST(SeededRandom, FillGivesTheValuesNextWould) {
  const SeededRandom random;
  for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{40}}) {
    uint64_t one = random.Seeded(0.25f);
    random.Next(one);  // start mid-run, and at odd counts
    uint64_t many = one;
    std::vector<double> filled(count);
    random.Fill(filled, many);
    for (size_t n = 0; n < count; ++n) EXPECT_EQ(filled[n], random.Next(one)) << count << " values, value " << n;
    EXPECT_EQ(many, one) << "after " << count << " values";
  }
}

// Where a source stands is all of its state: a saved position replays the
// same values, and position 0 is the unseeded start of every source.
TEST(SeededRandom, APositionIsAllItsState) {
  const SeededRandom random;
  uint64_t position = 0;
  const double first = random.Next(position);
  const uint64_t saved = position;
  const double second = random.Next(position);
  position = saved;
  EXPECT_EQ(random.Next(position), second);
  uint64_t start = 0;
  EXPECT_EQ(random.Next(start), first);
  // Seeds that differ in one bit start different runs.
  uint64_t a = random.Seeded(1.0f);
  uint64_t b = random.Seeded(std::nextafter(1.0f, 2.0f));
  EXPECT_NE(random.Next(a), random.Next(b));
}

TEST(ScriptedRandom, FillGoesRoundTheScript) {
  const ScriptedRandom random({0.1, 0.2, 0.3});
  uint64_t position = 0;
  std::vector<double> filled(5);
  random.Fill(filled, position);
  EXPECT_EQ(filled, (std::vector<double>{0.1, 0.2, 0.3, 0.1, 0.2}));
  EXPECT_EQ(random.Next(position), 0.3);
  EXPECT_EQ(position, 0u);
  // A position no script has (another source's) starts from the first value.
  position = 1234567;
  EXPECT_EQ(random.Next(position), 0.1);
}

}  // namespace
}  // namespace skirmora
