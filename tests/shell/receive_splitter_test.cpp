#include "shell/core/receive_splitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Run {
  TColor text;
  TColor back;
  std::uint8_t style;
  std::string chars;
  bool operator==(const Run&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Run& r) {
  return out << "{" << std::hex << r.text << "/" << r.back << "/" << int(r.style) << std::dec << " \"" << r.chars
             << "\"}";
}

using Line = std::vector<Run>;

std::string Text(const Line& line) {
  std::string text;
  for (const Run& r : line) text += r.chars;
  return text;
}

// Records what the handling asks of the pane.
class RecordingPane : public TextPane {
public:
  int LineCount() const override { return static_cast<int>(lines.size()); }
  std::string LastLine(std::size_t maxLength) const override {
    std::string text = lines.empty() ? std::string() : Text(lines.back());
    return text.substr(text.size() - std::min(maxLength, text.size()));
  }
  std::size_t LastLineLength() const override { return lines.empty() ? 0 : Text(lines.back()).size(); }
  std::size_t TextLength() const override {
    std::size_t length = lines.empty() ? 0 : lines.size() - 1;
    for (const Line& line : lines) length += Text(line).size();
    return length;
  }
  int LineAt(std::size_t offset) const override {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::size_t length = Text(lines[i]).size() + 1;
      if (offset < length) return static_cast<int>(i);
      offset -= length;
    }
    return LineCount() - 1;
  }
  void AddLine() override { lines.emplace_back(); }
  void AppendColouredText(const TTextAttributes& a, std::string_view text) override {
    ASSERT_FALSE(lines.empty()) << "text appended before the pane has a line";
    lines.back().push_back(Run{a.TextColor, a.BackColor, a.Style, std::string(text)});
  }
  void DeleteLines(int first, int last) override {
    lines.erase(lines.begin() + first, lines.begin() + last + 1);
  }
  void ShowNewestLine() override { ++shown; }

  std::vector<Line> lines;
  int shown = 0;
};

Run W(std::string s) { return Run{0xFFFFFF, 0, 0, std::move(s)}; }
Run C(TColor text, TColor back, std::string s, std::uint8_t style = 0) {
  return Run{text, back, style, std::move(s)};
}

struct SplitCase {
  const char* name;
  std::vector<std::string> blocks;
  bool strip;
  std::vector<Line> lines;
  std::vector<std::string> recent;
};

// Failures name the case, not its bytes.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitterTable : public ::testing::TestWithParam<SplitCase> {};

// In place of a block: the server pauses long enough to end its write, falls
// quiet, or stops past the bound of a stalled status line; the window
// settles what the pause decided.
const std::string Pause = "<pause>";
const std::string Quiet = "<quiet>";
const std::string Stalled = "<stalled>";
// The user types "look"; the connection is reset.
const std::string Look = "<look>";
const std::string Ga = "<GA>";
const std::string Reset = "<reset>";

std::chrono::milliseconds PauseOf(const std::string& block) {
  if (block == Pause) return ReceiveSplitter::WriteGap + std::chrono::milliseconds(10);
  if (block == Quiet) return ReceiveSplitter::QuietTime + std::chrono::milliseconds(10);
  if (block == Stalled) return ReceiveSplitter::StallBound + std::chrono::milliseconds(10);
  return std::chrono::milliseconds(0);
}

TEST_P(SplitterTable, PaneRunsAndRecentLinesMatch) {
  const SplitCase& c = GetParam();
  RecordingPane pane;
  ReceiveSplitter splitter(pane);
  int shown = 0;
  ReceiveSplitter::TimePoint now{};
  for (const std::string& block : c.blocks) {
    if (block == Look) {
      splitter.CommandSent(now, c.strip, 0);
      EchoCommand(pane, "look");
    } else if (block == Reset) {
      // Shown when something was held, or a line was left open.
      shown += splitter.HoldsText() || !pane.lines.back().empty();
      splitter.ResetStream(c.strip, 0);
    } else if (const auto pause = PauseOf(block); pause.count() > 0) {
      now += pause;
      const bool held = splitter.HoldsText();
      splitter.Settle(now, c.strip, 0);
      shown += held;
    } else {
      // "<GA>" inside a block: the server's telnet GA (or EOR) stood there.
      std::string text = block;
      std::vector<std::size_t> promptEnds;
      for (std::size_t at; (at = text.find(Ga)) != std::string::npos;) {
        promptEnds.push_back(at);
        text.erase(at, Ga.size());
      }
      splitter.Receive(text, now, c.strip, 0, promptEnds);
      ++shown;
    }
  }
  EXPECT_EQ(pane.lines, c.lines);
  std::vector<std::string> recent(splitter.GetRecentLines().begin(), splitter.GetRecentLines().end());
  EXPECT_EQ(recent, c.recent);
  EXPECT_EQ(pane.shown, shown);
  EXPECT_FALSE(c.blocks.back() == Stalled && splitter.HoldsText()) << "held back past the bound";
}

const std::string Status = "|4|14:30|120,85,0|9|25|60|10|0,0Orc|";

INSTANTIATE_TEST_SUITE_P(
    Receive, SplitterTable,
    ::testing::Values(
        SplitCase{"BlockWithoutCrStaysOnTheLine", {"hello"}, false, {{W("hello")}}, {"hello"}},
        SplitCase{"NextBlockContinuesTheLine", {"ab", "cd"}, false, {{W("ab"), W("cd")}}, {"abcd"}},
        SplitCase{"CrLfEndsALine", {"a\r\nb"}, false, {{W("a")}, {W("b")}}, {"a", "b"}},
        SplitCase{"BareCrEndsALine", {"a\rb"}, false, {{W("a")}, {W("b")}}, {"a", "b"}},
        SplitCase{"LfAloneEndsALine", {"a\nb"}, false, {{W("a")}, {W("b")}}, {"a", "b"}},
        SplitCase{"LfCrIsOneLineEnd", {"a\n\rb\n\r"}, false, {{W("a")}, {W("b")}, {}}, {"a", "b", ""}},
        SplitCase{"CrLfSplitAcrossBlocksIsOneLineEnd", {"a\r", "\nb"}, false, {{W("a")}, {W("b")}}, {"a", "b"}},
        SplitCase{"LfCrSplitAcrossBlocksIsOneLineEnd", {"a\n", "", "\rb"}, false, {{W("a")}, {W("b")}}, {"a", "b"}},
        // The same character twice, or a pair and then its first again, is
        // two line ends: an empty line between.
        SplitCase{"CrLfThenLfIsTwoLineEnds", {"a\r\n\nb"}, false, {{W("a")}, {}, {W("b")}}, {"a", "", "b"}},
        SplitCase{"CrCrIsTwoLineEnds", {"a\r\rb"}, false, {{W("a")}, {}, {W("b")}}, {"a", "", "b"}},
        SplitCase{"LfLfIsTwoLineEnds", {"a\n", "\nb"}, false, {{W("a")}, {}, {W("b")}}, {"a", "", "b"}},
        SplitCase{"LfCrLfCrIsTwoLineEnds", {"a\n\r\n\rb"}, false, {{W("a")}, {}, {W("b")}}, {"a", "", "b"}},
        SplitCase{"EmptyLinesCount", {"\r\n\r\n"}, false, {{}, {}, {}}, {"", "", ""}},
        SplitCase{"RedTextKeepsItsFirstLetters",
                  {"\x1b[31mHello\x1b[0m world"}, false, {{C(0x0000FF, 0, "Hello"), W(" world")}},
                  {"\x1b[31mHello\x1b[0m world"}},
        SplitCase{"EveryForegroundRow",
                  {"\x1b[30ma\x1b[32mb\x1b[33mc\x1b[34md\x1b[35me\x1b[36mf\x1b[37mg"}, false,
                  {{C(0xEEEEEE, 0, "a"), C(0x00FF00, 0, "b"), C(0x00FFFF, 0, "c"), C(0xFF0000, 0, "d"),
                    C(0xFF00FF, 0, "e"), C(0xFFFF00, 0, "f"), C(0xFFFFFF, 0, "g")}},
                  {"\x1b[30ma\x1b[32mb\x1b[33mc\x1b[34md\x1b[35me\x1b[36mf\x1b[37mg"}},
        SplitCase{"Code39IsWhiteBold", {"\x1b[39mX\x1b[31mY\x1b[0mZ"}, false,
                  {{C(0xFFFFFF, 0, "X", fsBold), C(0x0000FF, 0, "Y", fsBold), W("Z")}},
                  {"\x1b[39mX\x1b[31mY\x1b[0mZ"}},
        SplitCase{"BackgroundRowsAreWhiteOnColour",
                  {"\x1b[41ma\x1b[42mb\x1b[44mc\x1b[46md"}, false,
                  {{C(0xFFFFFF, 0x0000FF, "a"), C(0xFFFFFF, 0x00FF00, "b"), C(0xFFFFFF, 0xFF0000, "c"),
                    C(0xFFFFFF, 0xFFFF00, "d")}},
                  {"\x1b[41ma\x1b[42mb\x1b[44mc\x1b[46md"}},
        SplitCase{"ForegroundKeepsTheBackColour", {"\x1b[44m\x1b[33mX"}, false, {{C(0x00FFFF, 0xFF0000, "X")}},
                  {"\x1b[44m\x1b[33mX"}},
        SplitCase{"ReverseIsBlackOnWhite", {"\x1b[7mX"}, false, {{C(0, 0xFFFFFF, "X")}}, {"\x1b[7mX"}},
        SplitCase{"UnknownRowGivesWhiteOnBlack", {"\x1b[44m\x1b[1mX"}, false, {{W("X")}}, {"\x1b[44m\x1b[1mX"}},
        SplitCase{"UnlistedBackgroundShowsNoFinalByte", {"\x1b[43mX"}, false, {{W("X")}}, {"\x1b[43mX"}},
        SplitCase{"LongSequenceIsConsumedWhole", {"\x1b[1;31;40mX"}, false, {{W("X")}}, {"\x1b[1;31;40mX"}},
        SplitCase{"SequenceCutByTheBlockIsCompletedByTheNext", {"a\x1b[3", "2mgreen"}, false,
                  {{W("a"), C(0x00FF00, 0, "green")}}, {"a\x1b[32mgreen"}},
        SplitCase{"EscAloneAtBlockEnd", {"a\x1b", "[34mb"}, false, {{W("a"), C(0xFF0000, 0, "b")}},
                  {"a\x1b[34mb"}},
        SplitCase{"SequenceNeverRunsPastTheLineEnd", {"\x1b[3\r\nX"}, false, {{}, {W("X")}}, {"\x1b[3", "X"}},
        // Nor past the line end of a status line's first part whose second
        // part may follow, with hiding off (all of it is shown at once).
        SplitCase{"SequenceNeverRunsIntoTheNextPartOfAStatusLine", {"Hp 30 " + Status + "0,0Orc\x1b\r\n0,0Rat|\r\n"},
                  false, {{W("Hp 30 " + Status + "0,0Orc")}, {W("0,0Rat|")}, {}},
                  {"Hp 30 " + Status + "0,0Orc\x1b", "0,0Rat|", ""}},
        SplitCase{"ShortEscapeIsConsumed", {"\x1b(BX"}, false, {{W("X")}}, {"\x1b(BX"}},
        SplitCase{"ControlByteEndsAMalformedSequence", {"\x1b[3\x07X"}, false, {{W("X")}}, {"\x1b[3\x07X"}},
        // A bell, a delete or the NUL a server puts after a bare line end is
        // neither shown nor saved; a TAB is text. The recent lines keep what
        // was sent.
        SplitCase{"ControlBytesAreNotText",
                  {std::string("a\x07" "b\x01" "c\x7f\td\r\0e\x1b\x02" "f", 14)}, true,
                  {{W("abc\td")}, {W("e"), W("f")}},
                  {"a\x07" "b\x01" "c\x7f\td", std::string("\0e\x1b\x02" "f", 5)}},
        SplitCase{"StatusLineIsHiddenAndTheTextContinuesItsLine",
                  {"prompt> " + Status + "\r\nYou see a tree.\r\n"}, true,
                  {{W("prompt> "), W("You see a tree.")}, {}},
                  {"prompt> " + Status + "\rYou see a tree.", ""}},
        SplitCase{"StatusLineShownWhileHidingIsOff", {"prompt> " + Status + "\r\n"}, false,
                  {{W("prompt> " + Status)}, {}}, {"prompt> " + Status, ""}},
        SplitCase{"ColouredPromptBeforeTheStatusLine", {"\x1b[32mHP \x1b[0m" + Status + "\r\nnext"}, true,
                  {{C(0x00FF00, 0, "HP "), W("next")}}, {"\x1b[32mHP \x1b[0m" + Status + "\rnext"}},
        // Nothing of a coloured monster stays, not even its colour.
        SplitCase{"ColouredMonsterLeavesNothing",
                  {"Hp 30 |4|14:30|120,85,0|9|25|60|10|0,0\x1b[31mvillager\x1b[0m|\r\n> "}, true,
                  {{W("Hp 30 "), W("> ")}},
                  {"Hp 30 |4|14:30|120,85,0|9|25|60|10|0,0\x1b[31mvillager\x1b[0m|\r> "}},
        // Server text with a "|" that holds no status line is shown whole,
        // in its colours, and its line end starts a new line.
        SplitCase{"HelpLineWithBars",
                  {"\x1b[33mCommands:\x1b[0m time <hour>, weather <clear|cloudy|rain|fog|storm>, quit\r\n> "}, true,
                  {{C(0x00FFFF, 0, "Commands:"), W(" time <hour>, weather <clear|cloudy|rain|fog|storm>, quit")},
                   {W("> ")}},
                  {"\x1b[33mCommands:\x1b[0m time <hour>, weather <clear|cloudy|rain|fog|storm>, quit", "> "}},
        SplitCase{"SayWithABar", {"You say, \"Use the a|b switch, ok\"\r\n"}, true,
                  {{W("You say, \"Use the a|b switch, ok\"")}, {}}, {"You say, \"Use the a|b switch, ok\"", ""}},
        SplitCase{"TableRow", {"| Str 18 | Dex 12 |\r\n"}, true, {{W("| Str 18 | Dex 12 |")}, {}},
                  {"| Str 18 | Dex 12 |", ""}},
        SplitCase{"BarInAColouredRun", {"x|y\x1b[0m plain\r\n"}, true, {{W("x|y"), W(" plain")}, {}},
                  {"x|y\x1b[0m plain", ""}},
        SplitCase{"MalformedStatusLineIsShown", {"Hp 30 |4|xx:00|120,85,0|9|25|60|2|\r\n"}, true,
                  {{W("Hp 30 |4|xx:00|120,85,0|9|25|60|2|")}, {}}, {"Hp 30 |4|xx:00|120,85,0|9|25|60|2|", ""}},
        SplitCase{"StatusLineTooShortToBeReadIsShown", {"xx|4|12:00|1,2,0|9|0|0|0|\r\n"}, true,
                  {{W("xx|4|12:00|1,2,0|9|0|0|0|")}, {}}, {"xx|4|12:00|1,2,0|9|0|0|0|", ""}},
        // An empty field ends the status line; what follows is shown, and so
        // is its line end.
        SplitCase{"TextAfterTheStatusLinesEnd", {"Hp 30 " + Status + "|after\r\nnext\r\n"}, true,
                  {{W("Hp 30 "), W("after")}, {W("next")}, {}}, {"Hp 30 " + Status + "|after", "next", ""}},
        // A prompt sent again without a line end: both status lines go, both
        // prompts stay.
        SplitCase{"PromptSentAgainWithoutALineEnd",
                  {"\r\nHp 30 Mv 80 |4|12:00|176,174,0|11|0|0|0|", "Hp 30 Mv 80 |4|23:00|176,174,0|11|0|0|0|"}, true,
                  {{}, {W("Hp 30 Mv 80 "), W("Hp 30 Mv 80 ")}},
                  {"", "Hp 30 Mv 80 |4|12:00|176,174,0|11|0|0|0|Hp 30 Mv 80 |4|23:00|176,174,0|11|0|0|0|"}},
        SplitCase{"MarkerCutAfterAPromptSentAgain",
                  {"Hp 30 " + Status + "Hp 30 |4", "|15:00|120,85,0|9|25|60|10|\r\nnext"}, true,
                  {{W("Hp 30 "), W("Hp 30 "), W("next")}},
                  {"Hp 30 " + Status + "Hp 30 |4|15:00|120,85,0|9|25|60|10|\rnext"}},
        // What may still become a status line waits for the rest; the rest of
        // the line is shown at once.
        SplitCase{"StatusLineStillArrivingWaits", {"Hp 30 |4|12:00|1,2"}, true, {{W("Hp 30 ")}},
                  {"Hp 30 |4|12:00|1,2"}},
        SplitCase{"CutMarkerWaits", {"Hp 30 |"}, true, {{W("Hp 30 ")}}, {"Hp 30 |"}},
        SplitCase{"PromptWithABarIsShownAtOnce", {"Choose a|b> "}, true, {{W("Choose a|b> ")}}, {"Choose a|b> "}},
        SplitCase{"WaitingTextShownOnceItIsNoStatusLine", {"Hp 30 |4|12:00|1,2", ",0|x|y> "}, true,
                  {{W("Hp 30 "), W("|4|12:00|1,2,0|x|y> ")}}, {"Hp 30 |4|12:00|1,2,0|x|y> "}},
        // Once the status line stood whole, text after it without a "|" is
        // the next line's and is shown at its line end.
        SplitCase{"TextAfterAWholeStatusLineInALaterWrite", {"Hp 30 " + Status, Pause, "You are hungry.\r\n"}, true,
                  {{W("Hp 30 "), W("You are hungry.")}, {}}, {"Hp 30 " + Status + "You are hungry.", ""}},
        // A status line broken by a line end is hidden with its second part
        // and the line end between, as the reader joins them.
        SplitCase{"StatusLineBrokenByALineEnd", {"Hp 30 " + Status + "0,0To\r\nwn_guard|\r\nnext\r\n"}, true,
                  {{W("Hp 30 "), W("next")}, {}}, {"Hp 30 " + Status + "0,0To\rwn_guard|\rnext", ""}},
        SplitCase{"StatusLineBrokenByALineEndOverTwoBlocks",
                  {"Hp 30 " + Status + "0,0To\r\nwn_guard|", "\r\nnext"}, true, {{W("Hp 30 "), W("next")}},
                  {"Hp 30 " + Status + "0,0To\rwn_guard|\rnext"}},
        SplitCase{"BrokenLineWhoseFirstPartAloneIsNoStatusLine", {"Hp 30 |4|12:00|1,2,0|9|0|0\r\n|0|0,0Orc|\r\n"},
                  true, {{W("Hp 30 ")}}, {"Hp 30 |4|12:00|1,2,0|9|0|0\r|0|0,0Orc|\r"}},
        SplitCase{"NextLineWithoutABarIsNoSecondPart", {"Hp 30 |4|12:00|1,2,0|9|0|0\r\nYou see.\r\n"}, true,
                  {{W("Hp 30 "), W("|4|12:00|1,2,0|9|0|0")}, {W("You see.")}, {}},
                  {"Hp 30 |4|12:00|1,2,0|9|0|0", "You see.", ""}},
        // A second part may begin in the next block, but nothing waits for
        // it once the server falls quiet: the line end is shown then.
        SplitCase{"SecondPartInTheNextBlock", {"Hp 30 " + Status + "0,0To\r\n", "wn_guard|\r\nnext"}, true,
                  {{W("Hp 30 "), W("next")}}, {"Hp 30 " + Status + "0,0To\rwn_guard|\rnext"}},
        SplitCase{"NoSecondPartBegunWhenTheServerFallsQuiet", {"Hp 30 " + Status + "|after\r\n", Quiet}, true,
                  {{W("Hp 30 "), W("after")}, {}}, {"Hp 30 " + Status + "|after", ""}},
        SplitCase{"NoSecondPartBegunInTheNextBlock", {"Hp 30 " + Status + "0,0To\r\n", "> ", Pause}, true,
                  {{W("Hp 30 "), W("> ")}}, {"Hp 30 " + Status + "0,0To\r> "}},
        // Quiet while a second part arrives: it is shown as it stands, and
        // as it comes from then on.
        SplitCase{"SecondPartWithoutItsLineEndWhenTheServerFallsQuiet",
                  {"Hp 30 " + Status + "0,0To\r\nwn_guard|", Quiet, "\r\nnext"}, true,
                  {{W("Hp 30 "), W("wn_guard|")}, {W("next")}},
                  {"Hp 30 " + Status + "0,0To\rwn_guard|", "next"}},
        SplitCase{"StatusLineWithoutItsLastBarThenText", {"Hp 30 " + Status + "0,0Orc\r\nYou see.\r\n"}, true,
                  {{W("Hp 30 "), W("You see.")}, {}}, {"Hp 30 " + Status + "0,0Orc\rYou see.", ""}},
        // The prompt after it is shown once the write is over, not when a line
        // end comes.
        SplitCase{"StatusLineWithoutItsLastBarThenAPrompt", {"Hp 30 " + Status + "0,0Orc\r\n> ", Pause}, true,
                  {{W("Hp 30 "), W("> ")}}, {"Hp 30 " + Status + "0,0Orc\r> "}},
        SplitCase{"MonsterInALaterBlockThanItsStatusLine", {"Hp 30 " + Status, "0,0\x1b[31mRa", "t\x1b[0m|\r\nnext"},
                  true, {{W("Hp 30 "), W("next")}}, {"Hp 30 " + Status + "0,0\x1b[31mRat\x1b[0m|\rnext"}},
        SplitCase{"MonsterCutByTheBlockWaits", {"Hp 30 " + Status + "0,0Ra", "t|\r\nnext"}, true,
                  {{W("Hp 30 "), W("next")}}, {"Hp 30 " + Status + "0,0Rat|\rnext"}},
        // A prompt after a status line that stood whole, with no line end:
        // the server waits for the user, so the pane must not wait for it.
        SplitCase{"PromptAfterAWholeStatusLineShownWhenTheServerFallsQuiet",
                  {"Hp 30 |4|12:00|1,2,0|9|0|0|0|", Quiet, "> ", Quiet}, true, {{W("Hp 30 "), W("> ")}},
                  {"Hp 30 |4|12:00|1,2,0|9|0|0|0|> "}},
        // A status line begun waits across the quiet, and only past the
        // bound shows what arrived of it as text.
        SplitCase{"StatusLineStalledWaitsAcrossTheQuiet", {"Hp 30 |4|12:00|1,2", Quiet}, true, {{W("Hp 30 ")}},
                  {"Hp 30 |4|12:00|1,2"}},
        SplitCase{"StatusLineStalledPastTheBoundIsShownAsText", {"Hp 30 |4|12:00|1,2", Stalled}, true,
                  {{W("Hp 30 "), W("|4|12:00|1,2")}}, {"Hp 30 |4|12:00|1,2"}},
        SplitCase{"StatusLineStalledThenItsRest", {"Hp 30 |4|13:0", Quiet, "0|1,2,0|9|0|0|0|0,0Orc|\r\nnext"}, true,
                  {{W("Hp 30 "), W("next")}}, {"Hp 30 |4|13:00|1,2,0|9|0|0|0|0,0Orc|\rnext"}},
        // Text left open when the write ends is new text: shown, with what
        // follows, and no monster.
        SplitCase{"TextLeftOpenWhenTheWriteEndsIsNewText", {"Hp 30 " + Status, "0,0Ra", Quiet, "t|\r\nnext"}, true,
                  {{W("Hp 30 "), W("0,0Ra"), W("t|")}, {W("next")}}, {"Hp 30 " + Status + "0,0Rat|", "next"}},
        // A line with bars in a later write than a prompt-style status line
        // is new text, shown whole; so is the answer to a command.
        SplitCase{"TellInALaterWriteAfterAPrompt",
                  {"Hp 30 |4|12:00|176,174,0|11|0|0|0|", Quiet, "Tell from Bob: meet me at the inn | ok?\r\nnext\r\n"},
                  true, {{W("Hp 30 "), W("Tell from Bob: meet me at the inn | ok?")}, {W("next")}, {}},
                  {"Hp 30 |4|12:00|176,174,0|11|0|0|0|Tell from Bob: meet me at the inn | ok?", "next", ""}},
        SplitCase{"TableAfterAPromptAndACommand",
                  {"Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|", Look, "| Name | Level |\r\nName | Level | Class |\r\n"},
                  true, {{W("Hp 30 "), W("look")}, {W("| Name | Level |")}, {W("Name | Level | Class |")}, {}},
                  {"Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|| Name | Level |", "Name | Level | Class |", ""}},
        // A second part cut by the blocks of its write is hidden whole; one
        // in a later write is new text.
        SplitCase{"SecondPartCutByTheBlocks", {"Hp 30 " + Status + "0,0To\r\nwn_gu", "ard|\r\n"}, true,
                  {{W("Hp 30 ")}}, {"Hp 30 " + Status + "0,0To\rwn_guard|\r"}},
        SplitCase{"SecondPartInALaterWriteIsNewText", {"Hp 30 " + Status + "0,0Orc\r\n", Quiet, "|0,0Guard|\r\n"},
                  true, {{W("Hp 30 "), W("|0,0Guard|")}, {}}, {"Hp 30 " + Status + "0,0Orc\r|0,0Guard|", ""}},
        // What may begin a marker comes before the echo of a command.
        SplitCase{"CutMarkerBeforeTheEcho", {"Exits: north|south|", Look}, true,
                  {{W("Exits: north|south"), W("|"), W("look")}, {}}, {"Exits: north|south|"}},
        // The connection's end settles a prompt-style status line as the
        // quiet does: its monster stays hidden.
        SplitCase{"ResetAfterAPromptStyleStatusLine", {"Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|", Reset}, true,
                  {{W("Hp 30 ")}, {}}, {"Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|", ""}},
        // Lines ended by LF alone, or LF CR, after a status line: each line
        // end ends the monsters as CR LF does.
        SplitCase{"LfEndedLinesAfterAStatusLine",
                  {"D2 Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|\nD3 Tell from Bob: hi | there\nD4 plain after\n"}, true,
                  {{W("D2 Hp 30 "), W("D3 Tell from Bob: hi | there")}, {W("D4 plain after")}, {}},
                  {"D2 Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|\rD3 Tell from Bob: hi | there", "D4 plain after", ""}},
        SplitCase{"LfEndedLinesAfterAStatusLineThenCrLf",
                  {"D5 Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|\nD6 You see a tree.\nD7 A rat | arrives.\r\n"}, true,
                  {{W("D5 Hp 30 "), W("D6 You see a tree.")}, {W("D7 A rat | arrives.")}, {}},
                  {"D5 Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|\rD6 You see a tree.", "D7 A rat | arrives.", ""}},
        SplitCase{"LfCrEndedLinesAfterAStatusLine",
                  {"Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|\n\rYou see.\n", "\rnext\n\r"}, true,
                  {{W("Hp 30 "), W("You see.")}, {W("next")}, {}},
                  {"Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|\rYou see.", "next", ""}},
        // A prompt end the server marks ends its write whatever the time:
        // what follows in the same block is new text, never a monster.
        SplitCase{"TellAfterAPromptEndedByGaInTheSameBlock",
                  {"G4 Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|<GA>G4x Tell: same block\r\n"}, true,
                  {{W("G4 Hp 30 "), W("G4x Tell: same block")}, {}},
                  {"G4 Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|G4x Tell: same block", ""}},
        SplitCase{"GaAloneEndsTheWrite", {"Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc", "<GA>", "|x\r\n"}, true,
                  {{W("Hp 30 "), W("0,0Orc"), W("|x")}, {}}, {"Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|x", ""}},
        // A status line begun waits across the prompt end as across a
        // pause; a cut marker waits for the quiet.
        SplitCase{"BegunStatusLineWaitsAcrossAGa", {"Hp 30 |4|12:00|1,2<GA>", ",0|9|0|0|0|0,0Orc|\r\nnext"}, true,
                  {{W("Hp 30 "), W("next")}}, {"Hp 30 |4|12:00|1,2,0|9|0|0|0|0,0Orc|\rnext"}},
        SplitCase{"CutMarkerWaitsForTheQuietAfterAGa", {"Exits: north|<GA>", Quiet}, true,
                  {{W("Exits: north"), W("|")}}, {"Exits: north|"}},
        // Hiding off, nothing waits and nothing is hidden.
        SplitCase{"GaWithHidingOff", {"Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|<GA>> "}, false,
                  {{W("Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|"), W("> ")}},
                  {"Hp 30 |4|12:00|176,174,0|11|0|0|0|0,0Orc|> "}},
        SplitCase{"NothingHeldNothingShown", {"You see.\r\n> ", Quiet, Quiet}, true, {{W("You see.")}, {W("> ")}},
                  {"You see.", "> "}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Each bound decides at its pause exactly, not a millisecond before: the
// deadline asked for is the bound, a settle a millisecond short of it keeps
// the text back, and text arriving a millisecond short of it is still the
// same write. The bounds are the rule's numbers, written here as they
// stand, not read from the code under test.
struct BoundCase {
  const char* name;
  std::string held;  // what waits
  std::chrono::milliseconds bound;
  std::string next;            // arriving after the pause
  std::string shownWithin;     // the pane's text when it came within the bound
  std::string shownAtTheBound;  // when it came at the bound
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class BoundTable : public ::testing::TestWithParam<BoundCase> {};

std::string PaneText(const RecordingPane& pane) {
  std::string text;
  for (const Line& line : pane.lines) text += Text(line) + "/";
  return text;
}

TEST_P(BoundTable, DecidesAtTheBoundNotBefore) {
  const BoundCase& c = GetParam();
  using std::chrono::milliseconds;
  const ReceiveSplitter::TimePoint start{};
  {
    RecordingPane pane;
    ReceiveSplitter splitter(pane);
    splitter.Receive(c.held, start, true, 0);
    ASSERT_EQ(splitter.Deadline(), start + c.bound);
    const std::string before = PaneText(pane);
    splitter.Settle(start + c.bound - milliseconds(1), true, 0);
    EXPECT_EQ(PaneText(pane), before) << "settled a millisecond early";
    EXPECT_TRUE(splitter.HoldsText());
    splitter.Receive(c.next, start + c.bound - milliseconds(1), true, 0);
    EXPECT_EQ(PaneText(pane), c.shownWithin);
  }
  {
    RecordingPane pane;
    ReceiveSplitter splitter(pane);
    splitter.Receive(c.held, start, true, 0);
    splitter.Receive(c.next, start + c.bound, true, 0);
    EXPECT_EQ(PaneText(pane), c.shownAtTheBound);
  }
  {
    // The window's timer at the deadline settles the same.
    RecordingPane pane;
    ReceiveSplitter splitter(pane);
    splitter.Receive(c.held, start, true, 0);
    splitter.Settle(*splitter.Deadline(), true, 0);
    splitter.Receive(c.next, start + c.bound, true, 0);
    EXPECT_EQ(PaneText(pane), c.shownAtTheBound);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, BoundTable,
    ::testing::Values(
        // The write's end: an open token is a monster within it, new text after it.
        BoundCase{"WriteGap", "Hp 30 " + Status + "0,0Ra", std::chrono::milliseconds(50), "t|\r\n",
                  "Hp 30 /", "Hp 30 0,0Rat|//"},
        // The quiet: a cut marker may still begin a status line within it.
        BoundCase{"QuietTime", "Hp 30 |4", std::chrono::milliseconds(200), "|12:00|1,2,0|9|0|0|0|\r\n", "Hp 30 /",
                  "Hp 30 |4|12:00|1,2,0|9|0|0|0|//"},
        // The stall: a begun status line waits for its rest within it.
        BoundCase{"StallBound", "Hp 30 |4|12:00|1,2", std::chrono::milliseconds(3000), ",0|9|0|0|0|\r\n", "Hp 30 /",
                  "Hp 30 |4|12:00|1,2,0|9|0|0|0|//"}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

TEST(ReceiveSplitter, RecentLinesKeepTheNewest24WithTheOpenLineLast) {
  RecordingPane pane;
  ReceiveSplitter splitter(pane);
  std::string block;
  for (int i = 0; i < 30; ++i) block += "line " + std::to_string(i) + "\r\n";
  block += "partial";
  splitter.Receive(block, {}, false, 0);
  const auto& recent = splitter.GetRecentLines();
  ASSERT_EQ(recent.size(), ReceiveSplitter::RecentLineCount);
  EXPECT_EQ(recent.front(), "line 7");
  EXPECT_EQ(recent.back(), "partial");
}

TEST(ReceiveSplitter, LineLimitKeepsTheNewestTenth) {
  RecordingPane pane;
  ReceiveSplitter splitter(pane);
  std::string block;
  for (int i = 0; i < 5000; ++i) block += std::to_string(i) + "\r\n";
  splitter.Receive(block, {}, false, 5000);  // 5001 lines with the open one
  ASSERT_EQ(pane.LineCount(), 500);
  EXPECT_EQ(pane.lines.front(), Line{W("4501")});
  EXPECT_TRUE(pane.lines.back().empty());
}

TEST(ReceiveSplitter, LineLimitAtOrUnderTheCountOrDisabledKeepsEverything) {
  for (int limit : {0, -1, 5001}) {
    RecordingPane pane;
    ReceiveSplitter splitter(pane);
    std::string block;
    for (int i = 0; i < 5000; ++i) block += "x\r\n";
    splitter.Receive(block, {}, false, limit);
    EXPECT_EQ(pane.LineCount(), 5001) << limit;
  }
}

TEST(ReceiveSplitter, TinyLineLimitKeepsTheLineBeingReceived) {
  RecordingPane pane;
  ReceiveSplitter splitter(pane);
  splitter.Receive("a\r\nb\r\nc", {}, false, 1);
  EXPECT_EQ(pane.lines, (std::vector<Line>{{W("c")}}));
}

TEST(ReceiveSplitter, ALineWithoutEndIsBrokenAtTheBoundAndItsRecentEntryKeepsTheEnd) {
  RecordingPane pane;
  ReceiveSplitter splitter(pane);
  const std::size_t bound = MaxPaneLineLength;
  // Two and a half bounds of text in receive-sized blocks, red from the
  // eighth character of the second pane line on, then a prompt.
  const std::string text(bound * 2 + bound / 2, 'x');
  const std::string stream = text.substr(0, bound + 7) + "\x1b[31m" + text.substr(bound + 7) + "Password: ";
  for (std::size_t at = 0; at < stream.size(); at += 32768) splitter.Receive(stream.substr(at, 32768), {}, false, 0);

  ASSERT_EQ(pane.LineCount(), 3);
  EXPECT_EQ(Text(pane.lines[0]), std::string(bound, 'x'));
  EXPECT_EQ(Text(pane.lines[1]), std::string(bound, 'x'));
  EXPECT_EQ(Text(pane.lines[2]), std::string(bound / 2, 'x') + "Password: ");
  EXPECT_EQ(pane.lines[1].front(), W("xxxxxxx"));
  for (const Line* line : {&pane.lines[1], &pane.lines[2]})
    EXPECT_EQ(line->back().text, 0x0000FFu);
  // One recent entry, holding the end of the line: the prompt is seen.
  ASSERT_EQ(splitter.GetRecentLines().size(), 1u);
  const std::string& recent = splitter.GetRecentLines().back();
  EXPECT_EQ(recent.size(), ReceiveSplitter::MaxRecentLineLength);
  EXPECT_EQ(recent, stream.substr(stream.size() - ReceiveSplitter::MaxRecentLineLength));
  EXPECT_TRUE(LineAsksForPassword(pane.LastLine(PasswordTestLength)));

  splitter.Receive("\r\nnext", {}, false, 0);
  EXPECT_EQ(Text(pane.lines.back()), "next");
  EXPECT_EQ(splitter.GetRecentLines().back(), "next");
}

TEST(ReceiveSplitter, PaneTextStaysWithinItsBoundWhateverTheLineLimit) {
  RecordingPane pane;
  ReceiveSplitter splitter(pane);
  std::string block;
  for (int i = 0; i < 400; ++i) block += std::string(1000, static_cast<char>('a' + i % 26)) + "\r\n";
  std::size_t most = 0;
  const int blocks = static_cast<int>(ReceiveSplitter::MaxPaneText / block.size()) + 2;
  for (int i = 0; i < blocks; ++i) {
    splitter.Receive(block, {}, false, 0);
    most = std::max(most, pane.TextLength());
  }
  EXPECT_LE(most, ReceiveSplitter::MaxPaneText);
  EXPECT_LT(pane.LineCount(), blocks * 400 + 1);
  // Whole lines go, the oldest first: the newest stay as received.
  ASSERT_GE(pane.LineCount(), 3);
  EXPECT_EQ(Text(pane.lines[pane.lines.size() - 2]), std::string(1000, 'a' + 399 % 26));
  EXPECT_EQ(Text(pane.lines.front()).size(), 1000u);
}

TEST(EchoCommand, ShowsTheWholeCommandAndEndsTheLine) {
  for (const char* command : {"look", "", "say Use the a|b switch, ok", "@pemit me=| Str 18 | Dex 12 |"}) {
    RecordingPane pane;
    pane.AddLine();
    EchoCommand(pane, command);
    const std::vector<Line> expected = *command ? std::vector<Line>{{W(command)}, {}} : std::vector<Line>{{}, {}};
    EXPECT_EQ(pane.lines, expected) << command;
  }
}

// However the blocks cut the text, the pane and the recent lines come out
// as when it arrives at once.
TEST(ReceiveSplitter, TextCutAtAnyByteGivesTheSameLines) {
  const std::string status = "\x1b[32mHp 30\x1b[0m |4|12:00|1,2,0|9|0|0|0|0,0\x1b[31mrat\x1b[0m|0,0Orc|";
  const std::string prompt = "\x1b[32m> \x1b[0m";
  const std::string text = "You see. <a|b>\r\n" + status + "\r\n" + prompt;
  auto texts = [](const RecordingPane& pane) {
    std::vector<std::string> lines;
    for (const Line& line : pane.lines) lines.push_back(Text(line));
    return lines;
  };
  const std::vector<std::string> expected = {"You see. <a|b>", "Hp 30 > "};
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    RecordingPane pane;
    ReceiveSplitter splitter(pane);
    splitter.Receive(text.substr(0, cut), {}, true, 0);
    splitter.Receive(text.substr(cut), {}, true, 0);
    EXPECT_EQ(texts(pane), expected) << "cut at " << cut;
    EXPECT_EQ(pane.lines.back().back().text, 0x00FF00u) << "cut at " << cut;
    const std::vector<std::string> recent(splitter.GetRecentLines().begin(), splitter.GetRecentLines().end());
    EXPECT_EQ(recent, (std::vector<std::string>{"You see. <a|b>", status + "\r" + prompt})) << "cut at " << cut;
  }
}

// A byte per block, the pane and the recent lines come out as when the text
// arrives at once: what is read again block by block is read alike.
TEST(ReceiveSplitter, TextAByteAtATimeGivesTheSameLines) {
  const std::string status = "Hp 30 |4|12:00|1,2,0|9|0|0|0|0,0\x1b[31mrat\x1b[0m|0,0Orc|";
  const std::string texts[] = {
      "You see. <a|b>\r\n" + status + "\r\n\x1b[32m> \x1b[0m",
      // A prompt with its status line again and again, no line end between.
      "\r\n" + status + status + "Hp 30 |4|13:00|1,2,0|9|0|0|0|" + status,
      // Status lines among text with bars, one of them malformed.
      "a|b|c " + status + "x|y|4|z " + status + "\r\n| Str 18 | Hp |4|bad| " + status + "tail|\r\n",
  };
  auto feed = [](const std::string& text, bool byteAtATime) {
    RecordingPane pane;
    ReceiveSplitter splitter(pane);
    if (byteAtATime)
      for (char c : text) splitter.Receive(std::string_view(&c, 1), {}, true, 0);
    else
      splitter.Receive(text, {}, true, 0);
    std::vector<std::string> lines;
    for (const Line& line : pane.lines) lines.push_back(Text(line));
    lines.insert(lines.end(), splitter.GetRecentLines().begin(), splitter.GetRecentLines().end());
    return lines;
  };
  for (const std::string& text : texts) EXPECT_EQ(feed(text, true), feed(text, false)) << text;
}

// A connection ends and the next one starts: what waited of the first is
// settled as it stands (hidden only while hiding is on), nothing of it
// continues into the second, and the second starts on a line of its own.
struct ConnectionCase {
  const char* name;
  std::string first;
  bool strip;
  std::string second;
  std::vector<std::string> pane;
  std::vector<std::string> recent;
  bool statusLine;  // a status line is read
};

void PrintTo(const ConnectionCase& c, std::ostream* out) { *out << c.name; }

class ConnectionEnds : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(ConnectionEnds, TheNextConnectionStartsAfresh) {
  const ConnectionCase& c = GetParam();
  RecordingPane pane;
  ReceiveSplitter splitter(pane);
  splitter.Receive(c.first, {}, c.strip, 0);
  splitter.ResetStream(c.strip, 0);
  EXPECT_FALSE(splitter.HoldsText());
  EXPECT_EQ(splitter.Deadline(), std::nullopt);
  splitter.Receive(c.second, ReceiveSplitter::TimePoint{} + std::chrono::seconds(10), c.strip, 0);
  std::vector<std::string> lines;
  for (const Line& line : pane.lines) lines.push_back(Text(line));
  EXPECT_EQ(lines, c.pane);
  EXPECT_EQ(std::vector<std::string>(splitter.GetRecentLines().begin(), splitter.GetRecentLines().end()), c.recent);
  EXPECT_EQ(splitter.GetStatusLine() != nullptr, c.statusLine);
}

INSTANTIATE_TEST_SUITE_P(
    Reset, ConnectionEnds,
    ::testing::Values(
        // Cut inside the position: the rest in the next connection is no
        // part of it.
        ConnectionCase{"StatusLineCutByTheEnd", "K1 Hp 30 |4|12:00|176,1", true, "74,0|11|0|0|0|\r\n",
                       {"K1 Hp 30 |4|12:00|176,1", "74,0|11|0|0|0|", ""},
                       {"K1 Hp 30 |4|12:00|176,1", "74,0|11|0|0|0|", ""}, false},
        ConnectionCase{"StatusLineCutByTheEndHidingOff", "K1 Hp 30 |4|12:00|176,1", false, "74,0|11|0|0|0|\r\n",
                       {"K1 Hp 30 |4|12:00|176,1", "74,0|11|0|0|0|", ""},
                       {"K1 Hp 30 |4|12:00|176,1", "74,0|11|0|0|0|", ""}, false},
        // A first part waiting for a second that may follow, hiding off:
        // nothing hidden, no line joined across the connections.
        ConnectionCase{"BrokenStatusLineHidingOff", "Hp 30 |4|12:00|1,2,0|9|0|0\r\nxx", false, "yy\r\n",
                       {"Hp 30 |4|12:00|1,2,0|9|0|0", "xx", "yy", ""}, {"Hp 30 |4|12:00|1,2,0|9|0|0", "xx", "yy", ""},
                       false},
        ConnectionCase{"BrokenStatusLine", "Hp 30 " + Status + "0,0To\r\n", true, "> ",
                       {"Hp 30 ", "> "}, {"Hp 30 " + Status + "0,0To\r", "> "}, true},
        // A half-received colour sequence is dropped: its rest is text.
        ConnectionCase{"HalfReceivedSequence", "a\x1b[3", true, "2m", {"a", "2m"}, {"a\x1b[3", "2m"}, false},
        // A line end of two characters is not completed by the next
        // connection's first character.
        ConnectionCase{"HalfReceivedLineEnd", "a\r", true, "\nb", {"a", "", "b"}, {"a", "", "b"}, false},
        ConnectionCase{"NothingOpen", "You see.\r\n", true, "next", {"You see.", "next"}, {"You see.", "next"},
                       false}),
    [](const ::testing::TestParamInfo<ConnectionCase>& info) { return std::string(info.param.name); });

// The line after a status line that may go on in it grows past what a
// status line can be: both are shown, each on its line, though the first
// has left the recent lines' bound.
TEST(ReceiveSplitter, SecondPartTooLongToWaitFor) {
  RecordingPane pane;
  ReceiveSplitter splitter(pane);
  const std::string first = "Hp 30 |4|12:00|1,2,0|9|0|0";
  const std::string part = std::string(MaxStatusLineLength / 4 - 1, 'x') + "|";
  splitter.Receive(first + "\r\n" + part, {}, true, 0);
  for (int i = 0; i < 3; ++i) splitter.Receive(part, {}, true, 0);
  splitter.Receive("yyyy|", {}, true, 0);
  splitter.Receive("\r\nnext", {}, true, 0);
  ASSERT_EQ(pane.LineCount(), 4);
  EXPECT_EQ(Text(pane.lines[0]), first);
  EXPECT_EQ(Text(pane.lines[1]) + Text(pane.lines[2]), part + part + part + part + "yyyy|");
  EXPECT_EQ(Text(pane.lines[3]), "next");
  const std::deque<std::string>& recent = splitter.GetRecentLines();
  ASSERT_GE(recent.size(), 2u);
  EXPECT_EQ(recent.back(), "next");
  EXPECT_TRUE(recent[recent.size() - 2].ends_with("xx|yyyy|"));
}

// A line is read for status lines up to its first MaxStatusLineLength
// bytes, wherever the block that crosses the mark is cut: a status line
// before the mark stands, one that crosses it or lies past it is text.
TEST(ReceiveSplitter, StatusLinesAboutTheLongLineMarkWhateverTheCut) {
  const std::size_t mark = MaxStatusLineLength;
  const std::string before = "Hp 30 |4|12:00|1,2,0|9|0|0|0|0,0Orc|";
  const std::string crossing = "|4|13:00|3,4,0|9|0|0|0|0,0Rat|";
  const std::string past = "|4|14:00|5,6,0|9|0|0|0|0,0Elf|";
  // The crossing status line starts ten bytes before the mark.
  const std::string line = before + std::string(mark - before.size() - 10, 'x') + crossing + "yy" + past;
  const std::string shown = "Hp 30 " + line.substr(before.size());
  for (const std::size_t cut : {std::size_t{0}, mark - 10, mark - 1, mark, mark + 1, mark + 25, line.size() - 1}) {
    RecordingPane pane;
    ReceiveSplitter splitter(pane);
    if (cut > 0) splitter.Receive(line.substr(0, cut), {}, true, 0);
    splitter.Receive(line.substr(cut) + "\r\n", {}, true, 0);
    std::string text;
    for (const Line& l : pane.lines) text += Text(l);
    // The tails say what differs without 16 KB of text.
    EXPECT_TRUE(text == shown) << "cut at " << cut << ": the pane ends \"" << text.substr(text.size() - 80)
                               << "\", not \"" << shown.substr(shown.size() - 80) << "\"";
    ASSERT_NE(splitter.GetStatusLine(), nullptr) << "cut at " << cut;
    EXPECT_EQ(splitter.GetStatusLine()->Report.Time, 12.0) << "cut at " << cut;
    EXPECT_EQ(splitter.GetStatusLine()->Report.Mobs, (std::vector<std::string>{"Orc"})) << "cut at " << cut;
  }
}

TEST(LineAsksForPassword, AnyCaseAnywhere) {
  EXPECT_TRUE(LineAsksForPassword("Password: "));
  EXPECT_TRUE(LineAsksForPassword("  enter your PaSsWoRd"));
  EXPECT_FALSE(LineAsksForPassword("Pass word"));
  EXPECT_FALSE(LineAsksForPassword(""));
}

TEST(DecodeAnsiSequence, ResetOnlyForExactlyEscBracketZeroM) {
  TTextAttributes bold{0x0000FF, fsBold, 0xFF0000};
  EXPECT_EQ(DecodeAnsiSequence("\x1b[0m", bold), DefaultTextAttributes);
  // ESC[0;1m has no row: white on black, style kept.
  EXPECT_EQ(DecodeAnsiSequence("\x1b[0;1m", bold), (TTextAttributes{0xFFFFFF, fsBold, 0}));
  EXPECT_EQ(DecodeAnsiSequence("\x1b[m", bold), (TTextAttributes{0xFFFFFF, fsBold, 0}));
}

}  // namespace
