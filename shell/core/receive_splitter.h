#pragma once
// The text side of every received block: lines cut at CR (an LF right after a
// CR skipped, across blocks too), ANSI colour sequences turned into text
// attributes, the short list of recent raw lines for the status-line parser,
// hidden status lines and the line limit. While hiding is on, the pane leaves
// out each status line that the status-line reader takes, from its marker to
// its end (StatusLinesIn); everything else of the line is shown. A status
// line that reaches its line end hides that line end too: the text after it
// continues its pane line and its recent line, which keeps the hidden line
// end as its CR. Text that may yet turn out to be part of a status line (one
// still arriving) waits for the rest before it is shown, but only while the
// server keeps sending: the window shows it once the server falls quiet
// (ShowHeld) or the connection ends (ResetStream).

#include "shell/core/status_line.h"
#include "shell/core/text_pane.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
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
  static constexpr std::size_t RecentLineCount = 24;
  // An entry of the recent lines keeps at most this much of its line: the
  // end, where the status line and a prompt are.
  static constexpr std::size_t MaxRecentLineLength = MaxPaneLineLength;
  // The pane keeps at most this much text, whatever the line limit: past it
  // the oldest lines go until half of it is left. The text document holds
  // what was removed until it compacts, so a flood costs it several times
  // this much for a while.
  static constexpr std::size_t MaxPaneText = 1u << 20;
  // A sequence that has not ended after this many bytes is taken as ended.
  static constexpr std::size_t MaxSequenceLength = 32;

  explicit ReceiveSplitter(TextPane& pane);

  // The receive handler's text side. maxLines <= 0 disables the line limit.
  void Receive(std::string_view text, bool stripCoordinates, int maxLines);

  // A new connection starts with no half-received sequence or line end; text
  // of the old one still waiting to be settled is shown as it stands. Also
  // when the connection ends, so that nothing it sent stays out of the pane.
  void ResetStream();

  // Whether text received waits to be settled (it may yet be part of a
  // status line).
  bool HoldsText() const;
  // The server has fallen quiet: what waits is shown now as plain text (a
  // prompt after a status line waits for the user, not for more text).
  // Should a later block make it part of a status line, what was shown stays
  // and the rest is left out as usual; the pane is trimmed as by Receive.
  // Returns whether anything waited.
  bool ShowHeld(bool stripCoordinates, int maxLines);

  const std::deque<std::string>& GetRecentLines() const { return FRecentLines; }
  // How many recent lines have been dropped, the oldest first: the first
  // recent line is line number GetDroppedLineCount() of all received, so a
  // line keeps its number while newer ones arrive.
  std::uint64_t GetDroppedLineCount() const { return FDroppedLines; }
  const TTextAttributes& GetTextAttributes() const { return FTextAttributes; }

private:
  // Takes one segment of a line; returns whether the line end that ends it
  // (if any) is hidden with a status line.
  bool TakeSegment(std::string_view segment, bool endedByCr, bool stripCoordinates);
  // Shows what of the line being received is settled, `appended` its text
  // just received; returns whether its line end (when it has ended) is
  // hidden with a status line.
  bool Settle(bool lineEnded, bool stripCoordinates, std::string_view appended);
  // Whether what was settled before the appended text stays so.
  bool SettlesAsBefore(std::string_view appended) const;
  // Settles a status line that may go on in the next line, once that line
  // has ended (nextEnded) or shows it does not. Joined, the two are shown
  // and it returns whether the second line's end is hidden; else the next
  // line becomes the line being received and it returns nothing.
  std::optional<bool> ResolveJoin(bool nextEnded, bool stripCoordinates);
  void StartLine();
  // Decodes text that starts at offset `at` of its line into the pane,
  // leaving out the text (not the colour changes) within the hidden spans.
  void Decode(std::string_view text, std::size_t at, const std::vector<TStatusLayout::Span>& hidden, bool lineEnded);
  void Append(const std::string& run);
  void FinishSequence();
  void TrimRecentLines();
  void TrimPane(int maxLines);

  TextPane& FPane;
  std::deque<std::string> FRecentLines;
  std::uint64_t FDroppedLines = 0;
  TTextAttributes FTextAttributes = DefaultTextAttributes;
  std::string FSequence;       // an escape sequence still being received
  bool FInSequence = false;
  bool FSkipLeadingLf = false;  // the last block ended with CR
  // The line being received as sent, while it may hold a status line, and
  // how much of it the pane has been given; the rest waits to be settled.
  std::string FLine;
  std::size_t FShown = 0;
  // Where the line stood whole as a status line at the end of a block.
  std::size_t FWholeLength = 0;
  // From where the line was unsettled when it was last read whole (npos:
  // nowhere), and whether it must be read whole again.
  std::size_t FUnsettled = std::string::npos;
  bool FRescan = true;
  // Where reading the line again starts, and whether it stood whole then.
  std::size_t FScanFrom = 0;
  bool FStandsWhole = false;
  // A line too long to hold a status line the reader takes: shown as it comes.
  bool FLongLine = false;
  // Where FLine holds the end of a line whose status line may go on in the
  // next line, which follows in FLine; npos otherwise.
  std::size_t FJoinAt = std::string::npos;
};
