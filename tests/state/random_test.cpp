// A spark burst draws its values in one Fill; the game must stay the same
// number for number as drawing them one by one, whatever the count and
// wherever the run starts.
#include "state/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace skirmora {
namespace {

TEST(SeededRandom, FillGivesTheValuesNextWould) {
  for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{40}}) {
    SeededRandom one;
    SeededRandom many;
    one.Seed(0.25f);
    many.Seed(0.25f);
    one.Next();  // start mid-run, and at odd counts
    many.Next();
    std::vector<double> filled(count);
    many.Fill(filled);
    for (size_t n = 0; n < count; ++n) EXPECT_EQ(filled[n], one.Next()) << count << " values, value " << n;
    EXPECT_EQ(many.Next(), one.Next()) << "after " << count << " values";
  }
}

TEST(ScriptedRandom, FillGoesRoundTheScript) {
  ScriptedRandom random({0.1, 0.2, 0.3});
  std::vector<double> filled(5);
  random.Fill(filled);
  EXPECT_EQ(filled, (std::vector<double>{0.1, 0.2, 0.3, 0.1, 0.2}));
  EXPECT_EQ(random.Next(), 0.3);
}

}  // namespace
}  // namespace skirmora
