// The ordered pointer set: each item once, kept in the order it came,
// whatever left between, through the closing of the gaps removals leave.
#include "engine/ordered_pointer_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(OrderedPointerSet, KeepsEachItemOnceInTheOrderItCameWhateverLeftBetween) {
  std::vector<int> storage(200);
  OrderedPointerSet<int> set;
  for (int& item : storage) EXPECT_TRUE(set.Add(&item));
  EXPECT_FALSE(set.Add(&storage[5]));  // there already: keeps its place
  // Enough removals, from the front, the middle and the back, to have the
  // gaps closed more than once.
  for (int i = 0; i < 200; ++i)
    if (i % 3 != 1 || i < 20 || i >= 190) EXPECT_TRUE(set.Remove(&storage[i]));
  EXPECT_FALSE(set.Remove(&storage[0]));  // gone already
  // One that left comes back: it is the newest now.
  EXPECT_TRUE(set.Add(&storage[3]));

  std::vector<int*> expected;
  for (int i = 20; i < 190; ++i)
    if (i % 3 == 1) expected.push_back(&storage[i]);
  expected.push_back(&storage[3]);
  EXPECT_EQ(set.Items(), expected);
  EXPECT_EQ(set.Size(), expected.size());
  for (int i = 0; i < 200; ++i) {
    const bool kept = std::find(expected.begin(), expected.end(), &storage[i]) != expected.end();
    EXPECT_EQ(set.Contains(&storage[i]), kept) << i;
  }

  // Still in order after the last ones leave and new ones come.
  for (int* item : expected) set.Remove(item);
  EXPECT_TRUE(set.Empty());
  EXPECT_TRUE(set.Add(&storage[7]));
  EXPECT_TRUE(set.Add(&storage[2]));
  EXPECT_EQ(set.Items(), (std::vector<int*>{&storage[7], &storage[2]}));
}

}  // namespace
