#pragma once
// Streams a game server might send, for the differential test of the text
// pane and its fuzz target: what arrives, block by block, at the time it
// arrives, on a fake clock from the stream's start.
//
// The server's writes: plain lines, lines with bars, tables, near-status
// lines; status lines whole, prompt-style, sent again, broken by a line
// end, stalled inside their fields, of lines near 25 characters, with
// colour inside their fields or before the line end that closes the last
// of them, with signs and blanks about their numbers, with up to 250
// monster tokens; lines past 16 KB with status lines about their 16 KB
// mark; writes of many lines; CR LF, LF CR, CR and LF line ends, the pairs
// split between blocks, a NUL after a bare CR. Colour, short escapes
// (ESC 7, ESC ( B), escapes cut short by a control or a high byte, and
// control bytes (a bell, a delete) stand in text, in fields and in monster
// names. Each write is cut into blocks; the pauses between blocks and
// between writes are back to back, at the bounds the pane's rule names
// (50, 200 and 3000 ms and a millisecond either side) or anywhere up to
// ten seconds. Telnet GA or EOR stands at a block's end, alone in a block
// or inside a block with text after it; blocks of telnet commands alone
// come between; commands are typed between writes and now and then
// between the blocks of one, and connections end between writes. A late
// reader now and then gives the end of one write and the start of the
// next as one block, at the newer one's time. Hiding is off in some
// streams, and some have a line limit.
//
// Nothing here reads the stream: tests/support/plain_reading.h does.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace server_stream {

using Ms = std::chrono::milliseconds;

// What reaches the window: a block of received text (empty: telnet
// commands alone), a command the user typed, the connection's end.
struct Arrival {
  enum Kind { Block, Command, Reset } kind = Block;
  Ms at{0};           // when, from the stream's start; never before the one before
  std::string text;   // Block: the text; Command: what was typed
  // Block: offsets in the text after which the server's telnet GA or EOR
  // stood, in order.
  std::vector<std::size_t> promptEnds;
};

struct Stream {
  std::vector<Arrival> arrivals;
  bool hiding = true;  // status lines are left out of the pane
  int maxLines = 0;    // the pane's line limit; 0: none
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
    return static_cast<std::uint32_t>(FRandom() % bound);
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

// One write of the server, and the offsets in it where a block's end, a
// pause or a prompt end shows most: inside a marker or the fields, about a
// monster's bar, between the two characters of a line end, at 16 KB.
struct Write {
  std::string text;
  std::vector<std::size_t> hot;
  void Add(std::string_view s) { text += s; }
  void Hot() { hot.push_back(text.size()); }
};

// Each choice in its own statement below: the order of a sum's operands is
// the compiler's, and a fuzzer's input must give the same stream everywhere.

// A control byte the pane does not show: a bell, a delete, a NUL...
inline std::string Control(Choices& c) {
  static constexpr char Controls[] = {7, 127, 0, 1, 8, 12, 31};
  return std::string(1, Controls[c.Next(sizeof Controls)]);
}

// Bytes that are no text: a colour, a short escape, an escape cut short by
// a control or a high byte (the byte is text again), one too long, a lone
// ESC (whatever follows ends it), or a control byte.
inline std::string NoText(Choices& c) {
  switch (c.Next(4)) {
    case 0: return Pick(c, {"\x1b[0m", "\x1b[31m", "\x1b[1;32m", "\x1b[7m", "\x1b[44m"});
    case 1: return Pick(c, {"\x1b" "7", "\x1b" "8", "\x1b=", "\x1b>", "\x1b(B", "\x1b)0", "\x1b#8", "\x1b" "c"});
    case 2: {
      const std::uint32_t kind = c.Next(4);
      if (kind == 0) return "\x1b" + Control(c);
      if (kind == 1) return "\x1b[3" + Control(c);
      if (kind == 2) return Pick(c, {"\x1b\xe9", "\x1b[1;\xc3", "\x1b(\x80", "\x1b\x1b[32m", "\x1b"});
      return "\x1b[" + std::string(40, '1') + "m";  // past the bound: its end is text
    }
    default: return Control(c);
  }
}

inline std::string Colour(Choices& c, const std::string& text) {
  switch (c.Next(8)) {
    case 0: case 1: {
      const std::string on = Pick(c, {"\x1b[31m", "\x1b[32m", "\x1b[1;33m", "\x1b[7m", "\x1b[44m"});
      return on + text + "\x1b[0m";
    }
    case 2: {
      // Inside the text, or about it.
      const std::uint32_t at = c.Next(static_cast<std::uint32_t>(text.size() + 1));
      return text.substr(0, at) + NoText(c) + text.substr(at);
    }
    default: return text;
  }
}

inline void LineEnd(Choices& c, Write& w) {
  switch (c.Next(8)) {
    case 0: w.Add("\n"); break;
    case 1:
      // A bare CR, now and then with the NUL telnet sends after it.
      w.Add("\r");
      if (c.Next(3) == 0) w.Add(std::string(1, '\0'));
      break;
    case 2: w.Add("\n"); w.Hot(); w.Add("\r"); break;
    default: w.Add("\r"); w.Hot(); w.Add("\n"); break;
  }
}

inline std::string Prompt(Choices& c) {
  const std::string prompt = Pick(c, {"Hp 30 ", "Hp 30 Mv 80 ", "> ", "HP:12/40 ", ""});
  return Colour(c, prompt);
}

inline std::string Number(Choices& c, std::uint32_t bound) {
  switch (c.Next(40)) {
    case 0: return "2147483647";
    case 1: return "2147483648";  // past the range: no number
    case 2: return "-2147483648";
    case 3: return "-1";
    case 4: return Pick(c, {"+5", "--1", " 5", "5 ", "+0", "-0", "-", " ", "- 1", "1-", "0x1"});
    default: return std::to_string(c.Next(bound));
  }
}

// How the fixed fields end: each closed by "|", or the line end closing the
// sixth (blanks, colour or other bytes that are no text before it), or a
// line end cutting one short.
enum class FieldsEnd { Bars, LineEndClosesTheLast, LineEndCutsOneShort };

// The marker and the six fields; with ansi, bytes that are no text inside
// one of them.
inline void Fields(Choices& c, Write& w, bool ansi, FieldsEnd end = FieldsEnd::Bars) {
  const std::uint32_t hour = c.Next(24);
  const std::uint32_t minute = c.Next(60);
  char time[16];
  std::snprintf(time, sizeof time, "%02u:%02u", static_cast<unsigned>(hour), static_cast<unsigned>(minute));
  std::string fields[6];
  fields[0] = time;
  if (c.Next(30) == 0) fields[0] = Pick(c, {"+1:30", " 9:05", "12:3", "09:05 ", "12h30", "1:30", "12:-5"});
  const std::uint32_t x = c.Next(100);
  const std::uint32_t y = c.Next(100);
  const std::string z = c.Next(4) ? Pick(c, {"0", "0", "-3", "12"}) : Pick(c, {"+1", " 0", "0 ", "--3"});
  fields[1] = std::to_string(100 + x) + "," + std::to_string(100 + y) + "," + z;
  fields[2] = Number(c, 23);
  fields[3] = Number(c, 40);
  fields[4] = Number(c, 60);
  fields[5] = Number(c, 4);
  if (ansi) {
    const std::uint32_t which = c.Next(6);
    const std::uint32_t where = c.Next(static_cast<std::uint32_t>(fields[which].size() + 1));
    const std::string sequence = c.Next(2) ? Pick(c, {"\x1b[0m", "\x1b[31m", "\x1b[1;32m"}) : NoText(c);
    fields[which].insert(where, sequence);
  }
  // The line end closes this field (6: none does).
  std::uint32_t lineEndAt = 6;
  if (end == FieldsEnd::LineEndClosesTheLast) lineEndAt = 5;
  if (end == FieldsEnd::LineEndCutsOneShort) lineEndAt = c.Next(5);
  // A stall or a cut shows most inside one field.
  const std::uint32_t inside = c.Next(6);
  w.Add("|");
  w.Hot();
  w.Add("4");
  w.Hot();
  w.Add("|");
  w.Hot();
  for (std::uint32_t i = 0; i < 6; ++i) {
    if (i == inside) {
      const std::size_t half = fields[i].size() / 2;
      w.Add(fields[i].substr(0, half));
      w.Hot();
      w.Add(fields[i].substr(half));
    } else {
      w.Add(fields[i]);
    }
    if (i == inside || i == 5) w.Hot();
    if (i == lineEndAt) {
      // What a server's prompt may leave before its line end.
      switch (c.Next(5)) {
        case 0: w.Add(Pick(c, {"\x1b[0m", " ", "  \x1b[0m", " \x1b[0m ", "\x1b[0m\x1b[32m"})); break;
        case 1: w.Add(Pick(c, {"\x1b", "\x1b[3", "\x1b("})); break;  // a sequence the line end cuts short
        case 2: w.Add(NoText(c)); break;
        default: break;
      }
      w.Hot();
      LineEnd(c, w);
      return;
    }
    w.Add("|");
  }
  w.Hot();
}

inline void Monsters(Choices& c, Write& w, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::string cell = Pick(c, {"0,0", "", "0,0", "1,2", "0,1", "00,0", "-1,0", "0,", "0,0 "});
    const std::string name =
        Pick(c, {"Orc", "rat", "Town_guard", "Orc's_mate", " villager ", "'Elf'", "Ogre '", "' imp", "war\tlord"});
    w.Add(cell + Colour(c, name));
    if (i + 2 >= count) w.Hot();
    w.Add("|");
    if (i + 2 >= count) w.Hot();
  }
}

inline std::size_t MonsterCount(Choices& c) {
  if (c.Next(10) != 0) return c.Next(4);
  if (c.Next(5) != 0) return 4 + c.Next(8);
  return 90 + c.Next(61);  // about the most a status line names
}

inline void StatusLine(Choices& c, Write& w) {
  w.Add(Prompt(c));
  const bool ansi = c.Next(6) == 0;
  if (c.Next(8) == 0) {
    // A prompt that ends with its fields: the line end closes the sixth,
    // or cuts one short.
    Fields(c, w, ansi, c.Next(4) ? FieldsEnd::LineEndClosesTheLast : FieldsEnd::LineEndCutsOneShort);
    if (c.Next(3) == 0) {
      w.Add(Pick(c, {"You see.", "0,0Orc|", "|"}));
      LineEnd(c, w);
    }
    return;
  }
  Fields(c, w, ansi);
  const std::size_t count = MonsterCount(c);
  Monsters(c, w, count);
  switch (c.Next(10)) {
    case 0: case 1: LineEnd(c, w); break;
    case 2: case 3: break;  // prompt-style: no line end
    case 4:                 // the prompt sent again
      w.Add(Prompt(c));
      Fields(c, w, false);
      break;
    case 5:
      w.Add("|after the end");
      LineEnd(c, w);
      break;
    case 6:  // the line end closes the last monster, and more follows
      w.Add("0,0Orc");
      w.Hot();
      LineEnd(c, w);
      w.Add(Pick(c, {"You see.", "> ", "|0,0Guard|"}));
      if (c.Next(2)) LineEnd(c, w);
      break;
    case 7:  // an empty field right before the line end
      w.Add("|");
      LineEnd(c, w);
      break;
    default:
      w.Add(Pick(c, {"  ", "\x1b[0m", "Orc"}));
      LineEnd(c, w);
      break;
  }
}

// A status line broken by a line end, at any byte of it, and a next line
// that may or may not go on with it; the first line's length runs through
// 25 characters and past 60.
inline void BrokenStatusLine(Choices& c, Write& w) {
  static constexpr std::string_view Whole = "|4|12:00|120,85,0|9|25|60|2|0,0Orc|0,0Town_guard|";
  w.Add(Pick(c, {"", "x", "Hp 30 ", "HP:12/40 Mv 100/100 Gold 5 "}));
  const std::size_t at = 4 + c.Next(static_cast<std::uint32_t>(Whole.size() - 4));
  w.Add(Whole.substr(0, at));
  w.Hot();
  LineEnd(c, w);
  w.Hot();
  switch (c.Next(8)) {
    case 0: case 1: case 2: w.Add(Whole.substr(at)); break;
    case 3: w.Add("wn_guard|"); break;
    case 4: w.Add("x|4|y|"); break;
    case 5: w.Add("no bar"); break;
    case 6: w.Add(Pick(c, {"\x1b[0m|", "  |  ", "|", "\x07|", "|\x1b" "7"})); break;
    default: break;  // an empty line
  }
  LineEnd(c, w);
}

// Status lines of lines about 25 characters long.
inline void ShortStatusLine(Choices& c, Write& w) {
  w.Add(Pick(c, {"", "a", "ab", "abc", "abcd"}));
  w.Add("|4|12:00|1,2,0|9|0|0|0|");
  w.Hot();
  switch (c.Next(3)) {
    case 0: LineEnd(c, w); break;
    case 1: break;
    default:
      w.Add("0,0Orc|");
      LineEnd(c, w);
      break;
  }
}

// A "|" or "|4" that may begin a marker, and what may complete it.
inline void BarAtTheEnd(Choices& c, Write& w) {
  w.Add(Pick(c, {"Exits: north|south", "Choose a", "x", ""}));
  w.Add("|");
  w.Hot();
  if (c.Next(3) == 0) return;
  w.Add("4");
  w.Hot();
  if (c.Next(3) == 0) return;
  w.Add("|12:00|120,85,0|9|25|60|2|0,0Orc|");
  if (c.Next(2)) LineEnd(c, w);
}

// A line past 16 KB, with a status line about its 16 KB mark and others
// before and after.
inline void LongLine(Choices& c, Write& w) {
  static constexpr std::string_view Filler = "The sea is calm and the sky is grey. ";
  const std::size_t start = w.text.size();
  if (c.Next(3) == 0) StatusLine(c, w);
  const std::size_t before = 16384 - 80 + c.Next(160);
  while (w.text.size() - start < before) {
    const std::size_t room = before - (w.text.size() - start);
    w.Add(Filler.substr(0, std::min(room, Filler.size())));
  }
  for (std::size_t at : {start + 16383, start + 16384, start + 16385}) w.hot.push_back(at);
  w.Add(Prompt(c));
  Fields(c, w, false);
  Monsters(c, w, 2);
  for (std::uint32_t i = c.Next(400); i > 0; --i) w.Add("y");
  if (c.Next(2)) {
    w.Add("|4|12:00|1,2,0|9|0|0|0|0,0Late|");
  }
  if (c.Next(3)) LineEnd(c, w);
  std::sort(w.hot.begin(), w.hot.end());
  w.hot.erase(std::remove_if(w.hot.begin(), w.hot.end(), [&](std::size_t at) { return at > w.text.size(); }),
              w.hot.end());
}

// One piece of a write.
inline void MakeItem(Choices& c, Write& w) {
  switch (c.Next(20)) {
    case 0: case 1:
      w.Add(Colour(c, Pick(c, {"You see a tree.", "A rat arrives.", "Nothing happens.", "Name:\tBob\tLevel 3"})));
      LineEnd(c, w);
      break;
    case 2:
      w.Add(Pick(c, {"| Str 18 | Dex 14 | Con 16 |", "Str 18 | Dex 14 | Con 16", "Name | Level | Class |",
                     "Exits: north|south|", "Tell from Bob: meet me at the inn | ok?", "You say, \"a|b\"",
                     "+---+---+", "|4|", "x|4|y", "Password: "}));
      LineEnd(c, w);
      break;
    case 3:  // near-status lines: malformed, too short, unfinished
      w.Add(Pick(c, {"Hp 30 |4|xx:00|120,85,0|9|25|60|2|", "xx|4|12:00|1,2,0|9|0|0|0|", "Hp 30 |4|12:00|1,2|9|",
                     "Hp 30 |4|12:00|1,2,0|9|0|0", "Hp 30 |4|12:00|1,2,0|9|0|0|0|0,0Orc||4|12:00|1,2|"}));
      if (c.Next(2)) LineEnd(c, w);
      break;
    case 4: case 5: case 6: case 7: case 8: case 9: StatusLine(c, w); break;
    case 10: case 11: BrokenStatusLine(c, w); break;
    case 12: ShortStatusLine(c, w); break;
    case 13: case 14: BarAtTheEnd(c, w); break;
    case 15:
      if (c.Next(40) == 0)
        LongLine(c, w);
      else
        StatusLine(c, w);
      break;
    case 16: LineEnd(c, w); break;
    default: StatusLine(c, w); break;
  }
}

inline Write MakeWrite(Choices& c, bool last) {
  Write w;
  if (last && c.Next(8) == 0) {
    // A crowded status line last, where the newest one shows what was taken
    // of its monsters.
    w.Add(Prompt(c));
    Fields(c, w, false);
    Monsters(c, w, 120 + c.Next(130));
    if (c.Next(2)) LineEnd(c, w);
    return w;
  }
  std::uint32_t items = 1 + c.Next(3);
  if (c.Next(8) == 0) items += 3 + c.Next(10);  // a write of many lines
  for (std::uint32_t i = 0; i < items; ++i) MakeItem(c, w);
  return w;
}

// A pause: back to back, at a bound or a millisecond either side, or
// anywhere up to ten seconds.
inline Ms Pause(Choices& c, bool backToBackMostly) {
  const std::uint32_t kind = c.Next(backToBackMostly ? 40 : 20);
  switch (kind) {
    case 0: return Ms(49);
    case 1: return Ms(50);
    case 2: return Ms(51);
    case 3: return Ms(199);
    case 4: return Ms(200);
    case 5: return Ms(201);
    case 6: return Ms(2999);
    case 7: return Ms(3000);
    case 8: return Ms(3001);
    case 9: case 10: return Ms(860 + c.Next(4140));  // 860-4999
    case 11: return Ms(52 + c.Next(147));
    case 12: return Ms(202 + c.Next(658));
    case 13: return Ms(25 + c.Next(24));              // well inside a write
    case 14: return Ms(5000 + c.Next(5000));
    default: return Ms(c.Next(21));
  }
}

inline Stream MakeStream(Choices& c, int writes) {
  Stream s;
  s.hiding = c.Next(6) != 0;
  s.maxLines = std::stoi(Pick(c, {"0", "0", "0", "0", "0", "1", "2", "4", "9", "30"}));
  Ms now{0};
  bool promptEndFirst = false;  // a prompt end stands before the next write's text
  Arrival carried{Arrival::Block, now, {}, {}};  // the last write's end, read with this one's start
  // A command typed in a pause: at its end, at a bound of it, or within.
  auto typeWithin = [&](Ms pause) {
    const std::string typed = Pick(c, {"look", "score", "say a|b"});
    const Ms at = c.Next(2) ? pause : Ms(c.Next(static_cast<std::uint32_t>(pause.count() + 1)));
    s.arrivals.push_back({Arrival::Command, now + at, typed, {}});
  };
  for (int i = 0; i < writes && !c.Done(); ++i) {
    const Write w = MakeWrite(c, i + 1 == writes);
    // Where the write's blocks are cut: some of its hot offsets, some
    // anywhere.
    std::vector<std::pair<std::size_t, bool>> cuts;  // offset, hot
    for (std::size_t at : w.hot)
      if (c.Next(5) == 0) cuts.push_back({at, true});
    for (std::uint32_t k = c.Next(4); k > 0; --k)
      cuts.push_back({c.Next(static_cast<std::uint32_t>(w.text.size() + 1)), false});
    std::sort(cuts.begin(), cuts.end());
    Arrival block = std::move(carried);
    block.at = now;
    carried = {Arrival::Block, now, {}, {}};
    if (promptEndFirst) block.promptEnds.push_back(block.text.size());
    std::size_t from = 0;
    for (const auto& [at, hot] : cuts) {
      if (at < from || at > w.text.size()) continue;
      block.text += w.text.substr(from, at - from);
      from = at;
      const std::uint32_t kind = c.Next(8);
      if (kind == 0) {
        // A prompt end inside the block, the text after it back to back.
        block.promptEnds.push_back(block.text.size());
        continue;
      }
      if (kind == 1) block.promptEnds.push_back(block.text.size());
      s.arrivals.push_back(block);
      const Ms pause = hot ? Pause(c, false) : Pause(c, true);
      // Telnet commands alone may come in the pause, and now and then the
      // user sends a command in the middle of the server's write.
      if (c.Next(4) == 0) s.arrivals.push_back({Arrival::Block, now + pause / 2, {}, {}});
      if (c.Next(12) == 0) typeWithin(pause);
      now += pause;
      block = {Arrival::Block, now, {}, {}};
    }
    block.text += w.text.substr(from);
    promptEndFirst = false;
    switch (c.Next(5)) {
      case 0: block.promptEnds.push_back(block.text.size()); break;
      case 1: promptEndFirst = true; break;
      default: break;
    }
    const Ms pause = Pause(c, false);
    if (i + 1 < writes && c.Next(12) == 0) {
      // A reader that came late takes the write's last block and the next
      // write's first as one, at the time of the newer bytes.
      carried = std::move(block);
      now += pause;
      continue;
    }
    s.arrivals.push_back(block);
    if (c.Next(6) == 0) s.arrivals.push_back({Arrival::Block, now + Ms(c.Next(5)), "", {0}});
    switch (c.Next(8)) {
      case 0: typeWithin(pause); break;
      case 1: {
        const Ms at = Ms(c.Next(static_cast<std::uint32_t>(pause.count() + 1)));
        s.arrivals.push_back({Arrival::Reset, now + at, {}, {}});
        break;
      }
      default: break;
    }
    now += pause;
  }
  if (!carried.text.empty() || !carried.promptEnds.empty()) s.arrivals.push_back(carried);
  // Arrivals in the order of their times, each kind kept in its own order.
  auto earlier = [](const Arrival& a, const Arrival& b) { return a.at < b.at; };
  if (!std::is_sorted(s.arrivals.begin(), s.arrivals.end(), earlier))
    std::stable_sort(s.arrivals.begin(), s.arrivals.end(), earlier);
  return s;
}

// The stream as text, for a failure's message: one arrival a line, control
// and high bytes escaped, long runs shortened.
inline std::string Escaped(std::string_view text) {
  std::string out;
  auto add = [&](std::string_view part) {
    for (char ch : part) {
      static constexpr char Hex[] = "0123456789abcdef";
      const auto b = static_cast<unsigned char>(ch);
      if (ch == '\r') {
        out += "\\r";
      } else if (ch == '\n') {
        out += "\\n";
      } else if (ch == 27) {
        out += "\\e";
      } else if (b < 0x20 || b >= 0x7F) {
        out += "\\x";
        out += Hex[b >> 4];
        out += Hex[b & 15];
      } else {
        out += ch;
      }
    }
  };
  if (text.size() <= 240) {
    add(text);
  } else {
    add(text.substr(0, 100));
    out += "<... " + std::to_string(text.size() - 200) + " bytes ...>";
    add(text.substr(text.size() - 100));
  }
  return out;
}

inline std::string Describe(const Stream& s) {
  std::string out = std::string("hiding ") + (s.hiding ? "on" : "off") + ", line limit " +
                    std::to_string(s.maxLines) + "\n";
  for (const Arrival& a : s.arrivals) {
    out += "  @" + std::to_string(a.at.count()) + " ms ";
    switch (a.kind) {
      case Arrival::Block:
        out += "\"" + Escaped(a.text) + "\"";
        for (std::size_t end : a.promptEnds) out += " GA@" + std::to_string(end);
        break;
      case Arrival::Command: out += "command \"" + a.text + "\""; break;
      case Arrival::Reset: out += "connection ends"; break;
    }
    out += " (" + std::to_string(a.text.size()) + " bytes)\n";
  }
  return out;
}

}  // namespace server_stream
