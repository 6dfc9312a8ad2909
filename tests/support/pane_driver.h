#pragma once
// Feeds a server stream (tests/support/server_stream.h) to the received-text
// handling as the main window does, on a fake clock: each block given with
// the time it arrived, the held-text timer run when Deadline() has passed,
// typed commands with their echo, the connection's end.
//
// What arrives waits in the window's queue (a real ReceivedQueue): blocks
// and typed commands, each command to be taken once everything that
// arrived by the time it was sent has been given. The window is not always
// free: now and then it is busy from an arrival on (at times until the
// user has typed the next command); everything that arrives meanwhile
// waits, commands among it, and when it is free again it takes the queue
// in its order, each block with its true arrival time and each command
// with the time it was sent, and only then settles what the time passed
// decided, late. A busy spell ends before the connection's end. The send
// of a command takes a while: now and then what arrives during it is
// queued before the window asks for the command's turn. When the timer is
// due as something arrives, either may come first.
//
// The line limit is checked as the pane is trimmed: after each call into
// the handling the pane holds no more lines than the limit, or it was
// trimmed by the rule (plain_reading::KeptUnderTheLimit) from what it held.
//
// The run is bounded: a Settle that leaves Deadline() at or before the
// time it was given (a timer that would fire again at once, for ever) or a
// run past its step bound ends it with a fault, never a hang.

#include "platform/net/received_queue.h"
#include "shell/core/receive_splitter.h"
#include "tests/support/plain_reading.h"
#include "tests/support/server_stream.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace pane_driver {

// The pane's text, line by line, and the lines it held before each trim.
class TextOnlyPane : public TextPane {
public:
  struct Trim {
    int held = 0;  // lines before it
    int first = 0, last = 0;
  };
  int LineCount() const override { return static_cast<int>(lines.size()); }
  std::string LastLine(std::size_t maxLength) const override {
    const std::string& l = lines.back();
    return l.substr(l.size() - std::min(maxLength, l.size()));
  }
  std::size_t LastLineLength() const override { return lines.empty() ? 0 : lines.back().size(); }
  std::size_t TextLength() const override {
    std::size_t length = lines.empty() ? 0 : lines.size() - 1;
    for (const std::string& l : lines) length += l.size();
    return length;
  }
  int LineAt(std::size_t offset) const override {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (offset <= lines[i].size()) return static_cast<int>(i);
      offset -= lines[i].size() + 1;
    }
    return LineCount() - 1;
  }
  void AddLine() override { lines.emplace_back(); }
  void AppendColouredText(const TTextAttributes&, std::string_view text) override { lines.back() += text; }
  void DeleteLines(int first, int last) override {
    trims.push_back({LineCount(), first, last});
    lines.erase(lines.begin() + first, lines.begin() + last + 1);
  }
  void ShowNewestLine() override {}
  std::vector<std::string> lines{""};
  std::vector<Trim> trims;
};

struct Outcome {
  std::vector<std::string> pane;
  std::optional<plain_reading::Report> newest;
  bool held = false;       // text still held once everything was settled
  std::string fault;       // the run went wrong: a spinning timer, no end, a wrong trim
  int lateBlocks = 0;      // blocks given after they arrived, by a busy window
  int lateSettles = 0;     // Settle called after its deadline had passed
  int lateCommands = 0;    // commands taken after they were sent, with text queued after them
  int commandsPastADeadline = 0;  // commands sent once a deadline had passed that no Settle took
  int trimsKeepingMore = 0;  // line-limit trims that kept more than the line being received
  std::size_t linesTrimmed = 0;  // lines the line limit took, the oldest first
};

inline plain_reading::Report AsPlain(const TStatusReport& r) {
  plain_reading::Report p;
  p.time = r.Time;
  p.x = r.X;
  p.y = r.Y;
  p.z = r.Z;
  p.terrain = r.Level;
  p.wind = r.Wind;
  p.cloud = r.Cloud;
  p.fog = r.Fog;
  p.monsters = r.Mobs;
  return p;
}

class Driver {
public:
  using TimePoint = ReceiveSplitter::TimePoint;

  Driver(const server_stream::Stream& stream, server_stream::Choices& c)
      : FStream(stream), FChoices(c), FSplitter(FPane),
        FStepBound(16 * static_cast<long>(stream.arrivals.size()) + 64) {}

  Outcome Run() {
    using server_stream::Arrival;
    const std::vector<Arrival>& arrivals = FStream.arrivals;
    std::size_t next = 0;
    while (FOut.fault.empty()) {
      if (++FSteps > FStepBound) {
        FOut.fault = "the run passed its bound of " + std::to_string(FStepBound) + " steps\n";
        break;
      }
      const std::optional<TimePoint> deadline = FSplitter.Deadline();
      if (next == arrivals.size()) {
        if (!deadline) break;
        Fire(*deadline, std::nullopt);
        continue;
      }
      const Arrival& a = arrivals[next];
      const TimePoint at = Time(a.at);
      // The timer first when it is due before the arrival; at the same
      // time, either way.
      if (deadline && (*deadline < at || (*deadline == at && FChoices.Next(2)))) {
        Fire(*deadline, at);
        continue;
      }
      if (a.kind == Arrival::Reset) {
        FNow = std::max(FNow, at);
        ++next;
        FSplitter.ResetStream(FStream.hiding, FStream.maxLines);
        CheckTrim();
        continue;
      }
      // The window takes what has arrived by now, or it is busy from now
      // on, until the connection's end at the latest, and takes it late.
      const bool busy = FChoices.Next(4) == 0;
      TimePoint until = at;
      if (busy) {
        until = at + Busy();
        // Now and then until the user has typed the next command.
        bool pastACommand = FChoices.Next(3) == 0;
        for (std::size_t k = next; k < arrivals.size(); ++k) {
          if (pastACommand && arrivals[k].kind == Arrival::Command) {
            until = Time(arrivals[k].at) + std::chrono::milliseconds(FChoices.Next(60));
            pastACommand = false;
          }
          if (arrivals[k].kind == Arrival::Reset) {
            until = std::min(until, Time(arrivals[k].at));
            break;
          }
        }
      }
      while (next < arrivals.size() && arrivals[next].kind != Arrival::Reset && Time(arrivals[next].at) <= until) {
        const Arrival& arrival = arrivals[next++];
        if (arrival.kind == Arrival::Command && FChoices.Next(3) == 0) {
          // The send takes a while: what arrives meanwhile is queued before
          // the window asks for the command's turn, which must still come
          // before it.
          const TimePoint asked = Time(arrival.at) + std::chrono::milliseconds(1 + FChoices.Next(10));
          while (next < arrivals.size() && arrivals[next].kind == Arrival::Block && Time(arrivals[next].at) <= asked)
            Queue(arrivals[next++]);
          until = std::max(until, asked);
        }
        Queue(arrival);
      }
      FNow = std::max(FNow, until);
      TakeQueue();
      if (const std::optional<TimePoint> due = FSplitter.Deadline(); busy && due && *due <= FNow) {
        if (*due < FNow) ++FOut.lateSettles;
        Settle();
      }
    }
    // The window leaves the pane as the line limit keeps it: telnet commands
    // alone (an empty block) trim it as any block does.
    for (int i = 0; i < 64 && FOut.fault.empty() && FStream.maxLines > 0 && FPane.LineCount() > FStream.maxLines;
         ++i) {
      FSplitter.Receive("", FNow, FStream.hiding, FStream.maxLines);
      CheckTrim();
    }
    FOut.pane = FPane.lines;
    if (const TReceivedStatusLine* line = FSplitter.GetStatusLine()) FOut.newest = AsPlain(line->Report);
    FOut.held = FSplitter.HoldsText();
    return std::move(FOut);
  }

private:
  static TimePoint Time(server_stream::Ms at) { return TimePoint{} + at; }
  static long Milliseconds(TimePoint t) { return static_cast<long>((t - TimePoint{}) / std::chrono::milliseconds(1)); }

  server_stream::Ms Busy() {
    switch (FChoices.Next(6)) {
      case 0: return server_stream::Ms(FChoices.Next(60));
      case 1: return server_stream::Ms(200);
      case 2: return server_stream::Ms(3000);
      default: return server_stream::Ms(FChoices.Next(6000));
    }
  }

  // The timer fires at its deadline, or a little later when nothing
  // arrives before then.
  void Fire(TimePoint deadline, std::optional<TimePoint> nextArrival) {
    TimePoint now = std::max(FNow, deadline);
    if (FChoices.Next(4) == 0) {
      now += std::chrono::milliseconds(1 + FChoices.Next(3));
      if (nextArrival) now = std::min(now, *nextArrival);
    }
    if (now > deadline) ++FOut.lateSettles;
    FNow = now;
    Settle();
  }

  void Settle() {
    FSplitter.Settle(FNow, FStream.hiding, FStream.maxLines);
    CheckTrim();
    if (const std::optional<TimePoint> due = FSplitter.Deadline(); due && *due <= FNow)
      FOut.fault = "Settle at " + std::to_string(Milliseconds(FNow)) + " ms left Deadline() at " +
                   std::to_string(Milliseconds(*due)) + " ms: the window's timer would fire again at once, for ever\n";
  }

  // What arrives goes to the window's queue: a command as the window's task
  // after what arrived by the time it was sent.
  void Queue(const server_stream::Arrival& a) {
    if (a.kind == server_stream::Arrival::Block) {
      FQueue.PushBlock({a.text, a.promptEnds, Time(a.at)});
      return;
    }
    const TimePoint sent = Time(a.at);
    FQueue.PushTask(sent, [this, sent, typed = a.text] {
      if (sent < FNow && !FQueue.Empty()) ++FOut.lateCommands;
      if (const std::optional<TimePoint> due = FSplitter.Deadline(); due && *due <= sent) ++FOut.commandsPastADeadline;
      FSplitter.CommandSent(sent, FStream.hiding, FStream.maxLines);
      CheckTrim();
      EchoCommand(FPane, typed);
    });
  }

  void TakeQueue() {
    while (std::optional<ReceivedQueue::Entry> entry = FQueue.Pop()) {
      if (entry->Kind == ReceivedQueue::Entry::TKind::Task) {
        entry->Task();
        continue;
      }
      const ReceivedBlock& block = entry->Block;
      if (block.Arrived < FNow) ++FOut.lateBlocks;
      FSplitter.Receive(block.Data, block.Arrived, FStream.hiding, FStream.maxLines, block.RecordEnds);
      CheckTrim();
    }
  }

  // After a call into the handling: the pane within its line limit, or
  // trimmed once from what it held as the rule says.
  void CheckTrim() {
    const int limit = FStream.maxLines;
    std::vector<TextOnlyPane::Trim> trims;
    trims.swap(FPane.trims);
    if (limit <= 0 || !FOut.fault.empty()) return;
    const int count = FPane.LineCount();
    std::string problem;
    if (trims.empty()) {
      if (count > limit) problem = "the pane holds " + std::to_string(count) + " lines, untrimmed";
    } else if (trims.size() > 1) {
      problem = "the pane was trimmed " + std::to_string(trims.size()) + " times at once";
    } else {
      const TextOnlyPane::Trim& t = trims.front();
      const int kept = t.held - (t.last - t.first + 1);
      FOut.linesTrimmed += static_cast<std::size_t>(t.last - t.first + 1);
      if (t.held <= limit || t.first != 0 || kept != plain_reading::KeptUnderTheLimit(t.held) || count != kept)
        problem = "the pane, holding " + std::to_string(t.held) + " lines, was trimmed to " + std::to_string(count) +
                  " (lines " + std::to_string(t.first) + " to " + std::to_string(t.last) + " went); the rule keeps " +
                  std::to_string(plain_reading::KeptUnderTheLimit(t.held));
      else if (kept > 1)
        ++FOut.trimsKeepingMore;
    }
    if (!problem.empty())
      FOut.fault = problem + " at " + std::to_string(Milliseconds(FNow)) + " ms, line limit " + std::to_string(limit) + "\n";
  }

  const server_stream::Stream& FStream;
  server_stream::Choices& FChoices;
  TextOnlyPane FPane;
  ReceiveSplitter FSplitter;
  ReceivedQueue FQueue;
  TimePoint FNow{};
  long FSteps = 0;
  const long FStepBound;
  Outcome FOut;
};

inline Outcome Feed(const server_stream::Stream& stream, server_stream::Choices& c) {
  Driver driver(stream, c);
  return driver.Run();
}

// What differs between the pane and newest status line the handling gave
// and the plain reading's; empty when they agree. With a line limit the
// pane keeps the plain reading's lines but those its trims took, which the
// driver checked against the rule as they were made.
inline std::string Difference(const Outcome& fed, const plain_reading::Reading& plain) {
  if (!fed.fault.empty()) return fed.fault;
  const std::vector<std::string>& want = plain.pane;
  const std::vector<std::string>& got = fed.pane;
  const std::size_t skip = fed.linesTrimmed;
  std::string problem;
  if (skip > want.size() || got.size() != want.size() - skip)
    problem = "the pane holds " + std::to_string(got.size()) + " lines and its trims took " + std::to_string(skip) +
              ", the plain reading " + std::to_string(want.size());
  for (std::size_t i = 0; problem.empty() && i < got.size(); ++i)
    if (got[i] != want[skip + i]) problem = "pane line " + std::to_string(skip + i) + " differs";
  if (!problem.empty()) {
    std::string out = problem + "\n  handling's pane:\n";
    for (const std::string& l : got) out += "    \"" + server_stream::Escaped(l) + "\"\n";
    out += "  plain reading's pane:\n";
    for (const std::string& l : want) out += "    \"" + server_stream::Escaped(l) + "\"\n";
    return out;
  }
  const std::string newest = plain_reading::Describe(fed.newest), plainNewest = plain_reading::Describe(plain.newest);
  if (newest != plainNewest)
    return "the newest status line differs\n  handling's:     " + newest + "\n  plain reading's: " + plainNewest + "\n";
  if (fed.held) return "text is still held once everything was settled\n";
  return {};
}

}  // namespace pane_driver
