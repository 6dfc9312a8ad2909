#pragma once
// Pointers kept once each, in the order they were added, with adding,
// removing and the membership test in constant time on average. A library
// material's users and the materials that refer to a library are kept so:
// a dense world has hundreds of thousands of them, and they come and go one
// by one as objects are built and freed.

#include <cstddef>
#include <unordered_map>
#include <vector>

template <class T>
class OrderedPointerSet {
public:
  // False when the item is there already (it keeps its place).
  bool Add(T* item) {
    if (!FIndex.try_emplace(item, FSlots.size()).second) return false;
    FSlots.push_back(item);
    return true;
  }

  // False when the item is not there.
  bool Remove(const T* item) {
    const auto it = FIndex.find(item);
    if (it == FIndex.end()) return false;
    FSlots[it->second] = nullptr;
    FIndex.erase(it);
    // Closing the gaps costs what the removals since the last time did.
    if (FSlots.size() > 2 * FIndex.size() + 16) Compact();
    return true;
  }

  bool Contains(const T* item) const { return FIndex.count(item) != 0; }
  std::size_t Size() const { return FIndex.size(); }
  bool Empty() const { return FIndex.empty(); }

  // A copy of the items in order, for walks during which the set may change.
  std::vector<T*> Items() const {
    std::vector<T*> items;
    items.reserve(FIndex.size());
    for (T* item : FSlots)
      if (item) items.push_back(item);
    return items;
  }

  void Clear() {
    FSlots.clear();
    FIndex.clear();
  }

private:
  void Compact() {
    std::size_t kept = 0;
    for (T* item : FSlots)
      if (item) {
        FIndex.find(item)->second = kept;
        FSlots[kept++] = item;
      }
    FSlots.resize(kept);
  }

  std::vector<T*> FSlots;  // nullptr where an item left
  std::unordered_map<const T*, std::size_t> FIndex;  // item -> its slot
};
