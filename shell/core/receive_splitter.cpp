#include "shell/core/receive_splitter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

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

namespace {

// How long the server must stay silent for a stage to be reached.
ReceiveSplitter::Clock::duration PauseBefore(TStatusStage stage) {
  switch (stage) {
    case TStatusStage::Growing: return {};
    case TStatusStage::WriteEnded: return ReceiveSplitter::WriteGap;
    case TStatusStage::Quiet: return ReceiveSplitter::QuietTime;
    case TStatusStage::Final: return ReceiveSplitter::StallBound;
  }
  return {};
}

TStatusStage StageAfter(ReceiveSplitter::Clock::duration pause) {
  for (TStatusStage stage : {TStatusStage::Final, TStatusStage::Quiet, TStatusStage::WriteEnded})
    if (pause >= PauseBefore(stage)) return stage;
  return TStatusStage::Growing;
}

}  // namespace

void ReceiveSplitter::TrimRecentLines() {
  while (FRecentLines.size() > RecentLineCount) {
    FRecentLines.pop_front();
    ++FDroppedLines;
  }
}

void ReceiveSplitter::FinishSequence() {
  FSequence.End();
  FTextAttributes = DecodeAnsiSequence(FSequence.Text(), FTextAttributes);
}

void ReceiveSplitter::Append(const std::string& run) { AppendColouredText(FPane, FTextAttributes, run); }

void ReceiveSplitter::DecodeText(std::string_view text, std::size_t at, bool hiding, bool lineEnded) {
  const std::vector<StatusLineScanner::Span>& hidden = FScanner.Hidden();
  // The first span that ends after the text's start.
  auto span = hiding ? std::upper_bound(hidden.begin(), hidden.end(), at,
                                        [](std::size_t offset, const StatusLineScanner::Span& s) { return offset < s.End; })
                     : hidden.end();
  std::string run;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    while (span != hidden.end() && span->End <= at + i) ++span;
    const bool shown = span == hidden.end() || at + i < span->Begin;
    if (FSequence.Active()) {
      const TEscapeSequence::TStep step = FSequence.Take(c);
      if (step != TEscapeSequence::TStep::Taken) FinishSequence();
      if (step != TEscapeSequence::TStep::Refused) continue;
      // The byte ended a malformed sequence and is read as text again.
    }
    if (c == Esc) {
      Append(run);
      run.clear();
      FSequence.Begin();
    } else if (shown) {
      if (!IsHiddenControl(c)) run += c;
    } else if (!run.empty()) {
      // The text before a hidden status line is a run of its own.
      Append(run);
      run.clear();
    }
  }
  // A sequence never runs past a line end; one cut by the end of the block
  // is completed by the next block.
  if (FSequence.Active() && lineEnded) FinishSequence();
  Append(run);
}

void ReceiveSplitter::Decode(std::size_t upTo, bool hiding, bool lineEnded) {
  upTo = std::min(upTo, FLine.size());
  if (upTo < FShown) upTo = FShown;
  const std::string_view line = FLine;
  if (hiding && FJoinAt != std::string::npos && FShown <= FJoinAt && upTo > FJoinAt) {
    // The line end between the two parts of a broken status line: hidden
    // when the status line runs across it, else it starts a line after all.
    DecodeText(line.substr(FShown, FJoinAt - FShown), FShown, hiding, true);
    FShown = FJoinAt;
    const bool covered = std::any_of(FScanner.Hidden().begin(), FScanner.Hidden().end(),
                                     [&](const StatusLineScanner::Span& s) { return s.Begin < FJoinAt && s.End > FJoinAt; });
    if (!covered) ShowKeptLineEnd();
  }
  DecodeText(line.substr(FShown, upTo - FShown), FShown, hiding, lineEnded);
  FShown = upTo;
}

void ReceiveSplitter::ShowKeptLineEnd() {
  // The line end kept in the recent line as hidden starts a line after all.
  std::string& recent = FRecentLines.back();
  const std::size_t cr = recent.rfind('\r');
  std::string rest = cr == std::string::npos ? std::move(recent) : recent.substr(cr + 1);
  if (cr == std::string::npos)
    recent.clear();
  else
    recent.erase(cr);
  FRecentLines.push_back(std::move(rest));
  FLineBegin = 0;
  FPane.AddLine();
}

void ReceiveSplitter::NoteStatusLine(const StatusLineScanner& scanner) {
  if (scanner.Version() == FNoted) return;
  FNoted = scanner.Version();
  if (!scanner.Newest())
    FStatusLine.reset();
  else
    FStatusLine = TReceivedStatusLine{*scanner.Newest(), FDroppedLines + FRecentLines.size() - 1, FLineBegin};
}

void ReceiveSplitter::ReadLine(bool lineEnded, TStatusStage stage, bool stripCoordinates) {
  FScanner.Read(FLine, lineEnded, stage);
  NoteStatusLine(FScanner);
  // Without hiding nothing waits: the pane shows the text as it comes.
  const std::size_t upTo = lineEnded || !stripCoordinates ? FLine.size() : FScanner.Settled();
  Decode(upTo, stripCoordinates, lineEnded);
}

void ReceiveSplitter::StartLine() {
  FLine.clear();
  FShown = 0;
  FJoinAt = std::string::npos;
  FLongLine = false;
  FScanner.Restart();
  FLineBegin = FRecentLines.empty() ? 0 : FRecentLines.back().size();
}

void ReceiveSplitter::EndJoin(bool stripCoordinates) {
  const std::size_t joinAt = FJoinAt;
  std::string second = FLine.substr(joinAt);
  FLine.resize(joinAt);
  FJoinAt = std::string::npos;
  const std::size_t shownOfSecond = FShown > joinAt ? FShown - joinAt : 0;
  FShown = std::min(FShown, joinAt);
  FScanner.Read(FLine, true, TStatusStage::Growing);
  NoteStatusLine(FScanner);
  if (stripCoordinates) {
    Decode(FLine.size(), true, true);
    if (!FScanner.EndsTheLine()) {
      ShowKeptLineEnd();
    } else {
      const std::size_t cr = FRecentLines.back().rfind('\r');
      FLineBegin = cr == std::string::npos ? 0 : cr + 1;
    }
  } else {
    FLineBegin = 0;
  }
  FLine = std::move(second);
  FShown = shownOfSecond;
  FScanner.Restart();
}

bool ReceiveSplitter::TakeSegment(std::string_view segment, bool lineEnded, bool stripCoordinates) {
  if (FLongLine) {
    DecodeText(segment, 0, false, lineEnded);
    return false;
  }
  FLine += segment;
  if (FJoinAt != std::string::npos) {
    // The line after a status line that may go on in it: it waits whole
    // for its line end, unless it shows it cannot be the second part.
    const std::string_view second = std::string_view(FLine).substr(FJoinAt);
    if (second.find(StatusMarker) != std::string_view::npos || second.size() > MaxStatusLineLength ||
        (lineEnded && !ContinuesTheLineBefore(second))) {
      EndJoin(stripCoordinates);
    } else if (!lineEnded) {
      if (!stripCoordinates) Decode(FLine.size(), false, false);
      return false;
    } else {
      // Joined: read as one line, the line end between them hidden with it.
      ReadLine(true, TStatusStage::Growing, stripCoordinates);
      FJoinAt = std::string::npos;
      return stripCoordinates && FScanner.EndsTheLine();
    }
  }
  if (FLine.size() > MaxStatusLineLength) {
    // Too long to hold a status line that is read: its first
    // MaxStatusLineLength bytes are read as all that comes of it, wherever
    // the block that crossed the mark was cut, and the rest is shown as it
    // comes.
    const std::string rest = FLine.substr(MaxStatusLineLength);
    FLine.resize(MaxStatusLineLength);
    ReadLine(false, TStatusStage::Final, stripCoordinates);
    DecodeText(rest, MaxStatusLineLength, false, lineEnded);
    FLine.clear();
    FShown = 0;
    FScanner.Restart();
    FLongLine = !lineEnded;
    return false;
  }
  if (!lineEnded) {
    ReadLine(false, TStatusStage::Growing, stripCoordinates);
    return false;
  }
  FScanner.Read(FLine, false, TStatusStage::Growing);
  if (FScanner.Open() && MayContinueOnTheNextLine(FLine)) {
    // The status line may go on in the next line: the line end waits with
    // it, kept in the recent line as a hidden one is.
    ReadLine(false, TStatusStage::Growing, stripCoordinates);
    // Without hiding the first part is shown whole by now: a sequence it
    // leaves open ends at its line end, as any line's does.
    if (!stripCoordinates && FSequence.Active()) FinishSequence();
    FJoinAt = FLine.size();
    // Until the next line says, the status line is read as this line left it.
    StatusLineScanner ended = FScanner;
    ended.Read(FLine, true, TStatusStage::Growing);
    NoteStatusLine(ended);
    // The line's own reading is noted again once the next line says.
    FNoted = ~std::uint64_t{0};
    return stripCoordinates;
  }
  ReadLine(true, TStatusStage::Growing, stripCoordinates);
  return stripCoordinates && FScanner.EndsTheLine();
}

void ReceiveSplitter::SettleAt(TStatusStage stage, bool stripCoordinates) {
  if (stage <= FStage) return;
  FStage = stage;
  if (FLongLine) return;
  if (FJoinAt != std::string::npos) EndJoin(stripCoordinates);
  ReadLine(false, stage, stripCoordinates);
}

void ReceiveSplitter::TakeText(std::string_view text, bool stripCoordinates) {
  if (text.empty()) return;
  // Text came: what waits is open again until the next pause settles it.
  FStage = TStatusStage::Growing;
  std::size_t position = 0;
  // A line end of two characters may arrive split between two blocks.
  if (FPairedLineEnd && text.front() == FPairedLineEnd) position = 1;
  FPairedLineEnd = 0;

  while (position < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", position);
    const bool lineEnded = end != std::string_view::npos;
    std::string_view segment = text.substr(position, lineEnded ? end - position : std::string_view::npos);
    FRecentLines.back() += segment;
    const bool hiddenEnd = TakeSegment(segment, lineEnded, stripCoordinates);
    std::string& recent = FRecentLines.back();
    // A line end hidden with a status line stays in its recent line, so
    // that the status line ends there and what follows is not part of it.
    if (lineEnded && hiddenEnd) recent += '\r';
    if (recent.size() > MaxRecentLineLength) {
      const std::size_t cut = recent.size() - MaxRecentLineLength;
      recent.erase(0, cut);
      FLineBegin -= std::min(FLineBegin, cut);
    }
    if (!lineEnded) break;
    if (!hiddenEnd) {
      FPane.AddLine();
      FRecentLines.emplace_back();
    }
    if (FJoinAt == std::string::npos) StartLine();
    // CR LF and LF CR are one line end each, as are CR and LF alone.
    const char paired = text[end] == '\r' ? '\n' : '\r';
    position = end + 1;
    if (position < text.size() && text[position] == paired)
      ++position;
    else if (position == text.size())
      FPairedLineEnd = paired;
  }
}

void ReceiveSplitter::Receive(std::string_view text, TimePoint arrived, bool stripCoordinates, int maxLines,
                              std::span<const std::size_t> writeEnds) {
  if (FPane.LineCount() == 0) FPane.AddLine();
  if (FRecentLines.empty()) FRecentLines.emplace_back();

  if (!text.empty()) {
    // What the pause before this text decided comes first.
    if (FLastText) SettleAt(StageAfter(arrived - *FLastText), stripCoordinates);
    FLastText = FLastText ? std::max(*FLastText, arrived) : arrived;
  }
  std::size_t at = 0;
  for (std::size_t end : writeEnds) {
    end = std::clamp(end, at, text.size());
    TakeText(text.substr(at, end - at), stripCoordinates);
    at = end;
    // The server marked the end of its prompt: its write is over, as after
    // a pause, whatever the time.
    if (FLastText) SettleAt(TStatusStage::WriteEnded, stripCoordinates);
  }
  TakeText(text.substr(at), stripCoordinates);

  TrimRecentLines();
  TrimPane(maxLines);
  FPane.ShowNewestLine();
}

void ReceiveSplitter::Settle(TimePoint now, bool stripCoordinates, int maxLines) {
  if (!FLastText) return;
  const bool held = HoldsText();
  SettleAt(StageAfter(now - *FLastText), stripCoordinates);
  TrimRecentLines();
  TrimPane(maxLines);
  if (held) FPane.ShowNewestLine();
}

std::optional<ReceiveSplitter::TimePoint> ReceiveSplitter::Deadline() const {
  if (!FLastText || FLongLine) return std::nullopt;
  // A second part still arriving waits for the write's end.
  const std::optional<TStatusStage> stage =
      FJoinAt != std::string::npos ? TStatusStage::WriteEnded : FScanner.WaitsFor();
  if (!stage || *stage <= FStage) return std::nullopt;
  return *FLastText + PauseBefore(*stage);
}

void ReceiveSplitter::CommandSent(TimePoint sent, bool stripCoordinates, int maxLines) {
  // What the time passed had decided when the command went comes first,
  // though the window may take it late (a status line stalled past its
  // bound shows as text before the echo, not after it).
  if (FLastText) SettleAt(StageAfter(sent - *FLastText), stripCoordinates);
  SettleAt(TStatusStage::Quiet, stripCoordinates);
  TrimRecentLines();
  TrimPane(maxLines);
}

void ReceiveSplitter::ResetStream(bool stripCoordinates, int maxLines) {
  bool shown = HoldsText();
  SettleAt(TStatusStage::Final, stripCoordinates);
  // What comes next is another stream: it never continues a line this one
  // left open, in the pane or in the recent lines.
  if (FPane.LineCount() > 0 && FPane.LastLineLength() > 0) {
    FPane.AddLine();
    shown = true;
  }
  if (!FRecentLines.empty() && !FRecentLines.back().empty()) FRecentLines.emplace_back();
  TrimRecentLines();
  TrimPane(maxLines);
  StartLine();
  FSequence = TEscapeSequence();
  FPairedLineEnd = 0;
  FLastText.reset();
  FStage = TStatusStage::Growing;
  if (shown) FPane.ShowNewestLine();
}

bool ReceiveSplitter::HoldsText() const {
  return !FLongLine && (FShown < FLine.size() || FJoinAt != std::string::npos);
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
