// The text pane against a plain reading of the same server stream: random
// streams of server writes cut into random blocks at random times (pauses
// at the rule's bounds among them), with prompt ends, typed commands and
// connections that end, given to the received-text handling by a window
// that is now and then busy, on a fake clock. Whatever the cuts and the
// timing, the pane's lines and the newest status line must be what the
// plain reading of the writes gives (tests/support/plain_reading.h), and
// every trim of the line limit what its rule gives.

#include "tests/support/pane_driver.h"
#include "tests/support/plain_reading.h"
#include "tests/support/server_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t Seeds = 3000;
constexpr int WritesAStream = 12;
constexpr std::uint32_t TimingSeed = 0x9e3779b9u;

// The driver's own choices (busy spells, the timer's lateness) come from
// the seed too, apart from the stream's, so that a stream cut down to find
// the fault is given as the same kind of window gives it.
std::string Check(const server_stream::Stream& stream, std::uint32_t seed) {
  server_stream::Choices timing(seed ^ TimingSeed);
  const pane_driver::Outcome fed = pane_driver::Feed(stream, timing);
  return pane_driver::Difference(fed, plain_reading::ReadPlainly(stream));
}

// The fewest arrivals that still show a difference: each left out in turn
// while the difference stays.
server_stream::Stream Shortest(server_stream::Stream stream, std::uint32_t seed) {
  for (bool shorter = true; shorter;) {
    shorter = false;
    for (std::size_t i = stream.arrivals.size(); i-- > 0;) {
      server_stream::Stream fewer = stream;
      fewer.arrivals.erase(fewer.arrivals.begin() + static_cast<std::ptrdiff_t>(i));
      if (!Check(fewer, seed).empty()) {
        stream = std::move(fewer);
        shorter = true;
      }
    }
  }
  return stream;
}

// The shapes of stream the rule speaks of: a generator that lost one would
// leave its faults unseen.
enum Shape {
  BusyWindow, LateSettle, PromptEnd, PromptEndInsideABlock, Lf, LoneCr, LfCr, PairSplit, NulAfterCr, ExactBounds,
  BoundsLess1, BoundsMore1, LongPause, StallPastTheBound, WriteOver160, LineOver16K, MoreThan3Monsters,
  MonstersPastTheMost, AnsiInFields, SignsOrBlanksInFields, LineEndClosesAColouredField, LineEndClosesABlankField,
  ControlBytes, ShortEscapes, EscapesCutShort, EscapesInMonsters, ControlsInMonsters, LineLimit, TrimKeepingMore,
  HidingOff, Commands, CommandsWithinAWrite, CommandsTakenLate, CommandsPastADeadline, Resets, TelnetOnly, ShapeCount
};
constexpr const char* ShapeNames[ShapeCount] = {
    "a busy window giving blocks late", "Settle called late", "GA or EOR", "GA or EOR inside a block",
    "LF line ends", "lone CR line ends", "LF CR line ends", "a line end's pair split between blocks",
    "a NUL after a bare CR", "pauses of exactly 50, 200 and 3000 ms", "pauses of 49, 199 and 2999 ms",
    "pauses of 51, 201 and 3001 ms", "pauses of 860-4999 ms", "a pause past 3000 ms inside a status line's fields",
    "writes over 160 bytes", "lines over 16 KB", "more than 3 monsters",
    "a newest status line naming the most monsters, with more left out", "colour inside the fixed fields",
    "signs or blanks about a fixed field's number", "colour before the line end that closes the sixth field",
    "blanks before the line end that closes the sixth field", "control bytes", "short escapes",
    "escapes cut short by a control or a high byte", "escapes in monster names", "control bytes in monster names",
    "a line limit", "a trim of the line limit keeping more than one line", "hiding off", "typed commands",
    "commands typed within a write", "commands taken late, text queued after them",
    "commands taken late, sent past a deadline no Settle took", "connections that end",
    "telnet commands alone",
};

bool IsControl(char ch) {
  const auto b = static_cast<unsigned char>(ch);
  return (b < 0x20 && ch != '\t' && ch != '\r' && ch != '\n' && ch != 27) || b == 0x7F;
}

// The shapes of one line of the stream that holds a marker.
void CountStatusShapes(std::string_view line, int (&seen)[ShapeCount]) {
  const std::size_t marker = line.find("|4|");
  if (marker == std::string_view::npos) return;
  // The six fixed fields, and whether the line end closes the sixth.
  std::size_t at = marker + 3;
  for (int field = 0; field < 6; ++field) {
    const std::size_t bar = line.find('|', at);
    const std::string_view text = line.substr(at, bar == std::string_view::npos ? line.npos : bar - at);
    if (field > 0 && bar != std::string_view::npos &&
        (text.find_first_of("+ ") != std::string_view::npos || text.find("--") != std::string_view::npos))
      ++seen[SignsOrBlanksInFields];
    if (text.find('\x1b') != std::string_view::npos) ++seen[AnsiInFields];
    if (bar == std::string_view::npos) {
      if (field == 5 && text.find('\x1b') != std::string_view::npos) ++seen[LineEndClosesAColouredField];
      if (field == 5 && (text.ends_with(' ') || text.starts_with(' '))) ++seen[LineEndClosesABlankField];
      return;
    }
    at = bar + 1;
  }
  // Monster tokens.
  for (std::size_t bar; (bar = line.find('|', at)) != std::string_view::npos && bar > at; at = bar + 1) {
    const std::string_view token = line.substr(at, bar - at);
    if (token.find('\x1b') != std::string_view::npos) ++seen[EscapesInMonsters];
    if (std::any_of(token.begin(), token.end(), IsControl)) ++seen[ControlsInMonsters];
  }
}

// Counts the shapes one stream holds, read from its arrivals, from how the
// driver gave them and from the plain reading.
void CountShapes(const server_stream::Stream& stream, const pane_driver::Outcome& fed,
                 const plain_reading::Reading& plain, int (&seen)[ShapeCount]) {
  auto saw = [&](Shape shape) { ++seen[shape]; };
  if (fed.lateBlocks) saw(BusyWindow);
  if (fed.lateSettles) saw(LateSettle);
  if (fed.lateCommands) saw(CommandsTakenLate);
  if (fed.commandsPastADeadline) saw(CommandsPastADeadline);
  if (fed.trimsKeepingMore) saw(TrimKeepingMore);
  if (plain.newest && plain.newest->leftOut > 0) saw(MonstersPastTheMost);
  if (stream.maxLines > 0) saw(LineLimit);
  if (!stream.hiding) saw(HidingOff);
  std::string all;
  std::optional<server_stream::Ms> last;
  bool pausesInFields = false, commandSinceText = false;
  for (const server_stream::Arrival& a : stream.arrivals) {
    if (a.kind == server_stream::Arrival::Command) {
      saw(Commands);
      commandSinceText = true;
    }
    if (a.kind == server_stream::Arrival::Reset) saw(Resets);
    if (a.kind != server_stream::Arrival::Block) continue;
    if (a.text.empty() && a.promptEnds.empty()) saw(TelnetOnly);
    if (!a.promptEnds.empty()) saw(PromptEnd);
    for (std::size_t end : a.promptEnds)
      if (end > 0 && end < a.text.size()) saw(PromptEndInsideABlock);
    if (a.text.empty()) continue;
    if (last) {
      const long pause = (a.at - *last).count();
      if (pause == 50 || pause == 200 || pause == 3000) saw(ExactBounds);
      if (pause == 49 || pause == 199 || pause == 2999) saw(BoundsLess1);
      if (pause == 51 || pause == 201 || pause == 3001) saw(BoundsMore1);
      if (pause >= 860 && pause <= 4999) saw(LongPause);
      if (commandSinceText && pause < 50 && a.promptEnds.empty()) saw(CommandsWithinAWrite);
      // Past the bound with the fields of the last marker begun but not
      // all there.
      const std::size_t marker = all.rfind("|4|");
      if (pause > 3000 && marker != std::string::npos && all.find_first_of("\r\n", marker) == std::string::npos &&
          std::count(all.begin() + static_cast<std::ptrdiff_t>(marker) + 3, all.end(), '|') < 6)
        pausesInFields = true;
    }
    commandSinceText = false;
    if (!all.empty() && (all.back() == '\r' || all.back() == '\n') &&
        (a.text.front() == '\r' || a.text.front() == '\n') && a.text.front() != all.back())
      saw(PairSplit);
    all += a.text;
    last = a.at;
  }
  if (pausesInFields) saw(StallPastTheBound);
  if (std::any_of(all.begin(), all.end(), IsControl)) saw(ControlBytes);
  for (std::size_t esc = all.find('\x1b'); esc != std::string::npos && esc + 1 < all.size();
       esc = all.find('\x1b', esc + 1)) {
    const auto after = static_cast<unsigned char>(all[esc + 1]);
    if (after != '[' && after >= 0x20 && after <= 0x7E) saw(ShortEscapes);
    if (after < 0x20 || after >= 0x80) saw(EscapesCutShort);
  }
  std::size_t lineStart = 0, longest = 0, mostBars = 0;
  for (std::size_t i = 0; i <= all.size(); ++i) {
    if (i < all.size() && all[i] != '\r' && all[i] != '\n') continue;
    const std::string_view line = std::string_view(all).substr(lineStart, i - lineStart);
    longest = std::max(longest, line.size());
    if (line.find("|4|") != std::string_view::npos)
      mostBars = std::max(mostBars, static_cast<std::size_t>(std::count(line.begin(), line.end(), '|')));
    CountStatusShapes(line, seen);
    if (i + 1 < all.size() && all[i] == '\n' && all[i + 1] == '\r') saw(LfCr);
    const bool crBefore = i > 0 && all[i - 1] == '\r', lfBefore = i > 0 && all[i - 1] == '\n';
    const bool crAfter = i + 1 < all.size() && all[i + 1] == '\r', lfAfter = i + 1 < all.size() && all[i + 1] == '\n';
    if (i < all.size() && all[i] == '\n' && !crBefore && !crAfter) saw(Lf);
    if (i < all.size() && all[i] == '\r' && !lfAfter && !lfBefore) saw(LoneCr);
    if (i + 1 < all.size() && all[i] == '\r' && all[i + 1] == '\0') saw(NulAfterCr);
    lineStart = i + 1;
  }
  if (longest > 16384) saw(LineOver16K);
  if (mostBars > 8 + 4) saw(MoreThan3Monsters);
  // A write: text back to back, no prompt end or pause of 50 ms between.
  std::size_t write = 0;
  last.reset();
  for (const server_stream::Arrival& a : stream.arrivals) {
    if (a.kind != server_stream::Arrival::Block || a.text.empty()) continue;
    if (last && ((a.at - *last).count() >= 50 || !a.promptEnds.empty())) write = 0;
    write += a.text.size();
    if (write > 160) saw(WriteOver160);
    last = a.at;
  }
}

TEST(PaneDifferential, RandomStreamsGiveWhatTheirWritesGiveReadWhole) {
  int seen[ShapeCount] = {};
  for (std::uint32_t seed = 1; seed <= Seeds; ++seed) {
    server_stream::Choices choices(seed);
    const server_stream::Stream stream = server_stream::MakeStream(choices, WritesAStream);
    server_stream::Choices timing(seed ^ TimingSeed);
    const pane_driver::Outcome fed = pane_driver::Feed(stream, timing);
    const plain_reading::Reading plain = plain_reading::ReadPlainly(stream);
    CountShapes(stream, fed, plain, seen);
    if (pane_driver::Difference(fed, plain).empty()) continue;
    const server_stream::Stream shortest = Shortest(stream, seed);
    FAIL() << "seed " << seed << ": " << Check(shortest, seed) << "the stream, cut down to what shows it:\n"
           << server_stream::Describe(shortest);
  }
  for (int shape = 0; shape < ShapeCount; ++shape) EXPECT_GT(seen[shape], 0) << "no stream holds " << ShapeNames[shape];
}

}  // namespace
