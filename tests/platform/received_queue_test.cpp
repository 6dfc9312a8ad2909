// The queue between the connection's reader and the window: what it counts
// against what it holds, blocks of telnet commands alone, and the window's
// tasks among the server's text.

#include "platform/net/received_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TimePoint = ReceivedQueue::TimePoint;

const TimePoint T0{};

// A block as the telnet filter leaves it: storage for the whole receive
// reserved, `text` of it used.
ReceivedBlock Block(std::string text, TimePoint arrived, std::vector<std::size_t> ends = {},
                    std::size_t received = 32768) {
  ReceivedBlock block;
  block.Data.reserve(received);
  block.Data += text;
  block.RecordEnds = std::move(ends);
  block.Arrived = arrived;
  return block;
}

// What the queue gives, in order: "text[ends]" for a block, "task:name",
// "lost:why".
std::vector<std::string> Drain(ReceivedQueue& queue, std::vector<std::string>& ran) {
  std::vector<std::string> out;
  while (std::optional<ReceivedQueue::Entry> entry = queue.Pop()) {
    switch (entry->Kind) {
      case ReceivedQueue::Entry::TKind::Block: {
        std::string described = entry->Block.Data;
        for (std::size_t end : entry->Block.RecordEnds) described += "[" + std::to_string(end) + "]";
        out.push_back(described);
        break;
      }
      case ReceivedQueue::Entry::TKind::Task:
        entry->Task();
        out.push_back("task:" + ran.back());
        break;
      case ReceivedQueue::Entry::TKind::Lost: out.push_back("lost:" + entry->Lost); break;
    }
  }
  return out;
}

// However a server cuts its bytes, what the queue counts covers what its
// entries hold (their text's and record ends' storage), and no more than an
// entry's overhead beyond it each.
TEST(ReceivedQueue, WhatItCountsIsWhatItHolds) {
  std::mt19937 random(7);
  ReceivedQueue queue;
  TimePoint at = T0;
  for (int i = 0; i < 2000; ++i) {
    at += std::chrono::microseconds(random() % 100);
    const std::size_t used = random() % 3 == 0 ? 0 : random() % 40000;
    std::vector<std::size_t> ends;
    for (std::size_t k = random() % 4; k > 0; --k) ends.push_back(random() % (used + 1));
    std::sort(ends.begin(), ends.end());
    queue.PushBlock(Block(std::string(used, 'x'), at, ends, std::max<std::size_t>(used, 32768)));
    if (random() % 50 == 0) queue.PushTask(at, [] {});
  }
  const std::size_t counted = queue.Bytes();
  std::size_t held = 0, entries = 0;
  while (std::optional<ReceivedQueue::Entry> entry = queue.Pop()) {
    if (entry->Kind == ReceivedQueue::Entry::TKind::Block)
      held += entry->Block.Data.capacity() + entry->Block.RecordEnds.capacity() * sizeof(std::size_t);
    // Storage reserved for a whole receive and not used is given back.
    EXPECT_LE(entry->Block.Data.capacity(), entry->Block.Data.size() + entry->Block.Data.size() / 8 + 32);
    ++entries;
  }
  EXPECT_GE(counted, held);
  EXPECT_LE(counted, held + entries * ReceivedQueue::EntryOverhead);
  EXPECT_EQ(queue.Bytes(), 0u);
}

// Telnet commands alone (a NOP flood, negotiations, prompt marks without
// text) queue nothing more once something waits: their prompt ends mark the
// end of the block before them, once.
TEST(ReceivedQueue, BlocksOfCommandsAloneRideOnTheBlockBefore) {
  ReceivedQueue queue;
  queue.PushBlock(Block("> ", T0));
  const std::size_t one = queue.Bytes();
  for (int i = 0; i < 100000; ++i) queue.PushBlock(Block("", T0 + std::chrono::microseconds(i), {0}));
  for (int i = 0; i < 100000; ++i) queue.PushBlock(Block("", T0 + 1s));
  EXPECT_LE(queue.Bytes(), one + 64) << "a flood of commands grew the queue";
  queue.PushBlock(Block("next", T0 + 2s, {4}));
  std::vector<std::string> ran;
  EXPECT_EQ(Drain(queue, ran), (std::vector<std::string>{"> [2]", "next[4]"}));
}

// With nothing waiting, a block of commands alone is handed over on its own,
// as every receive is.
TEST(ReceivedQueue, ABlockOfCommandsAloneIsHandedOverWhenNothingWaits) {
  ReceivedQueue queue;
  queue.PushBlock(Block("", T0, {0}));
  queue.PushBlock(Block("", T0 + 1ms));
  std::vector<std::string> ran;
  EXPECT_EQ(Drain(queue, ran), (std::vector<std::string>{"[0]"}));
  queue.PushBlock(Block("", T0 + 2ms));
  EXPECT_EQ(Drain(queue, ran), (std::vector<std::string>{""}));
}

// A task (a typed command's echo) comes after everything that arrived before
// its time and before what arrived after it, whether the reader queued the
// blocks before the task was posted (a quick answer) or after (a reader that
// was late); commands alone that arrived before it still mark the text
// before.
TEST(ReceivedQueue, ATaskComesAfterWhatArrivedBeforeIt) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> blocks;  // text ("<GA>": a GA alone), arrival in ms
    std::size_t queuedFirst;                           // how many the reader queued before the task came
    std::vector<std::string> order;
  } cases[] = {
      {"AllBefore", {{"a", 1}, {"b", 2}}, 0, {"a", "b", "task:look"}},
      {"AllBeforeQueuedFirst", {{"a", 1}, {"b", 2}}, 2, {"a", "b", "task:look"}},
      {"AllAfter", {{"a", 6}, {"b", 7}}, 0, {"task:look", "a", "b"}},
      {"AllAfterQueuedFirst", {{"a", 6}, {"b", 7}}, 2, {"task:look", "a", "b"}},
      {"Between", {{"a", 4}, {"b", 6}}, 0, {"a", "task:look", "b"}},
      {"BetweenQueuedFirst", {{"a", 4}, {"b", 6}}, 2, {"a", "task:look", "b"}},
      {"BetweenOneQueuedFirst", {{"a", 4}, {"b", 6}}, 1, {"a", "task:look", "b"}},
      {"AtTheSameTimeIsBefore", {{"a", 5}}, 0, {"a", "task:look"}},
      {"ACommandsAloneBlockBeforeMarksTheTextBefore", {{"a", 1}, {"<GA>", 4}, {"b", 6}}, 0,
       {"a[1]", "task:look", "b"}},
      {"ACommandsAloneBlockAfterIsItsOwn", {{"a", 1}, {"<GA>", 6}}, 0, {"a", "task:look", "[0]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceivedQueue queue;
    std::vector<std::string> ran;
    auto push = [&](const std::pair<std::string, int>& b) {
      const bool ga = b.first == "<GA>";
      queue.PushBlock(Block(ga ? "" : b.first, T0 + std::chrono::milliseconds(b.second),
                            ga ? std::vector<std::size_t>{0} : std::vector<std::size_t>{}));
    };
    for (std::size_t i = 0; i < c.queuedFirst; ++i) push(c.blocks[i]);
    queue.PushTask(T0 + 5ms, [&ran] { ran.push_back("look"); });
    for (std::size_t i = c.queuedFirst; i < c.blocks.size(); ++i) push(c.blocks[i]);
    EXPECT_EQ(Drain(queue, ran), c.order);
  }
}

// A command sent just before the connection broke is echoed before the
// reason is told.
TEST(ReceivedQueue, ATaskComesBeforeTheLostNoticeThatCameAfterIt) {
  ReceivedQueue queue;
  queue.PushBlock(Block("prompt> ", T0));
  queue.PushLost("Socket Error # 104\r\nConnection reset by peer");
  std::vector<std::string> ran;
  queue.PushTask(T0 + 1ms, [&ran] { ran.push_back("quit"); });
  EXPECT_EQ(Drain(queue, ran),
            (std::vector<std::string>{"prompt> ", "task:quit", "lost:Socket Error # 104\r\nConnection reset by peer"}));
}

TEST(ReceivedQueue, TheLostNoticeComesAfterTheTextAndClearGivesAllBack) {
  ReceivedQueue queue;
  queue.PushBlock(Block("last words", T0));
  queue.PushLost("Socket Error # 104\r\nConnection reset by peer");
  std::vector<std::string> ran;
  EXPECT_EQ(Drain(queue, ran),
            (std::vector<std::string>{"last words", "lost:Socket Error # 104\r\nConnection reset by peer"}));
  for (int i = 0; i < 1000; ++i) queue.PushBlock(Block(std::string(1000, 'x'), T0 + std::chrono::milliseconds(i)));
  EXPECT_GT(queue.Bytes(), 1000u * 1000u);
  queue.Clear();
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(queue.Bytes(), 0u);
}

}  // namespace
