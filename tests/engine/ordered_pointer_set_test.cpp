// The ordered pointer set: each item once, kept in the order it came,
// whatever left between, through the closing of the gaps removals leave.
#include "engine/ordered_pointer_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

TEST(OrderedPointerSet, KeepsEachItemOnceInTheOrderItCameWhateverLeftBetween) {
  std::vector<int> storage(200);
  OrderedPointerSet<int> set;
  for (int& item : storage) EXPECT_TRUE(set.Add(&item));
  EXPECT_FALSE(set.Add(&storage[5]));  // there already: keeps its place
  // Enough removals, from the front, the middle and the back, to have the
  // gaps closed more than once.
  for (int i = 0; i < 200; ++i) {
    if (i % 3 != 1 || i < 20 || i >= 190) {
      EXPECT_TRUE(set.Remove(&storage[i]));
    }
  }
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

TEST(OrderedPointerSet, AgreesWithAPlainListThroughManyComingsAndGoings) {
  std::vector<long> storage(600);
  std::vector<long*> reference;  // the same items, in order, by the plainest means
  OrderedPointerSet<long> set;
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> any(0, storage.size() - 1);
  for (int step = 0; step < 24000; ++step) {
    long* item = &storage[any(random)];
    const auto at = std::find(reference.begin(), reference.end(), item);
    // Mostly adding early on, mostly removing later, so the set grows,
    // shrinks and grows again.
    const bool add = (step / 6000) % 2 == 0 ? random() % 4 != 0 : random() % 4 == 0;
    if (add) {
      EXPECT_EQ(set.Add(item), at == reference.end());
      if (at == reference.end()) reference.push_back(item);
    } else {
      EXPECT_EQ(set.Remove(item), at != reference.end());
      if (at != reference.end()) reference.erase(at);
    }
    if (step % 499 == 0) {
      ASSERT_EQ(set.Items(), reference) << step;
      for (long& candidate : storage)
        ASSERT_EQ(set.Contains(&candidate), std::find(reference.begin(), reference.end(), &candidate) != reference.end());
    }
  }
  EXPECT_EQ(set.Size(), reference.size());
  EXPECT_FALSE(set.Add(nullptr));
  EXPECT_FALSE(set.Contains(nullptr));
}

}  // namespace
