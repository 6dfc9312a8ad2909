#include "platform/net/received_queue.h"

#include <algorithm>
#include <utility>

namespace {

// A filter may reserve a whole receive for text that telnet commands then
// thinned out: what is queued keeps only what it holds.
template <class Container>
void GiveBackSpare(Container& c) {
  if (c.capacity() > c.size() + c.size() / 8 + 32) c.shrink_to_fit();
}

}  // namespace

std::size_t ReceivedQueue::Cost(const Entry& entry) {
  switch (entry.Kind) {
    case Entry::TKind::Block:
      return EntryOverhead + entry.Block.Data.capacity() + entry.Block.RecordEnds.capacity() * sizeof(std::size_t);
    case Entry::TKind::Lost: return EntryOverhead + entry.Lost.capacity();
    case Entry::TKind::Task: break;
  }
  return EntryOverhead;
}

void ReceivedQueue::PushBlock(ReceivedBlock block) {
  // Tasks posted once the block had arrived come after it.
  auto at = FEntries.end();
  while (at != FEntries.begin()) {
    const Entry& before = *std::prev(at);
    if (before.Kind != Entry::TKind::Task || before.Posted < block.Arrived) break;
    --at;
  }
  if (block.Data.empty() && at != FEntries.begin() && std::prev(at)->Kind == Entry::TKind::Block) {
    // Telnet commands alone: their prompt ends mark the end of the text
    // before them (two marks with nothing between are one), and their time
    // changes nothing, as no text came with it.
    Entry& before = *std::prev(at);
    std::vector<std::size_t>& ends = before.Block.RecordEnds;
    const std::size_t end = before.Block.Data.size();
    if (!block.RecordEnds.empty() && (ends.empty() || ends.back() != end)) {
      FBytes -= Cost(before);
      ends.push_back(end);
      FBytes += Cost(before);
    }
    return;
  }
  GiveBackSpare(block.Data);
  GiveBackSpare(block.RecordEnds);
  Entry entry;
  entry.Block = std::move(block);
  FBytes += Cost(entry);
  FEntries.insert(at, std::move(entry));
}

void ReceivedQueue::PushLost(std::string message) {
  Entry entry;
  entry.Kind = Entry::TKind::Lost;
  entry.Lost = std::move(message);
  FBytes += Cost(entry);
  FEntries.push_back(std::move(entry));
}

void ReceivedQueue::PushTask(TimePoint posted, std::function<void()> task) {
  // Blocks the reader queued already may have arrived after `posted` (an
  // answer to the command the task follows): the task goes before them,
  // and before the reader's last word that came after them.
  auto at = FEntries.end();
  while (at != FEntries.begin()) {
    const Entry& before = *std::prev(at);
    if (before.Kind == Entry::TKind::Task || (before.Kind == Entry::TKind::Block && before.Block.Arrived <= posted))
      break;
    --at;
  }
  Entry entry;
  entry.Kind = Entry::TKind::Task;
  entry.Task = std::move(task);
  entry.Posted = posted;
  FBytes += Cost(entry);
  FEntries.insert(at, std::move(entry));
}

std::optional<ReceivedQueue::Entry> ReceivedQueue::Pop() {
  if (FEntries.empty()) return std::nullopt;
  Entry entry = std::move(FEntries.front());
  FEntries.pop_front();
  FBytes -= std::min(FBytes, Cost(entry));
  return entry;
}

void ReceivedQueue::Clear() {
  // A deque keeps its blocks of slots when cleared; a flood's worth of them
  // goes back with a fresh one.
  std::deque<Entry>().swap(FEntries);
  FBytes = 0;
}
