#pragma once
// Pointers kept once each, in the order they were added, with adding,
// removing and the membership test in constant time on average. A library
// material's users and the materials that refer to a library are kept so:
// a dense world has hundreds of thousands of them, and they come and go one
// by one as objects are built and freed.
//
// The order is a list of slots (a removed item leaves a gap until the gaps
// outnumber the items); an open-addressed table (linear probing, removal by
// shifting back, so no markers of removed entries) maps each item to its
// slot without an allocation per item, eight bytes an entry: the slot and the
// upper half of the item's hash, whose low bits are where it belongs.

#include <cstddef>
#include <cstdint>
#include <vector>

template <class T>
class OrderedPointerSet {
public:
  // False when the item is there already (it keeps its place), and for
  // nullptr.
  bool Add(T* item) {
    if (!item || Find(item) != kNone) return false;
    if (10 * (Size() + 1) > 7 * FTable.size()) Grow();
    Place({static_cast<std::uint32_t>(FSlots.size()), Tag(item)});
    FSlots.push_back(item);
    return true;
  }

  // False when the item is not there.
  bool Remove(const T* item) {
    const std::size_t at = Find(item);
    if (at == kNone) return false;
    FSlots[FTable[at].slot] = nullptr;
    ++FGaps;
    Erase(at);
    if (FGaps == FSlots.size()) {
      Clear();
    } else if (FGaps > FSlots.size() - FGaps + 16) {
      // Closing the gaps costs what the removals since the last time did.
      Compact();
    }
    return true;
  }

  bool Contains(const T* item) const { return Find(item) != kNone; }
  std::size_t Size() const { return FSlots.size() - FGaps; }
  bool Empty() const { return Size() == 0; }

  // A copy of the items in order, for walks during which the set may change.
  std::vector<T*> Items() const {
    std::vector<T*> items;
    items.reserve(Size());
    for (T* item : FSlots)
      if (item) items.push_back(item);
    return items;
  }

  void Clear() {
    FSlots.clear();
    FTable.clear();
    FGaps = 0;
  }

private:
  struct Entry {
    std::uint32_t slot;  // kFree: no item
    std::uint32_t tag;
  };
  static constexpr std::uint32_t kFree = ~std::uint32_t{0};
  static constexpr std::size_t kNone = ~std::size_t{0};

  static std::uint32_t Tag(const T* item) {
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item));
    return static_cast<std::uint32_t>((bits * 0x9E3779B97F4A7C15ull) >> 32);
  }
  std::size_t Home(std::uint32_t tag) const { return tag & (FTable.size() - 1); }

  std::size_t Find(const T* item) const {
    if (FTable.empty() || !item) return kNone;
    const std::uint32_t tag = Tag(item);
    const std::size_t mask = FTable.size() - 1;
    for (std::size_t at = Home(tag);; at = (at + 1) & mask) {
      const Entry& entry = FTable[at];
      if (entry.slot == kFree) return kNone;
      if (entry.tag == tag && FSlots[entry.slot] == item) return at;
    }
  }

  void Place(const Entry& entry) {
    const std::size_t mask = FTable.size() - 1;
    std::size_t at = Home(entry.tag);
    while (FTable[at].slot != kFree) at = (at + 1) & mask;
    FTable[at] = entry;
  }

  // Empties the entry, moving back the ones after it that would no longer
  // be found past the hole.
  void Erase(std::size_t hole) {
    const std::size_t mask = FTable.size() - 1;
    for (std::size_t at = (hole + 1) & mask; FTable[at].slot != kFree; at = (at + 1) & mask) {
      const std::size_t home = Home(FTable[at].tag);
      // Stays when its home lies cyclically in (hole, at].
      const bool stays = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
      if (stays) continue;
      FTable[hole] = FTable[at];
      hole = at;
    }
    FTable[hole].slot = kFree;
  }

  void Grow() {
    std::vector<Entry> old;
    old.swap(FTable);
    FTable.assign(old.empty() ? 16 : 2 * old.size(), Entry{kFree, 0});
    for (const Entry& entry : old)
      if (entry.slot != kFree) Place(entry);
  }

  // The slots without gaps, and a table made anew at half load for them.
  void Compact() {
    std::size_t kept = 0;
    for (T* item : FSlots)
      if (item) FSlots[kept++] = item;
    FSlots.resize(kept);
    FGaps = 0;
    std::size_t size = 16;
    while (size < 2 * kept) size *= 2;
    FTable.assign(size, Entry{kFree, 0});
    for (std::size_t slot = 0; slot < kept; ++slot) Place({static_cast<std::uint32_t>(slot), Tag(FSlots[slot])});
  }

  std::vector<T*> FSlots;  // in order; nullptr where an item left
  std::vector<Entry> FTable;  // a power of two long, at most 7/10 full
  std::size_t FGaps = 0;
};
