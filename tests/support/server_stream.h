#pragma once
// Streams a game server might send, for the differential test of the text
// pane and its fuzz target: the server's writes (plain lines; lines with
// bars, tables, near-status lines; whole, prompt-style, broken and stalled
// status lines with monsters; colours), pauses between them, typed
// commands, connections that end; each write cut into blocks that arrive
// back to back, on a fake clock.
//
// Beside it, a plain reading of the same stream as the server wrote it:
// whole writes, each read at once with the batch grammar (ParseStatusFields)
// as the pane is meant to read it:
//   - a write's text is read as one piece, however its blocks were cut;
//   - a status line ends at an empty field or its line end, or where the
//     write ends: text of a later write is new text, never a monster; a
//     token closed by a "|" at the write's end is a monster;
//   - a status line stalled inside its fields is one write with its rest;
//   - a status line broken by a line end is joined with the next line of
//     the same write when the first does not end with "|", is longer than
//     25 characters and still open, and the next ends with "|" and holds no
//     marker;
//   - a command and the connection's end end the write; the echo follows
//     everything received before it.
// The pane's lines (text only) and the newest status line must come out the
// same from both.

#include "shell/core/receive_splitter.h"
#include "shell/core/status_line.h"
#include "tests/support/reference_grammar.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace server_stream {

using namespace reference_grammar;

using std::chrono::milliseconds;

struct Event {
  enum Kind { Write, Pause, Command, Reset } kind = Write;
  std::string text;         // Write: the text; Command: what is typed
  milliseconds pause{0};    // Pause: how long the server is silent
  // Write: where its blocks are cut, and a stall (offset, length) inside a
  // status line's fields.
  std::vector<std::size_t> cuts;
  std::size_t stallAt = 0;
  milliseconds stall{0};
};

// Byte-driven choices, so that a fuzz target can steer the same generator.
class Choices {
public:
  explicit Choices(std::uint32_t seed) : FRandom(seed) {}
  Choices(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
  std::uint32_t Next(std::uint32_t bound) {
    if (bound <= 1) return 0;
    if (FData) {
      if (FAt >= FSize) return 0;
      std::uint32_t value = FData[FAt++];
      if (bound > 256 && FAt < FSize) value = value << 8 | FData[FAt++];
      return value % bound;
    }
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(FRandom);
  }
  bool Done() const { return FData && FAt >= FSize; }

private:
  std::mt19937 FRandom;
  const std::uint8_t* FData = nullptr;
  std::size_t FSize = 0, FAt = 0;
};

inline std::string Pick(Choices& c, std::initializer_list<const char*> items) {
  return *(items.begin() + c.Next(static_cast<std::uint32_t>(items.size())));
}

inline std::string Colour(Choices& c, std::string text) {
  if (c.Next(4) != 0) return text;
  return Pick(c, {"\x1b[31m", "\x1b[32m", "\x1b[1;33m", "\x1b[7m"}) + text + "\x1b[0m";
}

inline std::string Monsters(Choices& c) {
  std::string monsters;
  // Each choice in its own statement: the order of a sum's operands is the
  // compiler's, and a fuzzer's input must give the same stream everywhere.
  for (std::uint32_t i = c.Next(4); i > 0; --i) {
    const std::string cell = Pick(c, {"0,0", "", "0,0", "1,2"});
    const std::string name = Pick(c, {"Orc", "rat", "Town_guard", "Orc's_mate", " villager "});
    monsters += cell + Colour(c, name) + "|";
  }
  return monsters;
}

inline std::string Fields(Choices& c) {
  const int hour = static_cast<int>(c.Next(24));
  const int minute = static_cast<int>(c.Next(60));
  char time[8];
  std::snprintf(time, sizeof time, "%02d:%02d", hour, minute);
  std::string fields = "|4|" + std::string(time) + "|";
  fields += std::to_string(100 + c.Next(100)) + ",";
  fields += std::to_string(100 + c.Next(100)) + ",0|";
  for (std::uint32_t bound : {23u, 40u, 60u, 4u}) fields += std::to_string(c.Next(bound)) + "|";
  return fields;
}

inline std::string Prompt(Choices& c) {
  const std::string prompt = Pick(c, {"Hp 30 ", "Hp 30 Mv 80 ", "> ", "HP:12/40 "});
  return Colour(c, prompt);
}

// One write of the server.
inline Event MakeWrite(Choices& c) {
  Event e;
  switch (c.Next(12)) {
    case 0: {
      const std::string line = Pick(c, {"You see a tree.", "A rat arrives.", "Nothing happens."});
      e.text = Colour(c, line) + "\r\n";
      break;
    }
    case 1:
      e.text = Pick(c, {"| Str 18 | Dex 14 | Con 16 |", "Str 18 | Dex 14 | Con 16", "Name | Level | Class |",
                        "Exits: north|south|", "Tell from Bob: meet me at the inn | ok?", "You say, \"a|b\"",
                        "+---+---+", "|4|", "x|4|y"});
      e.text += "\r\n";
      break;
    case 2:  // near-status lines: malformed, too short
      e.text = Pick(c, {"Hp 30 |4|xx:00|120,85,0|9|25|60|2|", "xx|4|12:00|1,2,0|9|0|0|0|", "Hp 30 |4|12:00|1,2|9|",
                        "Hp 30 |4|12:00|1,2,0|9|0|0"});
      e.text += Pick(c, {"\r\n", ""});
      break;
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: {
      const std::uint32_t kind = c.Next(7);
      e.text = Prompt(c);
      e.text += Fields(c);
      if (kind == 0) {
        e.text += Monsters(c);
        e.text += "\r\n";
      } else if (kind <= 2) {
        e.text += Monsters(c);  // prompt-style: no line end
      } else if (kind == 3) {
        e.text += "0,0Orc|0,0To\r\nwn_guard|\r\n";  // broken by a line end
      } else if (kind == 4) {
        e.text += Monsters(c);  // the prompt sent again
        e.text += Prompt(c);
        e.text += Fields(c);
      } else if (kind == 5) {
        e.text += "|after the end\r\n";
      } else {
        e.text += "0,0Orc\r\n";
        e.text += Pick(c, {"You see.\r\n", "> ", "|0,0Guard|\r\n"});
      }
      break;
    }
    case 10: e.text = Pick(c, {"Exits: north|south|", "Choose a|b> ", "| Name | Level |", "Password: "}); break;
    default: e.text = "\r\n"; break;
  }
  for (std::uint32_t i = c.Next(4); i > 0; --i) e.cuts.push_back(c.Next(static_cast<std::uint32_t>(e.text.size() + 1)));
  // A stall inside the first status line's fields (a retransmission), when
  // its fields are right.
  if (const std::size_t marker = e.text.find("|4|"); marker != std::string::npos && c.Next(3) == 0) {
    TStatusReport report;
    std::string error;
    std::size_t fieldsEnd = 0;
    if (ParseFixedStatusFields(std::string_view(e.text).substr(marker + 3), report, error, false, fieldsEnd) ==
        TStatusParse::Parsed) {
      e.stallAt = marker + 4 + c.Next(static_cast<std::uint32_t>(fieldsEnd - 1));
      e.stall = milliseconds(60 + c.Next(1500));
    }
  }
  return e;
}

inline std::vector<Event> MakeStream(Choices& c, int writes) {
  std::vector<Event> events;
  for (int i = 0; i < writes && !c.Done(); ++i) {
    events.push_back(MakeWrite(c));
    switch (c.Next(8)) {
      case 0: break;  // the next write follows at once: one write
      case 1: events.push_back({Event::Command, Pick(c, {"look", "score", "say a|b"})}); break;
      case 2: events.push_back({Event::Reset}); break;
      default: {
        Event pause{Event::Pause};
        const std::uint32_t kind = c.Next(4);
        pause.pause = milliseconds(kind == 0 ? 60 : kind == 1 ? 5000 : 60 + c.Next(800));
        events.push_back(pause);
      }
    }
  }
  return events;
}

// The plain reading.
struct Reading {
  std::vector<std::string> pane{""};
  std::optional<TStatusReport> newest;
};

class Reference {
public:
  explicit Reference(Reading& out) : FOut(out) {}

  // One write, read whole.
  void Write(std::string_view text) {
    FUnit += text;
  }
  // The write is over (a pause, a command, the connection's end). A status
  // line whose fields have begun waits for its rest unless nothing more can
  // come (final): the text from its marker goes on with the next write.
  void EndWrite(bool final) {
    std::string unit = std::move(FUnit);
    FUnit.clear();
    // Where the last line's begun status line starts in the line.
    std::size_t carryAt = std::string::npos;
    if (!final) {
      const std::size_t lastLine = unit.rfind('\r');
      std::size_t start = lastLine == std::string::npos ? 0 : lastLine + 1;
      if (start < unit.size() && lastLine != std::string::npos && unit[start] == '\n') ++start;
      if (lastLine == std::string::npos && FSkipLf && !unit.empty() && unit.front() == '\n') start = 1;
      // The last line starts afresh once a line end came in this write.
      const std::string before = lastLine == std::string::npos ? FLine : std::string();
      if (start < unit.size() || lastLine == std::string::npos)
        carryAt = BegunAt(before + unit.substr(start), before.size());
    }
    // CR LF split across writes is one line end.
    std::size_t at = 0;
    if (FSkipLf && !unit.empty() && unit.front() == '\n') at = 1;
    if (!unit.empty()) FSkipLf = false;
    std::vector<std::pair<std::string, bool>> lines;  // text, ended by CR
    while (at <= unit.size()) {
      const std::size_t cr = unit.find('\r', at);
      if (cr == std::string::npos) {
        if (at < unit.size() || lines.empty()) lines.push_back({unit.substr(at), false});
        break;
      }
      lines.push_back({unit.substr(at, cr - at), true});
      at = cr + 1;
      if (at < unit.size() && unit[at] == '\n')
        ++at;
      else if (at == unit.size())
        FSkipLf = true;
      if (at == unit.size()) break;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto [text, ended] = lines[i];
      const std::string whole = FLine + text;
      // Broken by a line end: joined with the next line of the write.
      if (ended && i + 1 < lines.size() && lines[i + 1].second && Open(whole, FLine.size()) && reference_grammar::MayContinueOnTheNextLine(whole) &&
          reference_grammar::ContinuesTheLineBefore(lines[i + 1].first) && lines[i + 1].first.find("|4|") == std::string::npos) {
        ReadLine(text + lines[i + 1].first, true, text.size());
        ++i;
        continue;
      }
      ReadLine(text, ended, std::string::npos, ended ? std::string::npos : carryAt);
    }
  }
  void Command(const std::string& typed) {
    EndWrite(false);
    FOut.pane.back() += typed;
    FOut.pane.emplace_back();
  }
  void Reset() {
    EndWrite(true);
    // The next connection starts on a new line.
    if (!FOut.pane.back().empty()) FOut.pane.emplace_back();
    FLine.clear();
    FFoundInLine = false;
    FSkipLf = false;
  }

private:
  // Where a status line begun but not whole stands at the line's end.
  static std::size_t BegunAt(std::string_view line, std::size_t from) {
    for (;;) {
      const std::size_t marker = line.find("|4|", from);
      if (marker == std::string_view::npos) return marker;
      TStatusReport report;
      std::string error;
      std::size_t fieldsEnd = 0;
      const TStatusParse result = ParseFixedStatusFields(line.substr(marker + 3), report, error, false, fieldsEnd);
      if (result == TStatusParse::Incomplete) return marker;
      if (result == TStatusParse::Malformed) {
        from = marker + 1;
        continue;
      }
      TStatusExtent extent;
      ParseStatusFields(line.substr(marker + 3), report, error, false, &extent);
      from = marker + 3 + std::max<std::size_t>(extent.End, 1);
    }
  }

  // Whether the line's last status line may still grow at its end.
  static bool Open(std::string_view line, std::size_t from) {
    for (;;) {
      const std::size_t marker = line.find("|4|", from);
      if (marker == std::string_view::npos) return false;
      TStatusReport report;
      std::string error;
      TStatusExtent extent;
      const TStatusParse result = ParseStatusFields(line.substr(marker + 3), report, error, false, &extent);
      if (result == TStatusParse::Incomplete) return true;
      if (result == TStatusParse::Malformed) {
        from = marker + 1;
        continue;
      }
      if (extent.MayGrow) return true;
      from = marker + 3 + extent.End;
    }
  }

  // A line's text of this write; FLine holds its earlier writes' text.
  // joinAt: where a line end joined two lines (npos: none); carryAt: where
  // in the line a status line begun waits for the next write.
  void ReadLine(const std::string& text, bool ended, std::size_t joinAt = std::string::npos,
                std::size_t carryAt = std::string::npos) {
    const std::size_t prefix = FLine.size();
    const std::string whole = FLine + text;
    const std::size_t limit = carryAt == std::string::npos ? whole.size() : carryAt;
    if (joinAt != std::string::npos) joinAt += prefix;
    std::vector<std::pair<std::size_t, std::size_t>> hidden;
    const std::string& line = whole;
    for (std::size_t from = prefix;;) {
      const std::size_t marker = line.find("|4|", from);
      if (marker == std::string::npos || marker >= limit) break;
      TStatusReport report;
      std::string error;
      TStatusExtent extent;
      const TStatusParse result = ParseStatusFields(std::string_view(line).substr(marker + 3), report, error, ended, &extent);
      // The newest line with a marker that is no status line leaves none.
      if (result != TStatusParse::Incomplete && (result == TStatusParse::Malformed || line.size() <= 25) &&
          !FFoundInLine)
        FOut.newest.reset();
      if (result != TStatusParse::Parsed || line.size() <= 25) {
        from = marker + 1;
        continue;
      }
      if (report.Mobs.size() > MaxStatusMonsters) report.Mobs.resize(MaxStatusMonsters);
      FOut.newest = report;
      FFoundInLine = true;
      hidden.push_back({marker, marker + 3 + extent.End});
      from = hidden.back().second;
    }
    const bool hiddenEnd = ended && !hidden.empty() && hidden.back().second == line.size();
    auto covered = [&](std::size_t at) {
      for (auto [b, e] : hidden)
        if (b < at && e > at) return true;
      return false;
    };
    std::string shown;
    for (std::size_t at = prefix; at < limit; ++at) {
      if (at == joinAt && !covered(at)) {
        FOut.pane.back() += WithoutControls(shown);
        shown.clear();
        FOut.pane.emplace_back();
      }
      bool inSpan = false;
      for (auto [b, e] : hidden) inSpan = inSpan || (at >= b && at < e);
      if (!inSpan) shown += line[at];
    }
    FOut.pane.back() += WithoutControls(shown);
    if (ended) FFoundInLine = false;
    if (ended && !hiddenEnd) {
      FOut.pane.emplace_back();
      FLine.clear();
    } else if (ended) {
      FLine.clear();
    } else {
      // The line goes on in a later write; its status lines ended here,
      // and a begun one waits for its rest.
      FLine = line.substr(0, limit);
      FUnit = line.substr(limit);
    }
  }

  Reading& FOut;
  std::string FUnit;
  std::string FLine;
  bool FSkipLf = false;
  bool FFoundInLine = false;
};

inline Reading ReadPlainly(const std::vector<Event>& events) {
  Reading out;
  Reference reference(out);
  for (const Event& e : events) {
    switch (e.kind) {
      case Event::Write: reference.Write(e.text); break;
      case Event::Pause: reference.EndWrite(e.pause >= ReceiveSplitter::StallBound); break;
      case Event::Command: reference.Command(e.text); break;
      case Event::Reset: reference.Reset(); break;
    }
  }
  reference.EndWrite(true);
  return out;
}

}  // namespace server_stream
