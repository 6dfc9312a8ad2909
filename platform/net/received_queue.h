#pragma once
// What the connection's reader has received and the window has not taken
// yet, in the order the window takes it: blocks of the server's text, the
// reason the connection was lost (last), and the window's own tasks that
// must come after everything the server sent before them (a typed
// command's echo). Not thread-safe: the connection guards it.
//
// What it counts is what it holds: each block with the storage its text and
// record ends hold, and an overhead per entry, so that no server can queue
// much more memory than the bound however it cuts its bytes. A block
// without text (telnet commands alone) rides on the block before it where
// there is one: its record ends go at that block's end, and it costs
// nothing more.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What one receive brought, as the UI thread is given it.
struct ReceivedBlock {
  std::string Data;
  // Offsets in Data, in order, after which the peer marked the end of a
  // record (a prompt); the filter sets them.
  std::vector<std::size_t> RecordEnds;
  // When the bytes arrived: the newest of them, when one receive took
  // several of the server's sends. Never before the block before it.
  std::chrono::steady_clock::time_point Arrived;
};

class ReceivedQueue {
public:
  using TimePoint = std::chrono::steady_clock::time_point;
  // What an entry costs beside the storage of its text: the entry itself,
  // the allocator's share and a task's closure.
  static constexpr std::size_t EntryOverhead = 256;

  struct Entry {
    enum class TKind { Block, Lost, Task };
    TKind Kind = TKind::Block;
    ReceivedBlock Block;         // Block
    std::string Lost;            // Lost: why
    std::function<void()> Task;  // Task
    TimePoint Posted;            // Task: when the window asked for it
  };

  // A block from the reader. It goes before the tasks posted when it had
  // already arrived; one without text is joined to the entry before it when
  // that is a block. Spare storage is given back first.
  void PushBlock(ReceivedBlock block);
  // The reader stopped on an error; nothing of the reader's comes after it.
  void PushLost(std::string message);
  // A task of the window's, to run once everything that arrived by
  // `posted` has been taken, and before what arrived after it, queued
  // already or not.
  void PushTask(TimePoint posted, std::function<void()> task);

  bool Empty() const { return FEntries.empty(); }
  // What the queue holds, as counted.
  std::size_t Bytes() const { return FBytes; }
  // The oldest entry, taken out; nothing when empty.
  std::optional<Entry> Pop();
  // Drops everything and gives its storage back.
  void Clear();

  static std::size_t Cost(const Entry& entry);

private:
  std::deque<Entry> FEntries;
  std::size_t FBytes = 0;
};
