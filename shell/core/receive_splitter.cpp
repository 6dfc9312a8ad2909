#include "shell/core/receive_splitter.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
constexpr char Esc = 27;
}

bool LineAsksForPassword(std::string_view line) {
  // Trimming only drops blanks and control characters at the ends, which
  // cannot change whether the word is there.
  constexpr std::string_view word = "PASSWORD";
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  auto found = std::search(line.begin(), line.end(), word.begin(), word.end(),
                           [&](char a, char b) { return upper(a) == b; });
  return found != line.end();
}

void AppendColouredText(TextPane& pane, const TTextAttributes& attributes, std::string_view text) {
  while (!text.empty()) {
    std::size_t used = pane.LastLineLength();
    if (used >= MaxPaneLineLength) {
      pane.AddLine();
      continue;
    }
    std::string_view part = text.substr(0, MaxPaneLineLength - used);
    pane.AppendColouredText(attributes, part);
    text.remove_prefix(part.size());
  }
}

void EchoCommand(TextPane& pane, std::string_view command) {
  AppendColouredText(pane, DefaultTextAttributes, command);
  pane.AddLine();
}

TTextAttributes DecodeAnsiSequence(std::string_view sequence, const TTextAttributes& current) {
  if (sequence == "\x1b[0m") return DefaultTextAttributes;
  char x = sequence.size() > 2 ? sequence[2] : '\0';
  char y = sequence.size() > 3 ? sequence[3] : '\0';
  TTextAttributes next = current;
  if (x == '7') {
    next.TextColor = 0;
    next.BackColor = 0xFFFFFF;
    return next;
  }
  if (x == '3') {
    static constexpr TColor foreground[8] = {0xEEEEEE, 0x0000FF, 0x00FF00, 0x00FFFF,
                                             0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    if (y >= '0' && y <= '7') {
      next.TextColor = foreground[y - '0'];
      return next;
    }
    if (y == '9') {
      next.TextColor = 0xFFFFFF;
      next.Style |= fsBold;
      return next;
    }
  }
  if (x == '4') {
    TColor back = 0;
    bool known = true;
    switch (y) {
      case '1': back = 0x0000FF; break;
      case '2': back = 0x00FF00; break;
      case '4': back = 0xFF0000; break;
      case '6': back = 0xFFFF00; break;
      default: known = false; break;
    }
    if (known) {
      next.TextColor = 0xFFFFFF;
      next.BackColor = back;
      return next;
    }
  }
  next.TextColor = 0xFFFFFF;
  next.BackColor = 0;
  return next;
}

ReceiveSplitter::ReceiveSplitter(TextPane& pane) : FPane(pane) {}

void ReceiveSplitter::ResetStream() {
  if (FJoinAt != std::string::npos) ResolveJoin(false, false);
  if (!FLongLine && FShown < FLine.size()) Decode(std::string_view(FLine).substr(FShown), FShown, {}, false);
  TrimRecentLines();
  StartLine();
  FSequence.clear();
  FInSequence = false;
  FSkipLeadingLf = false;
}

bool ReceiveSplitter::HoldsText() const {
  return FJoinAt != std::string::npos || (!FLongLine && FShown < FLine.size());
}

bool ReceiveSplitter::ShowHeld(bool stripCoordinates, int maxLines) {
  if (!HoldsText()) return false;
  if (FJoinAt != std::string::npos) {
    // The line end is settled; a second part still to come is shown as it
    // comes, as the line being received.
    ResolveJoin(false, stripCoordinates);
    FRescan = true;
    TrimRecentLines();
  }
  if (!FLongLine && FShown < FLine.size()) {
    // Settled as the reader reads the line as it stands: the status lines
    // it takes now stay hidden, the rest is shown as plain text. Should a
    // later block make that part of a status line, what was shown stays.
    TStatusLayout layout;
    if (stripCoordinates && FLine.find('|', FScanFrom) != std::string::npos)
      layout = StatusLinesIn(FLine, false, FWholeLength, FScanFrom);
    Decode(std::string_view(FLine).substr(FShown), FShown, layout.Lines, false);
    FShown = FLine.size();
  }
  TrimPane(maxLines);
  FPane.ShowNewestLine();
  return true;
}

void ReceiveSplitter::TrimRecentLines() {
  while (FRecentLines.size() > RecentLineCount) {
    FRecentLines.pop_front();
    ++FDroppedLines;
  }
}

void ReceiveSplitter::FinishSequence() {
  FTextAttributes = DecodeAnsiSequence(FSequence, FTextAttributes);
  FSequence.clear();
  FInSequence = false;
}

void ReceiveSplitter::Append(const std::string& run) { AppendColouredText(FPane, FTextAttributes, run); }

void ReceiveSplitter::Decode(std::string_view text, std::size_t at, const std::vector<TStatusLayout::Span>& hidden,
                             bool lineEnded) {
  std::string run;
  auto span = hidden.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    while (span != hidden.end() && span->End <= at + i) ++span;
    const bool shown = span == hidden.end() || at + i < span->Begin;
    if (FInSequence) {
      if (FSequence.size() == 1 && c == '[') {
        FSequence += c;
        continue;
      }
      bool csi = FSequence.size() >= 2 && FSequence[1] == '[';
      // Parameters of a control sequence, intermediates of a short escape.
      if ((csi && byte >= 0x20 && byte <= 0x3F) || (!csi && byte >= 0x20 && byte <= 0x2F)) {
        FSequence += c;
        if (FSequence.size() >= MaxSequenceLength) FinishSequence();
        continue;
      }
      if (byte >= (csi ? 0x40 : 0x30) && byte <= 0x7E) {
        // Final byte of a control sequence, or the second byte of a short escape.
        FSequence += c;
        FinishSequence();
        continue;
      }
      // Anything else ends a malformed sequence and is read as text again.
      FinishSequence();
    }
    if (c == Esc) {
      Append(run);
      run.clear();
      FInSequence = true;
      FSequence.assign(1, Esc);
    } else if (shown) {
      run += c;
    }
  }
  // A sequence never runs past a line end; one cut by the end of the block
  // is completed by the next block.
  if (FInSequence && lineEnded) FinishSequence();
  Append(run);
}

bool ReceiveSplitter::SettlesAsBefore(std::string_view appended) const {
  // What is unsettled waits for a "|" or the line end, and no marker can
  // start without a "|"; only a line still short enough to be no status
  // line, or one that ended in a cut marker, may read differently.
  const std::size_t before = FLine.size() - appended.size();
  const std::string_view earlier = std::string_view(FLine).substr(0, before);
  return !FRescan && before > 25 && appended.find('|') == std::string_view::npos && !earlier.ends_with('|') &&
         !earlier.ends_with(StatusMarker.substr(0, 2));
}

bool ReceiveSplitter::Settle(bool lineEnded, bool stripCoordinates, std::string_view appended) {
  if (!lineEnded && stripCoordinates && SettlesAsBefore(appended)) {
    // A line arriving a byte at a time is not parsed again for every byte.
    if (FUnsettled == std::string::npos) {
      Decode(appended, FLine.size() - appended.size(), {}, false);
      FShown = FLine.size();
    }
    FStandsWhole = FStandsWhole && WithoutControls(appended).find_first_not_of(' ') == std::string::npos;
    return false;
  }
  TStatusLayout layout;
  layout.ReadFrom = FScanFrom;
  // Without a "|" where a status line may still be found there is nothing
  // to hide or to wait for: most lines.
  if (stripCoordinates && FLine.find('|', FScanFrom) != std::string::npos)
    layout = StatusLinesIn(FLine, lineEnded, FWholeLength, FScanFrom);
  FUnsettled = layout.Unsettled;
  FStandsWhole = layout.StandsWhole;
  FRescan = false;
  // What comes before it is read for good, and shown up to there at least.
  if (stripCoordinates) FScanFrom = layout.ReadFrom;
  const std::size_t upTo = lineEnded ? FLine.size() : std::min(layout.Unsettled, FLine.size());
  if (upTo > FShown || lineEnded) {
    const std::size_t from = std::min(FShown, upTo);
    Decode(std::string_view(FLine).substr(from, upTo - from), from, layout.Lines, lineEnded);
    FShown = std::max(FShown, upTo);
  }
  return lineEnded && layout.EndsTheLine;
}

void ReceiveSplitter::StartLine() {
  FLine.clear();
  FShown = 0;
  FUnsettled = std::string::npos;
  FRescan = true;
  FScanFrom = 0;
  FStandsWhole = false;
  FWholeLength = 0;
  FLongLine = false;
  FJoinAt = std::string::npos;
}

bool ReceiveSplitter::TakeSegment(std::string_view segment, bool endedByCr, bool stripCoordinates) {
  if (FLongLine) {
    Decode(segment, 0, {}, endedByCr);
    if (endedByCr) StartLine();
    return false;
  }
  FLine += segment;
  if (FJoinAt != std::string::npos) {
    // The line after a status line that may go on in it: it waits for its
    // line end, unless it grows too long to be part of one.
    if (!endedByCr && FLine.size() - FJoinAt - 1 <= MaxStatusLineLength) return false;
    if (const std::optional<bool> joinedEndHidden = ResolveJoin(endedByCr, stripCoordinates)) {
      StartLine();
      return *joinedEndHidden;
    }
  }
  if (FLine.size() > MaxStatusLineLength) {
    // Too long to hold a status line that is read: shown as it comes.
    Decode(std::string_view(FLine).substr(FShown), FShown, {}, endedByCr);
    const bool longLine = !endedByCr;
    StartLine();
    FLongLine = longLine;
    return false;
  }
  const bool cut = FWholeLength > 0 && FLine.find('|', FWholeLength) == std::string::npos;
  if (endedByCr && stripCoordinates && !cut && MayContinueOnTheNextLine(FLine)) {
    // The status line may go on in the next line: it and this line end wait
    // for that line; the text before it is settled.
    const TStatusLayout layout = StatusLinesIn(FLine, true, FWholeLength);
    const std::size_t waitFrom =
        std::max(FShown, layout.Lines.empty() ? FLine.find(StatusMarker) : layout.Lines.back().Begin);
    Decode(std::string_view(FLine).substr(FShown, waitFrom - FShown), FShown, layout.Lines, false);
    FShown = waitFrom;
    FJoinAt = FLine.size();
    FLine += '\r';
    // Kept in the recent line for now, as a hidden line end is.
    return true;
  }
  const bool hiddenEnd = Settle(endedByCr, stripCoordinates, segment);
  if (endedByCr) StartLine();
  return hiddenEnd;
}

std::optional<bool> ReceiveSplitter::ResolveJoin(bool nextEnded, bool stripCoordinates) {
  const std::string line = FLine.substr(0, FJoinAt);
  const std::string next = FLine.substr(FJoinAt + 1);
  const bool joined = nextEnded && stripCoordinates && ContinuesTheLineBefore(next) &&
                      next.find(StatusMarker) == std::string::npos;
  // Offsets in the joined line, mapped to FLine, where the line end sits
  // between the two.
  TStatusLayout layout = StatusLinesIn(joined ? line + next : line, true, joined ? 0 : FWholeLength);
  bool lineEndHidden = layout.EndsTheLine;
  if (joined) {
    lineEndHidden = false;
    for (TStatusLayout::Span& span : layout.Lines) {
      if (span.Begin < FJoinAt && span.End > FJoinAt) lineEndHidden = true;
      if (span.Begin >= FJoinAt) ++span.Begin;
      if (span.End > FJoinAt) ++span.End;
    }
  }
  Decode(std::string_view(FLine).substr(FShown, FJoinAt - FShown), FShown, layout.Lines, true);
  if (!lineEndHidden) {
    // The recent line held the line end as hidden; it starts a line after
    // all. A second line that grew too long may have pushed it, with the
    // first line, out of the recent line's bound.
    std::string& recent = FRecentLines.back();
    const std::size_t cr = recent.rfind('\r');
    std::string rest = cr == std::string::npos ? std::move(recent) : recent.substr(cr + 1);
    if (cr == std::string::npos)
      recent.clear();
    else
      recent.erase(cr);
    FRecentLines.push_back(std::move(rest));
    FPane.AddLine();
  }
  if (joined) {
    Decode(std::string_view(FLine).substr(FJoinAt + 1), FJoinAt + 1, layout.Lines, true);
    return layout.EndsTheLine;
  }
  // Not joined: the next line is the line being received, from its start.
  FLine = next;
  FShown = 0;
  FWholeLength = 0;
  FJoinAt = std::string::npos;
  FRescan = true;
  FScanFrom = 0;
  FStandsWhole = false;
  return std::nullopt;
}

void ReceiveSplitter::Receive(std::string_view text, bool stripCoordinates, int maxLines) {
  if (FPane.LineCount() == 0) FPane.AddLine();
  if (FRecentLines.empty()) FRecentLines.emplace_back();

  std::size_t position = 0;
  // CR LF may arrive split between two blocks.
  if (FSkipLeadingLf && !text.empty() && text.front() == '\n') position = 1;
  if (!text.empty()) FSkipLeadingLf = false;

  while (position < text.size()) {
    std::size_t cr = text.find('\r', position);
    bool endedByCr = cr != std::string_view::npos;
    std::string_view segment = text.substr(position, endedByCr ? cr - position : std::string_view::npos);
    FRecentLines.back() += segment;
    const bool hiddenEnd = TakeSegment(segment, endedByCr, stripCoordinates);
    std::string& recent = FRecentLines.back();
    // A line end hidden with a status line stays in its recent line, so
    // that the status line ends there and what follows is not part of it.
    if (endedByCr && hiddenEnd) recent += '\r';
    if (recent.size() > MaxRecentLineLength) recent.erase(0, recent.size() - MaxRecentLineLength);
    if (!endedByCr) break;
    if (!hiddenEnd) {
      FPane.AddLine();
      FRecentLines.emplace_back();
    }
    position = cr + 1;
    if (position < text.size() && text[position] == '\n')
      ++position;
    else if (position == text.size())
      FSkipLeadingLf = true;
  }
  if (FJoinAt != std::string::npos) {
    // A second part already begun waits for its line end, and a block that
    // ends right after the first part's line end says nothing of the
    // second: it waits for the next block, or for the server to fall quiet
    // (ShowHeld) or the connection to end (ResetStream). Anything else (a
    // prompt after a status line without its last "|") is shown now, not
    // once a line end comes.
    const std::string_view next = std::string_view(FLine).substr(FJoinAt + 1);
    if (!next.empty() && !ContinuesTheLineBefore(next)) {
      ResolveJoin(false, stripCoordinates);
      FRescan = true;
      Settle(false, stripCoordinates, FLine);
    }
  }
  // The reader cuts a status line where it stood whole at the end of a block.
  if (stripCoordinates && !FLongLine && FJoinAt == std::string::npos && FStandsWhole) {
    FWholeLength = FLine.size();
    FRescan = true;
  }

  TrimRecentLines();
  TrimPane(maxLines);
  FPane.ShowNewestLine();
}

void ReceiveSplitter::TrimPane(int maxLines) {
  int count = FPane.LineCount();
  if (maxLines > 0 && count > maxLines) {
    // The oldest nine tenths go; halves round to even.
    int last = static_cast<int>(std::nearbyint((count - 1) * 0.9));
    // With a limit under 5 that would take the line still being received too.
    last = std::min(last, count - 2);
    if (last >= 0) FPane.DeleteLines(0, last);
  }
  std::size_t length = FPane.TextLength();
  if (length > MaxPaneText) {
    // Whole lines go, the oldest first, up to the one that holds the newest
    // half of the text; the line being received always stays.
    int last = std::min(FPane.LineAt(length - MaxPaneText / 2) - 1, FPane.LineCount() - 2);
    if (last >= 0) FPane.DeleteLines(0, last);
  }
}
