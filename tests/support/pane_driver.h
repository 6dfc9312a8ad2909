#pragma once
// Feeds a server stream (tests/support/server_stream.h) to the received-text
// handling as the main window does, on a fake clock: each block given with
// the time it arrived, the held-text timer run when Deadline() has passed,
// typed commands with their echo, the connection's end.
//
// The window is not always free: now and then it is busy from a block's
// arrival on, the blocks that arrive meanwhile wait in its queue, and when
// it is free again it gives them all, each with its true arrival time, and
// only then settles what the time passed decided, late. A busy spell ends
// before the next typed command or connection's end (the window takes
// those when it is free). When the timer is due as a block arrives, either
// may come first.
//
// The run is bounded: a Settle that leaves Deadline() at or before the
// time it was given (a timer that would fire again at once, for ever) or a
// run past its step bound ends it with a fault, never a hang.

#include "shell/core/receive_splitter.h"
#include "tests/support/plain_reading.h"
#include "tests/support/server_stream.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace pane_driver {

// The pane's text, line by line.
class TextOnlyPane : public TextPane {
public:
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
  void DeleteLines(int first, int last) override { lines.erase(lines.begin() + first, lines.begin() + last + 1); }
  void ShowNewestLine() override {}
  std::vector<std::string> lines{""};
};

struct Outcome {
  std::vector<std::string> pane;
  std::optional<plain_reading::Report> newest;
  bool held = false;       // text still held once everything was settled
  std::string fault;       // the run went wrong: a spinning timer, no end
  int lateBlocks = 0;      // blocks given after they arrived, by a busy window
  int lateSettles = 0;     // Settle called after its deadline had passed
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
      // The timer first when it is due before the arrival; at the same time,
      // before a command or the connection's end, either way before a block.
      if (deadline && (*deadline < at || (*deadline == at && (a.kind != Arrival::Block || FChoices.Next(2))))) {
        Fire(*deadline, at);
        continue;
      }
      if (a.kind == Arrival::Block && FChoices.Next(4) == 0) {
        // Busy from this block on, until the next command or connection's
        // end at the latest.
        TimePoint until = at + Busy();
        for (std::size_t k = next; k < arrivals.size(); ++k)
          if (arrivals[k].kind != Arrival::Block) {
            until = std::min(until, Time(arrivals[k].at));
            break;
          }
        while (next < arrivals.size() && arrivals[next].kind == Arrival::Block && Time(arrivals[next].at) <= until) {
          if (Time(arrivals[next].at) < until) ++FOut.lateBlocks;
          Give(arrivals[next++]);
        }
        FNow = std::max(FNow, until);
        if (const std::optional<TimePoint> due = FSplitter.Deadline(); due && *due <= FNow) {
          if (*due < FNow) ++FOut.lateSettles;
          Settle();
        }
        continue;
      }
      FNow = std::max(FNow, at);
      Give(arrivals[next++]);
    }
    // The window leaves the pane as the line limit keeps it: telnet commands
    // alone (an empty block) trim it as any block does.
    for (int i = 0; i < 64 && FStream.maxLines > 0 && FPane.LineCount() > FStream.maxLines; ++i)
      FSplitter.Receive("", FNow, FStream.hiding, FStream.maxLines);
    FOut.pane = FPane.lines;
    if (const TReceivedStatusLine* line = FSplitter.GetStatusLine()) FOut.newest = AsPlain(line->Report);
    FOut.held = FSplitter.HoldsText();
    return std::move(FOut);
  }

private:
  static TimePoint Time(server_stream::Ms at) { return TimePoint{} + at; }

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
    if (const std::optional<TimePoint> due = FSplitter.Deadline(); due && *due <= FNow)
      FOut.fault = "Settle at " + std::to_string((FNow - TimePoint{}) / std::chrono::milliseconds(1)) +
                   " ms left Deadline() at " + std::to_string((*due - TimePoint{}) / std::chrono::milliseconds(1)) +
                   " ms: the window's timer would fire again at once, for ever\n";
  }

  void Give(const server_stream::Arrival& a) {
    using server_stream::Arrival;
    switch (a.kind) {
      case Arrival::Block:
        FSplitter.Receive(a.text, Time(a.at), FStream.hiding, FStream.maxLines, a.promptEnds);
        break;
      case Arrival::Command:
        FSplitter.CommandSent(FNow, FStream.hiding, FStream.maxLines);
        EchoCommand(FPane, a.text);
        break;
      case Arrival::Reset: FSplitter.ResetStream(FStream.hiding, FStream.maxLines); break;
    }
  }

  const server_stream::Stream& FStream;
  server_stream::Choices& FChoices;
  TextOnlyPane FPane;
  ReceiveSplitter FSplitter;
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
// pane keeps the newest lines of the plain reading's, at most the limit.
inline std::string Difference(const Outcome& fed, const plain_reading::Reading& plain, int maxLines) {
  if (!fed.fault.empty()) return fed.fault;
  const std::vector<std::string>& want = plain.pane;
  const std::vector<std::string>& got = fed.pane;
  std::size_t skip = 0;
  std::string problem;
  if (maxLines > 0 && want.size() > static_cast<std::size_t>(maxLines)) {
    if (got.empty() || got.size() > static_cast<std::size_t>(maxLines))
      problem = "the pane holds " + std::to_string(got.size()) + " lines past its limit of " + std::to_string(maxLines);
    else
      skip = want.size() - got.size();
  } else if (got.size() != want.size()) {
    problem =
        "the pane holds " + std::to_string(got.size()) + " lines, the plain reading " + std::to_string(want.size());
  }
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
