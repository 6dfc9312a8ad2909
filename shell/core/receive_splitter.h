#pragma once
// The text side of every received block: lines cut at their line ends (CR
// LF, LF CR, CR alone and LF alone are each one, across blocks too), ANSI
// colour sequences turned into text attributes, the short list of recent
// raw lines for the status-line parser, the status lines found as the text
// arrives, hidden status lines and the line limit.
//
// The status lines are found by one reading of their grammar
// (StatusLineScanner) over the line being received. While hiding is on, the
// pane leaves out each status line found, from its marker to its end, and
// shows everything else once it is settled. Each block comes with the time
// it arrived. Where the blocks are cut changes nothing within one write of
// the server (its pieces arrive back to back); a pause of at least WriteGap
// ends the write, and so does a prompt end the server marks (telnet GA or
// EOR); a status line ends with its write: the server's next text is new
// text. What is not settled yet waits:
//   - text after a status line that may still be a monster of it, or a
//     status line broken by a line end whose second part is arriving: until
//     the write ends;
//   - a "|" or "|4" at the end that may begin a marker: until the server
//     has been quiet for at least QuietTime, or a command is sent;
//   - a status line whose fields have begun to arrive: across pauses, until
//     nothing more has come for at least StallBound; only then it shows as
//     text.
// A command sent ends the write as a pause does and shows what only may
// begin a marker, so that the echo comes after the text that came before
// it; the connection's end (ResetStream) settles everything, and the next
// connection's text starts on a line of its own.
//
// The window calls Settle when Deadline() has passed, and CommandSent for a
// command, once every block that arrived before then has been given; text
// arriving later settles what the pause before it decided first. Telnet
// commands alone (a block without text) bring no time: only their prompt
// ends count, and the line limit is applied as after any block.

#include "shell/core/escape_sequence.h"
#include "shell/core/status_line.h"
#include "shell/core/text_pane.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Whether a pane line asks for a password (trimmed, upper-cased, holds "PASSWORD").
bool LineAsksForPassword(std::string_view line);

// A pane line holds at most this much text: a longer line being received is
// broken into pane lines, so no server can make one line without end.
inline constexpr std::size_t MaxPaneLineLength = 16384;

// How much of the pane's last line the password test reads: its end.
inline constexpr std::size_t PasswordTestLength = 1024;

// One run of text into the pane; past MaxPaneLineLength the pane line is
// broken.
void AppendColouredText(TextPane& pane, const TTextAttributes& attributes, std::string_view text);

// The echo of a typed command, whole, in the default colours, then a line
// end. What the user typed never reaches the status-line reader, so nothing
// of it is hidden.
void EchoCommand(TextPane& pane, std::string_view command);

// The ANSI colour table: the attributes after one escape sequence (from the
// ESC through its final byte).
TTextAttributes DecodeAnsiSequence(std::string_view sequence, const TTextAttributes& current);

class ReceiveSplitter {
public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  static constexpr std::size_t RecentLineCount = 24;
  // An entry of the recent lines keeps at most this much of its line: the
  // end, where the status line and a prompt are.
  static constexpr std::size_t MaxRecentLineLength = MaxPaneLineLength;
  // The pane keeps at most this much text, whatever the line limit: past it
  // the oldest lines go until half of it is left. The text document holds
  // what was removed until it compacts, so a flood costs it several times
  // this much for a while.
  static constexpr std::size_t MaxPaneText = 1u << 20;
  // The pieces of one write arrive within a few milliseconds of each other;
  // a tell typed a tenth of a second after a prompt is a later write. A
  // pause of at least this ends the write.
  static constexpr std::chrono::milliseconds WriteGap{50};
  // At least this long without text, and the server has fallen quiet.
  static constexpr std::chrono::milliseconds QuietTime{200};
  // A status line stalled at least this long (a connection that broke off)
  // shows what arrived of it as text.
  static constexpr std::chrono::milliseconds StallBound{3000};

  explicit ReceiveSplitter(TextPane& pane);

  // The receive handler's text side, for a block that arrived at `arrived`
  // (never before the block given last). writeEnds: offsets in the text,
  // in order, after which the server marked the end of a prompt: the write
  // ends there as after a pause. maxLines <= 0 disables the line limit.
  void Receive(std::string_view text, TimePoint arrived, bool stripCoordinates, int maxLines,
               std::span<const std::size_t> writeEnds = {});
  // Settles what the time passed since the last text decides.
  void Settle(TimePoint now, bool stripCoordinates, int maxLines);
  // When Settle has something to decide; nothing while nothing waits.
  std::optional<TimePoint> Deadline() const;
  // A command was sent at `sent`, once every block that arrived before then
  // has been given: what the time passed by then decided is settled, the
  // server's write is over, and what may only begin a marker is shown,
  // before the command's echo.
  void CommandSent(TimePoint sent, bool stripCoordinates, int maxLines);
  // The connection ended or a new one starts: everything waiting is settled
  // as it stands, no half-received sequence or line end is kept, and what
  // comes next starts on a new line.
  void ResetStream(bool stripCoordinates, int maxLines);

  // Whether received text waits to be settled.
  bool HoldsText() const;

  // The newest status line found, while there is one.
  const TReceivedStatusLine* GetStatusLine() const { return FStatusLine ? &*FStatusLine : nullptr; }
  // A malformed status line found since the last call, to report.
  std::string TakeRejected() { return FScanner.TakeRejected(); }

  const std::deque<std::string>& GetRecentLines() const { return FRecentLines; }
  // How many recent lines have been dropped, the oldest first: the first
  // recent line is line number GetDroppedLineCount() of all received, so a
  // line keeps its number while newer ones arrive.
  std::uint64_t GetDroppedLineCount() const { return FDroppedLines; }
  const TTextAttributes& GetTextAttributes() const { return FTextAttributes; }

private:
  // Takes text of one write, cut into its lines.
  void TakeText(std::string_view text, bool stripCoordinates);
  // Takes one segment of a line; returns whether the line end that ends it
  // (if any) is hidden with a status line.
  bool TakeSegment(std::string_view segment, bool lineEnded, bool stripCoordinates);
  // Reads the line being received at the stage and shows what is settled.
  void ReadLine(bool lineEnded, TStatusStage stage, bool stripCoordinates);
  // The second part of a broken status line turned out none: the first
  // line is read as ended, and the second becomes the line being received.
  void EndJoin(bool stripCoordinates);
  // Applies a stage once, until new text comes.
  void SettleAt(TStatusStage stage, bool stripCoordinates);
  void NoteStatusLine(const StatusLineScanner& scanner);
  // The line end of a broken status line's first part, kept as hidden, is
  // shown after all: the pane and the recent lines start a new line.
  void ShowKeptLineEnd();
  void StartLine();
  // Decodes FLine[FShown, upTo) into the pane, leaving out the text (not the
  // colour changes) within hidden spans.
  void Decode(std::size_t upTo, bool hiding, bool lineEnded);
  void DecodeText(std::string_view text, std::size_t at, bool hiding, bool lineEnded);
  void Append(const std::string& run);
  void FinishSequence();
  void TrimRecentLines();
  void TrimPane(int maxLines);

  TextPane& FPane;
  std::deque<std::string> FRecentLines;
  std::uint64_t FDroppedLines = 0;
  TTextAttributes FTextAttributes = DefaultTextAttributes;
  TEscapeSequence FSequence;  // active while one is cut by the end of a block
  // The second character of a two-character line end (LF after CR, CR
  // after LF) when the last text ended with the first; 0 otherwise.
  char FPairedLineEnd = 0;

  // The line being received, as sent since its start (or since a join, see
  // FJoinAt), while it may hold a status line that is read: at most
  // MaxStatusLineLength bytes. FLine[0, FShown) has been given to the pane
  // (hidden text counts as given); FLine[FShown, end) waits.
  std::string FLine;
  std::size_t FShown = 0;
  // A join waiting: npos, or where in FLine the second part of a status
  // line broken by a line end starts, while that part may still turn out
  // to be one (it holds no marker, is not longer than a status line can be,
  // and its line end has not come). FLine[0, FJoinAt) is then the first
  // part; the line end between is not in FLine but kept in the recent line
  // as CR. With hiding on nothing of the second part is shown yet; with it
  // off the second part is shown as it comes.
  std::size_t FJoinAt = std::string::npos;
  // A long line: the line being received grew past MaxStatusLineLength.
  // FLine is then empty, FJoinAt npos, and the rest of the line is shown as
  // it comes until its line end; nothing waits.
  bool FLongLine = false;
  // Where FLine starts in the last recent line (several lines of the server
  // share one there when a status line hid their line ends).
  std::size_t FLineBegin = 0;
  StatusLineScanner FScanner;
  std::uint64_t FNoted = 0;  // the scanner's version FStatusLine holds
  std::optional<TReceivedStatusLine> FStatusLine;
  // When the last text arrived; nothing of the stream has come yet while
  // unset.
  std::optional<TimePoint> FLastText;
  // The stage already applied since the last text: Growing once text came,
  // raised by pauses, a marked prompt end, a command or the connection's
  // end, and never lowered until text comes again.
  TStatusStage FStage = TStatusStage::Growing;
};
