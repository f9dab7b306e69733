/*
 * Checks that RandomRange leaves out its upper bound, and that a source given to SetRandomSource
 * decides the draw until nullptr is set.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/Random.h"

using namespace engine;

TEST(Random, DrawsStayInTheHalfOpenRangeAndReachEveryValue) {
  std::set<int> seen;
  for (int i = 0; i < 3000; ++i) {
    const int v = RandomRange(1, 4);
    ASSERT_GE(v, 1);
    ASSERT_LT(v, 4);
    seen.insert(v);
  }
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(RandomRange(5, 6), 5);
  EXPECT_EQ(RandomRange(5, 5), 5);
}

TEST(Random, TestsCanFixTheDrawAndRestoreIt) {
  int gotMin = 0, gotMax = 0;
  SetRandomSource([&](int lo, int hi) {
    gotMin = lo;
    gotMax = hi;
    return 2;
  });
  EXPECT_EQ(RandomRange(1, 4), 2);
  EXPECT_EQ(gotMin, 1);
  EXPECT_EQ(gotMax, 4);
  // The lambda refers to this test's locals, so it must be removed before they go.
  SetRandomSource(nullptr);
  const int v = RandomRange(10, 12);
  EXPECT_TRUE(v == 10 || v == 11);
}
