#pragma once
// Feeds a server stream (tests/support/server_stream.h) to the received-text
// handling as the main window does: each write's blocks at their times on a
// fake clock, the held-text timer run at the deadlines it asks for, telnet
// commands alone as empty blocks, typed commands with their echo.

#include "shell/core/receive_splitter.h"
#include "tests/support/server_stream.h"

#include <algorithm>
#include <optional>
#include <sstream>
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
  int LineAt(std::size_t) const override { return 0; }
  void AddLine() override { lines.emplace_back(); }
  void AppendColouredText(const TTextAttributes&, std::string_view text) override { lines.back() += text; }
  void DeleteLines(int first, int last) override { lines.erase(lines.begin() + first, lines.begin() + last + 1); }
  void ShowNewestLine() override {}
  std::vector<std::string> lines{""};
};

struct Outcome {
  std::vector<std::string> pane;
  std::optional<TStatusReport> newest;
  bool held = false;
};

inline std::string Describe(const std::optional<TStatusReport>& r) {
  if (!r) return "none";
  std::ostringstream out;
  out << r->Time << " at " << r->X << "," << r->Y << "," << r->Z << " level " << r->Level << " wind " << r->Wind
      << " cloud " << r->Cloud << " fog " << r->Fog;
  for (const std::string& m : r->Mobs) out << " [" << m << "]";
  return out.str();
}

class Driver {
public:
  Driver() : FSplitter(FPane) {}

  // Time passes up to t; the window's timer fires at each deadline on the way.
  void Until(ReceiveSplitter::TimePoint t) {
    while (const auto deadline = FSplitter.Deadline()) {
      if (*deadline > t) break;
      FNow = std::max(FNow, *deadline);
      FSplitter.Settle(FNow, true, 0);
    }
    FNow = std::max(FNow, t);
  }
  void Block(std::string_view text, std::chrono::milliseconds after) {
    Until(FNow + after);
    FSplitter.Receive(text, FNow, true, 0);
  }

  Outcome Run(const std::vector<server_stream::Event>& events, server_stream::Choices& c) {
    using std::chrono::milliseconds;
    for (const server_stream::Event& e : events) {
      switch (e.kind) {
        case server_stream::Event::Write: {
          std::vector<std::size_t> cuts = e.cuts;
          if (e.stall.count()) cuts.push_back(e.stallAt);
          cuts.push_back(0);
          cuts.push_back(e.text.size());
          std::sort(cuts.begin(), cuts.end());
          cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
          for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const milliseconds gap =
                e.stall.count() && cuts[i] == e.stallAt ? e.stall : milliseconds(c.Next(21));
            // Telnet commands alone may come in the gap: no text.
            if (c.Next(4) == 0) Block("", gap / 2);
            Block(std::string_view(e.text).substr(cuts[i], cuts[i + 1] - cuts[i]), gap - gap / 2);
          }
          break;
        }
        case server_stream::Event::Pause:
          Block("", e.pause / 2);
          Until(FNow + (e.pause - e.pause / 2));
          break;
        case server_stream::Event::Command:
          FSplitter.CommandSent(true, 0);
          EchoCommand(FPane, e.text);
          break;
        case server_stream::Event::Reset: FSplitter.ResetStream(true, 0); break;
      }
    }
    Until(FNow + std::chrono::hours(1));
    Outcome out;
    out.pane = FPane.lines;
    if (const TReceivedStatusLine* line = FSplitter.GetStatusLine()) out.newest = line->Report;
    out.held = FSplitter.HoldsText();
    return out;
  }

private:
  TextOnlyPane FPane;
  ReceiveSplitter FSplitter;
  ReceiveSplitter::TimePoint FNow{};
};

inline Outcome Feed(const std::vector<server_stream::Event>& events, server_stream::Choices& c) {
  Driver driver;
  return driver.Run(events, c);
}

}  // namespace pane_driver
