#pragma once
// A plain reading of a server stream (tests/support/server_stream.h): what
// the text pane must show and which status line is the newest, read from
// the rule as it is written, apart from the received-text handling (none
// of its code or numbers is used here).
//
// The rule, as this reading takes it:
//   - Line ends: CR LF, LF CR, CR and LF are each one line end, whatever
//     arrives between the two characters of a pair (the connection's end
//     aside).
//   - Writes: a pause of at least 50 ms between two pieces of text ends the
//     server's write, and so does a telnet GA or EOR, a typed command or
//     the connection's end. Each write is read whole, however its blocks
//     were cut; blocks of telnet commands alone are no text.
//   - A status line: free text, the marker "|4|", six fields each closed by
//     "|" (time: hours in its characters 1-2 and minutes in 4-5, digits;
//     position: three integers x,y,z; terrain type, wind, cloud and fog:
//     integers; integers are an optional "-" and digits within 32 bits),
//     then monster tokens each closed by "|". Once the line end has come
//     it closes the field or token it cuts (that field read without
//     control sequences and blanks around it). A closed field that is
//     wrong, or a line end before the sixth, makes the marker no status
//     line.
//   - A line of 25 characters or fewer holds no status line.
//   - The monsters end at an empty field, at the line end (which ends the
//     status line with it: the line end is hidden too), at the write's end
//     (the next write's text is new text), or before a token followed by a
//     "|4|" whose fields are not wrong (the token is a newer status line's
//     free text). A monster token: its control sequences, the blanks
//     around it and every "'" go; "a,b" digits before the name give its
//     cell, and only the cell (0,0) names a monster; an empty name names
//     none. At most 100 monsters are taken; the rest are read and left out.
//   - A marker that is no status line leaves no status line to take,
//     unless a status line stood earlier in its line.
//   - What may still change waits: a "|" or "|4" at the end may begin a
//     marker until the server has been quiet for 200 ms or a command is
//     sent; a status line whose fields began waits across pauses until
//     3000 ms of nothing more (or the connection's end), then it is text.
//     A command's echo follows what was shown before it.
//   - A status line broken by a line end: a line longer than 25 characters
//     with a marker, whose status line is still going at its line end (its
//     fields not all there, or its monsters still coming) and which does
//     not end with "|", is read with the next line of the same write as one
//     line when the next is not empty, ends with "|", holds no marker and
//     is not longer than a line that is read (blanks and control sequences
//     after the last "|" aside in both).
//   - A line is read for status lines up to its first 16 KB, as though
//     nothing more came; the rest of it is text.
//   - With hiding on, each status line (from its marker to its end) is left
//     out of the pane; the rest of the text shows, without its escape
//     sequences and without control bytes but TAB (a byte that ends an
//     escape sequence short is text again, and so not shown when it is a
//     control). A pane line holds at most 16 KB; past it the text goes on
//     in a new pane line. The connection's end starts a new pane line when
//     the last one holds text.
//   - A typed command comes after every block that arrived before it was
//     sent or at the same time, whenever the window takes it.
//   - A line limit: whenever the pane holds more lines than the limit
//     after a block, a settled pause or a command, its lines 0 to
//     Round((count - 1) x 0.9) go (halves to even), but never the last, the
//     line being received.

#include "tests/support/server_stream.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plain_reading {

using server_stream::Ms;

inline constexpr Ms EndsTheWrite{50};
inline constexpr Ms FallsQuiet{200};
inline constexpr Ms GivesUp{3000};
inline constexpr std::size_t TooShort = 25;            // a line this long or shorter holds none
inline constexpr std::size_t ReadLength = 16 * 1024;   // what of a line is read for status lines
inline constexpr std::size_t PaneWidth = 16 * 1024;    // what a pane line holds
inline constexpr std::size_t MostMonsters = 100;
inline constexpr std::string_view Marker = "|4|";

struct Report {
  double time = 0;
  std::int32_t x = 0, y = 0, z = 0;
  std::int32_t terrain = 0;
  double wind = 0, cloud = 0, fog = 0;
  std::vector<std::string> monsters;
  int leftOut = 0;  // monsters past the most a status line names
};

inline std::string Describe(const std::optional<Report>& r) {
  if (!r) return "none";
  char text[256];
  std::snprintf(text, sizeof text, "time %.17g at %d,%d,%d terrain %d wind %.17g cloud %.17g fog %.17g", r->time,
                r->x, r->y, r->z, r->terrain, r->wind, r->cloud, r->fog);
  std::string out = text;
  for (const std::string& m : r->monsters) out += " [" + m + "]";
  return out;
}

// How far the server's silence has gone where a write ended.
enum class End { None, Write, Quiet, GivenUp };

inline End EndAfter(Ms pause) {
  if (pause >= GivesUp) return End::GivenUp;
  if (pause >= FallsQuiet) return End::Quiet;
  if (pause >= EndsTheWrite) return End::Write;
  return End::None;
}

// Escape sequences, a byte at a time: ESC, then "[", parameter bytes
// (0x20-0x3F) and a final byte (0x40-0x7E); or intermediate bytes
// (0x20-0x2F) and a final byte (0x30-0x7E). Another byte ends the sequence
// and is text; 32 bytes end it, and so does the line end.
class Escapes {
public:
  // Whether the byte is text, not part of a sequence.
  bool Text(char ch) {
    const auto b = static_cast<unsigned char>(ch);
    if (FLength > 0) {
      if (FLength == 1 && ch == '[') {
        FBracket = true;
        FLength = 2;
        return false;
      }
      const bool middle = FBracket ? (b >= 0x20 && b <= 0x3F) : (b >= 0x20 && b <= 0x2F);
      if (middle) {
        if (++FLength >= 32) LineEnd();
        return false;
      }
      const bool last = b >= (FBracket ? 0x40 : 0x30) && b <= 0x7E;
      LineEnd();
      if (last) return false;
    }
    if (b == 27) {
      FLength = 1;
      return false;
    }
    return true;
  }
  void LineEnd() {
    FLength = 0;
    FBracket = false;
  }

private:
  std::size_t FLength = 0;
  bool FBracket = false;
};

// The text as a reader sees it: no escape sequences, no control characters.
inline std::string Visible(std::string_view text) {
  Escapes escapes;
  std::string out;
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (escapes.Text(ch) && b >= 0x20 && b != 0x7F) out += ch;
  }
  return out;
}

inline std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

inline bool EndsWithBar(std::string_view line) {
  const std::string seen = Trimmed(Visible(line));
  return !seen.empty() && seen.back() == '|';
}

inline bool Digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// An optional "-" and digits, within 32 bits.
inline bool Integer(std::string_view text, std::int32_t& value) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (!Digits(text)) return false;
  std::int64_t v = 0;
  for (char ch : text) {
    v = v * 10 + (ch - '0');
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

inline bool Field(int which, const std::string& field, Report& r, std::int32_t (&weather)[3]) {
  switch (which) {
    case 0: {
      if (field.size() < 4) return false;
      const std::string hours = field.substr(0, 2), minutes = field.substr(3, 2);
      if (!Digits(hours) || !Digits(minutes)) return false;
      r.time = std::stoi(hours) + std::stoi(minutes) / 60.0;
      return true;
    }
    case 1: {
      const std::size_t first = field.find(',');
      if (first == std::string::npos) return false;
      const std::size_t second = field.find(',', first + 1);
      if (second == std::string::npos) return false;
      return Integer(std::string_view(field).substr(0, first), r.x) &&
             Integer(std::string_view(field).substr(first + 1, second - first - 1), r.y) &&
             Integer(std::string_view(field).substr(second + 1), r.z);
    }
    case 2: return Integer(field, r.terrain);
    default: return Integer(field, weather[which - 3]);
  }
}

enum class Fields { Whole, Unclosed, Wrong };

// The six fields after a marker; end: where the monsters start.
inline Fields ReadFields(std::string_view text, bool lineEnded, Report& r, std::size_t& end) {
  std::size_t at = 0;
  std::int32_t weather[3] = {0, 0, 0};
  for (int which = 0; which < 6; ++which) {
    if (at > text.size()) return Fields::Wrong;  // the line end closed the field before
    const std::size_t bar = text.find('|', at);
    std::string field;
    if (bar == std::string_view::npos) {
      if (!lineEnded) return Fields::Unclosed;
      field = Trimmed(Visible(text.substr(at)));
      at = text.size() + 1;
    } else {
      field = std::string(text.substr(at, bar - at));
      at = bar + 1;
    }
    if (!Field(which, field, r, weather)) return Fields::Wrong;
  }
  r.wind = weather[0] / 10.0;
  r.cloud = weather[1] / 10.0;
  r.fog = weather[2] * 5.0;
  end = std::min(at, text.size());
  return Fields::Whole;
}

inline std::optional<std::string> Monster(std::string_view token) {
  const std::string seen = Trimmed(Visible(token));
  std::string_view name = seen;
  const std::size_t comma = seen.find(',');
  if (comma != std::string::npos && Digits(std::string_view(seen).substr(0, comma))) {
    std::size_t end = comma + 1;
    while (end < seen.size() && seen[end] >= '0' && seen[end] <= '9') ++end;
    std::int32_t a = 0, b = 0;
    if (!Integer(std::string_view(seen).substr(0, comma), a) ||
        !Integer(std::string_view(seen).substr(comma + 1, end - comma - 1), b))
      return std::nullopt;
    if (a != 0 || b != 0) return std::nullopt;
    name = std::string_view(seen).substr(end);
  }
  std::string kept;
  for (char ch : name)
    if (ch != '\'') kept += ch;
  kept = Trimmed(kept);
  if (kept.empty()) return std::nullopt;
  return kept;
}

// The status lines of one line, read where its writes ended and at its
// line end: what stands is decided for good, what may still change waits.
class LineReader {
public:
  using Span = std::pair<std::size_t, std::size_t>;

  // The line as it stands where a write ended (how far the silence went),
  // or at its line end.
  void Read(std::string_view line, End end, bool lineEnded, std::optional<Report>& newest) {
    Go(line, end, lineEnded, false, &newest);
  }
  // Whether a status line is still going at the line's end while the
  // write goes on: its fields not all there, or its monsters still coming.
  bool StillGoing(std::string_view line) const {
    LineReader copy = *this;
    return copy.Go(line, End::None, false, true, nullptr);
  }
  // Everything before this is decided.
  std::size_t Settled() const { return FSettled; }
  const std::vector<Span>& Hidden() const { return FHidden; }
  bool HidesTheLineEnd() const { return FEndsTheLine; }

private:
  enum class At { Text, Fields, Monsters };

  void NoStatusLine(std::optional<Report>* newest) const {
    if (newest && !FFound) newest->reset();
  }

  // Returns true when it stops with a status line still going (goesOn).
  bool Go(std::string_view line, End end, bool lineEnded, bool goesOn, std::optional<Report>* newest) {
    for (;;) {
      if (FAt == At::Text) {
        const std::size_t marker = line.find(Marker, FPos);
        if (marker == std::string_view::npos) {
          std::size_t kept = 0;
          if (!lineEnded && end < End::Quiet) {
            if (line.size() >= FPos + 2 && line.ends_with("|4"))
              kept = 2;
            else if (line.size() >= FPos + 1 && line.ends_with("|"))
              kept = 1;
          }
          FPos = FSettled = line.size() - kept;
          return false;
        }
        FAt = At::Fields;
        FMarker = FSettled = marker;
      }
      if (FAt == At::Fields) {
        Report report;
        std::size_t fieldsEnd = 0;
        const Fields fields = ReadFields(line.substr(FMarker + Marker.size()), lineEnded, report, fieldsEnd);
        if (fields == Fields::Unclosed) {
          if (goesOn || end < End::GivenUp) return true;
          // Given up: it is text, and no status line was said.
          FAt = At::Text;
          FPos = FMarker + 1;
          continue;
        }
        if (fields == Fields::Whole && line.size() <= TooShort && goesOn) return true;
        if (fields == Fields::Wrong || line.size() <= TooShort) {
          NoStatusLine(newest);
          FAt = At::Text;
          FPos = FMarker + 1;
          continue;
        }
        if (newest) *newest = report;
        FFound = true;
        FHidden.push_back({FMarker, FMarker + Marker.size() + fieldsEnd});
        FPos = FHidden.back().second;
        FAt = At::Monsters;
      }
      // Monsters: the next token starts at FPos.
      const std::size_t bar = line.find('|', FPos);
      if (bar == std::string_view::npos) {
        if (lineEnded) {
          Take(line.substr(FPos), newest);
          FPos = FSettled = FHidden.back().second = line.size();
          FAt = At::Text;
          FEndsTheLine = true;
          return false;
        }
        if (goesOn) return true;
        FAt = At::Text;  // the write ended, and the status line with it
        continue;
      }
      if (bar == FPos) {
        FPos = FHidden.back().second = bar + 1;
        FAt = At::Text;
        continue;
      }
      const std::string_view rest = line.substr(bar);
      if (rest.starts_with(Marker)) {
        Report report;
        std::size_t fieldsEnd = 0;
        const Fields fields = ReadFields(rest.substr(Marker.size()), lineEnded, report, fieldsEnd);
        if (fields == Fields::Unclosed && goesOn) return true;
        if (fields != Fields::Wrong) {
          FAt = At::Text;  // the token is a newer status line's free text
          continue;
        }
      } else if (goesOn && Marker.starts_with(rest)) {
        return true;
      }
      Take(line.substr(FPos, bar - FPos), newest);
      FPos = FHidden.back().second = bar + 1;
    }
  }

  void Take(std::string_view token, std::optional<Report>* newest) const {
    if (!newest || !*newest) return;
    if (std::optional<std::string> name = Monster(token)) {
      if ((*newest)->monsters.size() < MostMonsters)
        (*newest)->monsters.push_back(std::move(*name));
      else
        ++(*newest)->leftOut;
    }
  }

  At FAt = At::Text;
  std::size_t FPos = 0, FMarker = 0, FSettled = 0;
  std::vector<Span> FHidden;
  bool FFound = false;       // a status line stood in this line
  bool FEndsTheLine = false;
};

struct Reading {
  std::vector<std::string> pane{""};
  std::optional<Report> newest;
};

// The pane and the status lines, write by write.
class Reader {
public:
  explicit Reader(bool hiding) : FHiding(hiding) {}

  // One write, whole, and how far the silence after it went.
  void Write(std::string_view text, End end) {
    std::size_t at = 0;
    if (FPair && !text.empty() && text.front() == FPair) at = 1;
    if (!text.empty()) FPair = 0;
    std::vector<std::pair<std::string_view, bool>> lines;  // text, ended by a line end
    while (at < text.size()) {
      const std::size_t lineEnd = text.find_first_of("\r\n", at);
      if (lineEnd == std::string_view::npos) {
        lines.push_back({text.substr(at), false});
        break;
      }
      lines.push_back({text.substr(at, lineEnd - at), true});
      const char pair = text[lineEnd] == '\r' ? '\n' : '\r';
      at = lineEnd + 1;
      if (at < text.size() && text[at] == pair)
        ++at;
      else if (at == text.size())
        FPair = pair;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto [part, ended] = lines[i];
      if (!ended) {
        Grow(part);
      } else if (i + 1 < lines.size() && lines[i + 1].second && Joins(part, lines[i + 1].first)) {
        Joined(part, lines[i + 1].first);
        ++i;
      } else {
        EndLine(part);
      }
    }
    if (end == End::None || FLong) return;
    FReader.Read(FLine, end, false, FOut.newest);
    Show(FHiding ? FReader.Settled() : FLine.size());
  }

  void Echo(std::string_view typed) {
    for (char ch : typed) Append(ch);
    NewPaneLine();
  }

  // The connection ended (after its last write, given up).
  void Reset() {
    if (!FOut.pane.back().empty()) NewPaneLine();
    StartLine();
    FEscapes = Escapes();
    FPair = 0;
  }

  const Reading& Out() const { return FOut; }

private:
  void Grow(std::string_view part) {
    if (FLong) {
      ShowPlainly(part);
      return;
    }
    FLine += part;
    if (FLine.size() > ReadLength) LongLine(false);
  }

  void EndLine(std::string_view part) {
    if (FLong) {
      ShowPlainly(part);
      LineEnd(false);
      return;
    }
    FLine += part;
    if (FLine.size() > ReadLength) {
      LongLine(true);
      return;
    }
    FReader.Read(FLine, End::None, true, FOut.newest);
    Show(FLine.size());
    LineEnd(FHiding && FReader.HidesTheLineEnd());
  }

  bool Joins(std::string_view first, std::string_view next) const {
    if (FLong) return false;
    const std::string line = FLine + std::string(first);
    if (line.size() > ReadLength || line.size() <= TooShort || line.find(Marker) == std::string::npos ||
        EndsWithBar(line) || !FReader.StillGoing(line))
      return false;
    return !next.empty() && next.size() <= ReadLength && next.find(Marker) == std::string_view::npos &&
           EndsWithBar(next);
  }

  void Joined(std::string_view first, std::string_view next) {
    FLine += first;
    const std::size_t joinAt = FLine.size();
    FLine += next;
    FReader.Read(FLine, End::None, true, FOut.newest);
    Show(joinAt);
    const bool covered = FHiding && std::any_of(FReader.Hidden().begin(), FReader.Hidden().end(), [&](const auto& s) {
                           return s.first < joinAt && s.second > joinAt;
                         });
    if (!covered) {
      FEscapes.LineEnd();
      NewPaneLine();
    }
    Show(FLine.size());
    LineEnd(FHiding && FReader.HidesTheLineEnd());
  }

  // Past its first 16 KB a line is read as though nothing more came, and
  // the rest of it is text.
  void LongLine(bool ended) {
    FReader.Read(std::string_view(FLine).substr(0, ReadLength), End::GivenUp, false, FOut.newest);
    Show(ReadLength);
    ShowPlainly(std::string_view(FLine).substr(ReadLength));
    if (ended) {
      LineEnd(false);
    } else {
      StartLine();
      FLong = true;
    }
  }

  void LineEnd(bool hidden) {
    FEscapes.LineEnd();
    if (!hidden) NewPaneLine();
    StartLine();
  }

  void StartLine() {
    FLine.clear();
    FShown = 0;
    FLong = false;
    FReader = LineReader();
  }

  // The line's text up to upTo goes to the pane, hidden spans aside.
  void Show(std::size_t upTo) {
    // The spans come in the line's order.
    const std::vector<LineReader::Span>& spans = FReader.Hidden();
    std::size_t span = 0;
    for (; FShown < upTo; ++FShown) {
      while (span < spans.size() && spans[span].second <= FShown) ++span;
      const bool hidden = FHiding && span < spans.size() && spans[span].first <= FShown;
      if (FEscapes.Text(FLine[FShown]) && !hidden && !Control(FLine[FShown])) Append(FLine[FShown]);
    }
  }

  void ShowPlainly(std::string_view text) {
    for (char ch : text)
      if (FEscapes.Text(ch) && !Control(ch)) Append(ch);
  }

  // Bytes the pane never shows: C0 but TAB, and DEL.
  static bool Control(char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return (b < 0x20 && ch != '\t') || b == 0x7F;
  }

  void Append(char ch) {
    if (FOut.pane.back().size() >= PaneWidth) NewPaneLine();
    FOut.pane.back() += ch;
  }
  void NewPaneLine() { FOut.pane.emplace_back(); }

  bool FHiding;
  Reading FOut;
  std::string FLine;       // the line being received, while it is read
  std::size_t FShown = 0;  // of FLine, what went to the pane
  bool FLong = false;      // past its first 16 KB: the rest of the line is text
  LineReader FReader;
  Escapes FEscapes;
  char FPair = 0;  // the second character of a line end whose first ended the text
};

// The arrivals in the order the pane takes them: a command after the
// blocks that arrived at its time too.
inline std::vector<server_stream::Arrival> InTheirTurn(std::vector<server_stream::Arrival> arrivals) {
  using server_stream::Arrival;
  for (std::size_t i = arrivals.size(); i-- > 0;) {
    if (arrivals[i].kind != Arrival::Command) continue;
    for (std::size_t k = i; k + 1 < arrivals.size() && arrivals[k + 1].kind == Arrival::Block &&
                            arrivals[k + 1].at <= arrivals[k].at;
         ++k)
      std::swap(arrivals[k], arrivals[k + 1]);
  }
  return arrivals;
}

// How many lines a pane of `count` lines keeps under a line limit it
// passes.
inline int KeptUnderTheLimit(int count) {
  // Round((count - 1) x 0.9), halves to even, in whole numbers.
  const int tenths = (count - 1) * 9;
  int last = tenths / 10;
  if (tenths % 10 > 5 || (tenths % 10 == 5 && last % 2 == 1)) ++last;
  return count - std::min(last + 1, count - 1);
}

inline Reading ReadPlainly(const server_stream::Stream& stream) {
  using server_stream::Arrival;
  Reader reader(stream.hiding);
  std::string write;  // the write being received
  std::optional<Ms> lastText;
  End ended = End::None;  // what ended the write since the last text (a prompt end, a command)
  auto endWrite = [&](End end) {
    reader.Write(write, end);
    write.clear();
  };
  for (const Arrival& a : InTheirTurn(stream.arrivals)) {
    switch (a.kind) {
      case Arrival::Block: {
        std::size_t from = 0;
        for (std::size_t k = 0; k <= a.promptEnds.size(); ++k) {
          const std::size_t to = k < a.promptEnds.size() ? std::clamp(a.promptEnds[k], from, a.text.size())
                                                         : a.text.size();
          if (to > from) {
            if (lastText) {
              const End end = std::max(ended, EndAfter(a.at - *lastText));
              if (end != End::None) endWrite(end);
            }
            write += a.text.substr(from, to - from);
            lastText = a.at;
            ended = End::None;
          }
          if (k < a.promptEnds.size() && lastText) ended = std::max(ended, End::Write);
          from = to;
        }
        break;
      }
      case Arrival::Command: {
        End end = std::max(ended, End::Quiet);
        if (lastText) end = std::max(end, EndAfter(a.at - *lastText));
        endWrite(end);
        ended = end;
        reader.Echo(a.text);
        break;
      }
      case Arrival::Reset:
        endWrite(End::GivenUp);
        reader.Reset();
        lastText.reset();
        ended = End::None;
        break;
    }
  }
  endWrite(End::GivenUp);
  return reader.Out();
}

}  // namespace plain_reading
