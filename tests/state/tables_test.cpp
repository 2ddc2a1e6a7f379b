// The 1-based tables check every index in a build with assertions: a rule
// that reads slot 0 or one past the end stops there instead of reading a
// neighbour's record.
#include <gtest/gtest.h>

#include "state/one_based.h"
#include "state/records.h"

namespace skirmora {
namespace {

TEST(OneBasedTables, ReachOneToNAndNothingElse) {
  OneBased<int32_t, 3> table;
  table[1] = 10;
  table[3] = 30;
  EXPECT_EQ(*table.begin(), 10);
  EXPECT_EQ(*(table.end() - 1), 30);

  ShipTable ships;
  ships.Resize(2);
  ships[2].Health = 50;
  ships.Resize(4);
  EXPECT_EQ(ships[2].Health, 50);  // kept
  ships.Resize(1);
  ships.Resize(2);
  EXPECT_EQ(ships[2].Health, 0);  // gone with the resize, back from zero
}

#ifdef NDEBUG
TEST(OneBasedTables, RefuseAnIndexOutsideTheirRange) { GTEST_SKIP() << "assertions are off in this build"; }
#else
TEST(OneBasedTables, RefuseAnIndexOutsideTheirRange) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  OneBased<Spark, kSparkSlots> sparks;
  EXPECT_DEATH(sparks[0], "");
  EXPECT_DEATH(sparks[kSparkSlots + 1], "");
  ShipTable ships;
  ships.Resize(3);
  EXPECT_DEATH(ships[4], "");  // within the four records, past the game's ships
  EXPECT_DEATH(ships.Resize(kMaxShips + 1), "");
}
#endif

}  // namespace
}  // namespace skirmora
