#include "shell/core/status_line.h"

#include "client/client_helpers.h"
#include "client/mud.h"
#include "client/mud_state.h"
#include "client/world_positions.h"

#include <charconv>
#include <cmath>

namespace {

constexpr std::string_view Marker = StatusMarker;

// An optional "-" and decimal digits, within the 32-bit range.
bool ParseInteger(std::string_view text, std::int32_t& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Hours in characters 1-2, any separator, minutes in characters 4-5.
bool ParseTime(std::string_view field, double& time) {
  if (field.size() < 4) return false;
  std::string_view hoursText = field.substr(0, 2);
  std::string_view minutesText = field.substr(3, 2);
  if (!IsNumber(hoursText) || !IsNumber(minutesText)) return false;
  std::int32_t hours = 0, minutes = 0;
  ParseInteger(hoursText, hours);
  ParseInteger(minutesText, minutes);
  // "24:00" and minutes past 59 are taken as they come: the hour wraps where
  // the time of day is used.
  time = hours + minutes / 60.0;
  return true;
}

bool ParsePosition(std::string_view field, TStatusReport& report) {
  std::size_t first = field.find(',');
  if (first == std::string_view::npos) return false;
  std::size_t second = field.find(',', first + 1);
  if (second == std::string_view::npos) return false;
  return ParseInteger(field.substr(0, first), report.X) &&
         ParseInteger(field.substr(first + 1, second - first - 1), report.Y) &&
         ParseInteger(field.substr(second + 1), report.Z);
}

bool IsOrigin(const TVector4f& v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Ends with "|", once blanks and control sequences after it are set aside.
bool EndsWithBar(std::string_view line) { return TrimBlanks(WithoutControls(line)).ends_with('|'); }

}  // namespace

std::string WithoutControls(std::string_view text) {
  constexpr char Esc = 27;
  std::string shown;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i++]);
    if (byte == Esc) {
      const bool csi = i < text.size() && text[i] == '[';
      if (csi) ++i;
      // Parameters or intermediates, then the final byte; any other byte
      // ends the sequence and is text again.
      while (i < text.size()) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((csi && next >= 0x20 && next <= 0x3F) || (!csi && next >= 0x20 && next <= 0x2F)) {
          ++i;
          continue;
        }
        if (next >= (csi ? 0x40 : 0x30) && next <= 0x7E) ++i;
        break;
      }
      continue;
    }
    if (byte >= 0x20 && byte != 0x7F) shown += static_cast<char>(byte);
  }
  return shown;
}

std::optional<std::string> ParseMonsterToken(std::string_view rawToken) {
  // Blanks around a token or its name are no part of it, wherever the
  // token stands.
  const std::string shown = WithoutControls(rawToken);
  const std::string_view token = TrimBlanks(shown);
  std::string_view name = token;
  std::size_t comma = token.find(',');
  if (comma != std::string_view::npos && IsNumber(token.substr(0, comma))) {
    std::size_t end = comma + 1;
    while (end < token.size() && IsDigit(token[end])) ++end;
    std::int32_t a = 0, b = 0;
    if (!ParseInteger(token.substr(0, comma), a) || !ParseInteger(token.substr(comma + 1, end - comma - 1), b))
      return std::nullopt;
    // The monster grid has the one cell (0, 0).
    if (a != 0 || b != 0) return std::nullopt;
    name = token.substr(end);
  }
  std::string clean;
  for (char c : TrimBlanks(name))
    if (c != '\'') clean += c;
  if (TrimBlanks(clean).empty()) return std::nullopt;
  return clean;
}

namespace {

// Reads the fields of one status line, each up to the next "|"; once the
// line has ended its end closes the last field too.
class FieldReader {
public:
  FieldReader(std::string_view fields, bool lineEnded) : FFields(fields), FLineEnded(lineEnded) {}

  bool Next(std::string_view& field) {
    if (FPosition > FFields.size()) return false;
    const std::size_t bar = FFields.find('|', FPosition);
    if (bar == std::string_view::npos) {
      // Without its "|" a field is there only once the line has ended.
      if (!FLineEnded) return false;
      FClosedByTheLineEnd = TrimBlanks(WithoutControls(FFields.substr(FPosition)));
      field = FClosedByTheLineEnd;
      FPosition = FFields.size() + 1;
      return true;
    }
    field = FFields.substr(FPosition, bar - FPosition);
    FPosition = bar + 1;
    return true;
  }
  // Where the next field starts (past the end once the line end closed one).
  std::size_t Position() const { return FPosition; }
  // The rest after the next field's "|", when there is one.
  std::optional<std::string_view> AfterNextBar() const {
    if (FPosition > FFields.size()) return std::nullopt;
    const std::size_t bar = FFields.find('|', FPosition);
    if (bar == std::string_view::npos) return std::nullopt;
    return FFields.substr(bar);
  }

private:
  std::string_view FFields;
  bool FLineEnded;
  std::size_t FPosition = 0;
  std::string FClosedByTheLineEnd;
};

// The six fields before the monsters.
TStatusParse ParseFixedFields(FieldReader& reader, TStatusReport& parsed, std::string& error, bool lineEnded) {
  std::int32_t wind = 0, cloud = 0, fog = 0;
  struct Step {
    const char* name;
    std::function<bool(std::string_view)> read;
  };
  const Step steps[] = {
      {"time", [&](std::string_view f) { return ParseTime(f, parsed.Time); }},
      {"position", [&](std::string_view f) { return ParsePosition(f, parsed); }},
      {"terrain type", [&](std::string_view f) { return ParseInteger(f, parsed.Level); }},
      {"wind", [&](std::string_view f) { return ParseInteger(f, wind); }},
      {"cloud", [&](std::string_view f) { return ParseInteger(f, cloud); }},
      {"fog", [&](std::string_view f) { return ParseInteger(f, fog); }},
  };
  for (const Step& step : steps) {
    std::string_view field;
    if (!reader.Next(field)) {
      if (lineEnded) {
        error = std::string("no ") + step.name + " field";
        return TStatusParse::Malformed;
      }
      error = std::string("the ") + step.name + " field is not closed";
      return TStatusParse::Incomplete;
    }
    if (!step.read(field)) {
      error = std::string("bad ") + step.name + " field \"" + std::string(field) + "\"";
      return TStatusParse::Malformed;
    }
  }
  parsed.Wind = wind / 10.0;
  parsed.Cloud = cloud / 10.0;
  parsed.Fog = fog * 5.0;
  return TStatusParse::Parsed;
}

// Whether the text, from a "|" on, starts a status line of its own: the
// marker and fields that are not wrong so far.
bool StartsStatusLine(std::string_view text, bool lineEnded) {
  if (!text.starts_with(Marker)) return false;
  FieldReader reader(text.substr(Marker.size()), lineEnded);
  TStatusReport report;
  std::string error;
  return ParseFixedFields(reader, report, error, lineEnded) != TStatusParse::Malformed;
}

}  // namespace

TStatusParse ParseStatusFields(std::string_view fields, TStatusReport& report, std::string& error, bool lineEnded,
                               TStatusExtent* extent) {
  FieldReader reader(fields, lineEnded);
  TStatusReport parsed;
  if (const TStatusParse result = ParseFixedFields(reader, parsed, error, lineEnded); result != TStatusParse::Parsed)
    return result;
  // Monster tokens up to an empty field, the end of the line, or the free
  // text of a status line sent again after this one (a prompt repeated
  // without a line end): the newer one has its own monsters.
  TStatusExtent reached{reader.Position(), !lineEnded};
  std::string_view token;
  for (;;) {
    const std::size_t start = reader.Position();
    if (const auto rest = reader.AfterNextBar(); rest && StartsStatusLine(*rest, lineEnded)) {
      reached = {start, false};
      break;
    }
    if (!reader.Next(token)) {
      // An unclosed token may still come while the line goes on.
      reached = {std::min(start, fields.size()), !lineEnded};
      break;
    }
    reached = {std::min(reader.Position(), fields.size()), false};
    if (token.empty()) break;
    if (auto name = ParseMonsterToken(token)) parsed.Mobs.push_back(std::move(*name));
  }
  if (extent) *extent = reached;
  report = std::move(parsed);
  return TStatusParse::Parsed;
}

namespace {

// One line as the server sent it, within its recent line.
struct ServerLine {
  std::size_t entry = 0;
  std::size_t begin = 0, end = 0;
  bool ended = false;  // by a line end
};

std::vector<ServerLine> ServerLines(const std::deque<std::string>& recentLines) {
  std::vector<ServerLine> lines;
  for (std::size_t i = 0; i < recentLines.size(); ++i) {
    const std::string& entry = recentLines[i];
    std::size_t begin = 0;
    for (std::size_t cr; (cr = entry.find('\r', begin)) != std::string::npos; begin = cr + 1)
      lines.push_back({i, begin, cr, true});
    // Only the last recent line is still being received.
    lines.push_back({i, begin, entry.size(), i + 1 < recentLines.size()});
  }
  return lines;
}

}  // namespace

namespace {

// The status lines of one line as the server sent it, oldest first.
struct StatusScan {
  std::vector<TStatusLayout::Span> lines;  // each parsed, from its marker to its end
  bool lastMayGrow = false;                // a monster may still follow the last one
  std::size_t pendingMarker = std::string_view::npos;  // a newer one whose fields have not all arrived
};

StatusScan ScanStatusLines(std::string_view line, bool lineEnded, std::size_t origin = 0) {
  StatusScan scan;
  for (std::size_t from = origin;;) {
    const std::size_t marker = line.find(Marker, from);
    if (marker == std::string_view::npos) break;
    TStatusReport report;
    std::string error;
    TStatusExtent extent;
    const TStatusParse result =
        ParseStatusFields(line.substr(marker + Marker.size()), report, error, lineEnded, &extent);
    if (result == TStatusParse::Incomplete) {
      scan.pendingMarker = marker;
      break;
    }
    if (result == TStatusParse::Malformed) {
      from = marker + 1;
      continue;
    }
    scan.lines.push_back({marker, marker + Marker.size() + extent.End});
    scan.lastMayGrow = extent.MayGrow;
    from = scan.lines.back().End;
  }
  return scan;
}

// Where a marker cut by the end of what has arrived ("|" or "|4") starts, at
// or after from.
std::size_t CutMarkerAt(std::string_view line, std::size_t from) {
  for (std::size_t length : {std::size_t{2}, std::size_t{1}})
    if (line.size() >= from + length && Marker.starts_with(line.substr(line.size() - length)))
      return line.size() - length;
  return std::string_view::npos;
}

}  // namespace

TStatusLayout StatusLinesIn(std::string_view line, bool lineEnded, std::size_t wholeLength, std::size_t from) {
  // As the reader cuts it: once it stood whole, later text without a "|" of
  // its own is the next line's.
  const bool cut = wholeLength > 0 && wholeLength < line.size() &&
                   line.find('|', wholeLength) == std::string_view::npos;
  const std::string_view status = cut ? line.substr(0, wholeLength) : line;
  const bool ended = lineEnded || cut;
  TStatusLayout layout;
  layout.ReadFrom = from;
  if (status.size() > MaxStatusLineLength) return layout;
  const StatusScan scan = ScanStatusLines(status, ended, from);
  // Markers before the last status line whose fields have all arrived, or
  // before one still arriving, are read for good; so is one that did not
  // parse, and no marker can start more than two characters from the end.
  if (!scan.lines.empty())
    layout.ReadFrom = scan.lines.back().Begin;
  else if (scan.pendingMarker != std::string_view::npos)
    layout.ReadFrom = scan.pendingMarker;
  else
    layout.ReadFrom = std::max(from, status.size() - std::min<std::size_t>(status.size(), 2));
  layout.StandsWhole = !ended && status.size() > 25 && !scan.lines.empty() &&
                       scan.pendingMarker == std::string_view::npos &&
                       TrimBlanks(WithoutControls(status.substr(status.rfind('|') + 1))).empty();
  if (!ended) {
    const std::size_t after = scan.lines.empty() ? 0 : scan.lines.back().End;
    if (scan.pendingMarker != std::string_view::npos) {
      layout.Unsettled = scan.pendingMarker;
      // The token before a newer status line still arriving is its free
      // text only while that line's fields do not turn out wrong.
      if (!scan.lines.empty() && status.substr(after, scan.pendingMarker - after).find('|') == std::string_view::npos)
        layout.Unsettled = after;
    } else if (scan.lastMayGrow) {
      layout.Unsettled = after;
    } else {
      layout.Unsettled = CutMarkerAt(status, after);
    }
  }
  if (!lineEnded && !scan.lines.empty()) {
    // A marker cut after a token ("|" or "|4" at the end): the reader takes
    // the token for a monster for now, also once the line stood whole, but
    // it may be the free text of a newer status line.
    const std::size_t bar = status.rfind('|');
    if (bar != std::string_view::npos && bar > 0 && Marker.starts_with(line.substr(bar))) {
      const std::size_t token = status.rfind('|', bar - 1) + 1;
      if (token >= scan.lines.back().Begin + Marker.size()) layout.Unsettled = std::min(layout.Unsettled, token);
    }
  }
  // The reader takes no line of 25 characters or fewer; one still growing
  // may yet be long enough.
  if (status.size() <= 25) {
    if (!ended && !scan.lines.empty()) layout.Unsettled = std::min(layout.Unsettled, scan.lines.front().Begin);
    return layout;
  }
  layout.Lines = scan.lines;
  // Text after a line that stood whole may still be a monster of it, once
  // a "|" follows: it waits for that or the line end.
  if (cut && !lineEnded) layout.Unsettled = std::min(layout.Unsettled, wholeLength);
  if (lineEnded && !layout.Lines.empty() &&
      TrimBlanks(WithoutControls(line.substr(layout.Lines.back().End))).empty()) {
    layout.EndsTheLine = true;
    layout.Lines.back().End = line.size();
  }
  return layout;
}

bool MayContinueOnTheNextLine(std::string_view line) {
  return line.size() > 25 && line.find(Marker) != std::string_view::npos && !EndsWithBar(line);
}

bool ContinuesTheLineBefore(std::string_view next) { return !next.empty() && EndsWithBar(next); }

bool StandsWhole(std::string_view line) { return StatusLinesIn(line, false).StandsWhole; }

std::vector<TFoundStatusLine> FindStatusLines(const std::deque<std::string>& recentLines,
                                              std::uint64_t firstLineNumber, const TWholeStatusLine* whole) {
  const std::vector<ServerLine> lines = ServerLines(recentLines);
  auto text = [&](const ServerLine& line) {
    return std::string_view(recentLines[line.entry]).substr(line.begin, line.end - line.begin);
  };
  std::vector<TFoundStatusLine> found;
  for (std::size_t i = lines.size(); i-- > 0;) {
    std::string_view line = text(lines[i]);
    // The status line ends where it stood whole; what came in later blocks
    // without a "|" of its own is the next line's.
    bool cut = false;
    if (whole && whole->LineNumber == firstLineNumber + lines[i].entry && whole->Begin == lines[i].begin &&
        line.size() > whole->Text.size() && line.starts_with(whole->Text) &&
        line.find('|', whole->Text.size()) == std::string_view::npos) {
      line = line.substr(0, whole->Text.size());
      cut = true;
    }
    const std::size_t marker = line.find(Marker);
    if (marker == std::string_view::npos) continue;
    if (line.size() <= 25) break;
    const bool ended = lines[i].ended || cut;
    // The newest status line of the line wins; a malformed line is still
    // found, to be reported.
    const StatusScan scan = ScanStatusLines(line, ended);
    TFoundStatusLine status;
    status.Line = line;
    status.MarkerAt = scan.pendingMarker != std::string_view::npos ? scan.pendingMarker
                      : scan.lines.empty()                         ? marker
                                                                   : scan.lines.back().Begin;
    status.Ended = ended;
    status.PaneText = recentLines[lines[i].entry].substr(lines[i].begin);
    std::size_t lastEntry = lines[i].entry;
    if (!cut && MayContinueOnTheNextLine(line) && i + 1 < lines.size()) {
      const std::string_view next = text(lines[i + 1]);
      if (ContinuesTheLineBefore(next)) {
        status.Line += next;
        status.Ended = lines[i + 1].ended;
        if (lines[i + 1].entry != lastEntry) {
          lastEntry = lines[i + 1].entry;
          status.PaneText += recentLines[lastEntry];
        }
      }
    }
    if (lastEntry + 1 < recentLines.size()) status.Next = &recentLines[lastEntry + 1];
    const bool mayGrow = !status.Ended;
    if (mayGrow && scan.pendingMarker != std::string_view::npos && !scan.lines.empty()) {
      // A newer status line still arriving on the line of a whole one.
      TFoundStatusLine before = status;
      before.Line = line.substr(0, scan.lines.back().End);
      before.MarkerAt = scan.lines.back().Begin;
      before.Ended = true;
      found.push_back(std::move(status));
      found.push_back(std::move(before));
      break;
    }
    found.push_back(std::move(status));
    // Only a status line still arriving needs the whole one before it.
    if (!mayGrow || found.size() == 2) break;
  }
  return found;
}

TMapSpotOffset MapSpotOffset(double x, double y) {
  return {static_cast<int>(std::nearbyint(x / 2)), 179 - static_cast<int>(std::nearbyint(y / 2))};
}

TStatusOutcome StatusLineReader::Receive(const std::deque<std::string>& recentLines, std::uint64_t firstLineNumber,
                                         const TStatusOptions& options, TStatusTarget& target) {
  TStatusOutcome outcome = ReadNewestLine(recentLines, firstLineNumber, options, target);
  RememberWholeLine(recentLines, firstLineNumber);
  return outcome;
}

void StatusLineReader::RememberWholeLine(const std::deque<std::string>& recentLines, std::uint64_t firstLineNumber) {
  // Only the last line may go on in the next block.
  if (recentLines.empty()) return;
  const std::string& entry = recentLines.back();
  const std::size_t cr = entry.rfind('\r');
  const std::size_t begin = cr == std::string::npos ? 0 : cr + 1;
  const std::string_view line = std::string_view(entry).substr(begin);
  if (StandsWhole(line)) FWhole = TWholeStatusLine{firstLineNumber + recentLines.size() - 1, begin, std::string(line)};
}

TStatusOutcome StatusLineReader::ReadNewestLine(const std::deque<std::string>& recentLines,
                                                std::uint64_t firstLineNumber, const TStatusOptions& options,
                                                TStatusTarget& target) {
  TStatusOutcome outcome;
  TStatusReport report;
  const std::vector<TFoundStatusLine> candidates =
      FindStatusLines(recentLines, firstLineNumber, FWhole ? &*FWhole : nullptr);
  const TFoundStatusLine* found = nullptr;
  for (const TFoundStatusLine& candidate : candidates) {
    std::string error;
    TStatusParse result = TStatusParse::Malformed;
    if (candidate.Line.size() > MaxStatusLineLength)
      error = "longer than " + std::to_string(MaxStatusLineLength) + " characters";
    else
      result = ParseStatusFields(std::string_view(candidate.Line).substr(candidate.MarkerAt + Marker.size()), report,
                                 error, candidate.Ended);
    if (result == TStatusParse::Parsed) {
      found = &candidate;
      break;
    }
    // A status line still arriving leaves the word to the one before it.
    if (result == TStatusParse::Incomplete && !candidate.Ended) continue;
    // The same line comes back with every block while it is the newest.
    std::string shown = candidate.Line.substr(0, 200);
    if (result == TStatusParse::Malformed && shown != FLastRejected) {
      FLastRejected = shown;
      outcome.Rejected = "status line ignored, " + error + ": " + shown;
    }
    return outcome;
  }
  if (!found) return outcome;
  FLastRejected.clear();

  TMudstate& received = target.ReceivedState;
  received.Time = report.Time;
  received.GetPosition()->SetPoint(static_cast<float>(report.X), static_cast<float>(report.Y),
                                   static_cast<float>(report.Z));
  received.Level = report.Level;
  received.Wind = report.Wind;
  received.Cloud = report.Cloud;
  if (options.FogEnabled) received.Fog = report.Fog;
  received.Mobs().Clear();
  for (std::string& name : report.Mobs) received.Mobs().Cell(0, 0).push_back(std::move(name));

  // Ground heights are learnt from where the player stands; the undefined
  // area is placed by what the text around the status line says.
  const TUndefinedarea& area = target.UndefinedArea;
  if (!area.IsAt(static_cast<float>(report.X), static_cast<float>(report.Y))) {
    if (TMud::IsGroundLevelType(report.Level)) target.GroundHeights.Add(report.X, report.Y, report.Z);
  } else if (area.phrases.GetCount() > 0) {
    const std::string* text = options.StripCoordinates ? &found->PaneText : found->Next;
    TPhrasePosition place;
    if (text && area.phrases.FindPhrase(*text, place)) {
      received.GetPosition()->SetX(static_cast<float>(place.x));
      received.GetPosition()->SetY(static_cast<float>(place.y));
    }
  }

  TMudstate& current = target.CurrentState;
  TMudstate& previous = target.PreviousState;
  const bool cloudTaken = current.Cloud == -1.0 && received.Cloud != -1.0;
  const bool windTaken = current.Wind == -1.0 && received.Wind != -1.0;
  current.Mobs().Assign(received.Mobs());
  current.GetPosition()->SetPoint(received.GetPosition()->AsVector());
  current.Level = received.Level;
  current.Time = received.Time;
  if (current.Cloud == -1.0) current.Cloud = TMud::TakenCloud(received.Cloud);
  if (current.Wind == -1.0) current.Wind = received.Wind;

  const TVector4f before = previous.GetPosition()->AsVector();
  const TVector4f now = current.GetPosition()->AsVector();
  const bool fromOrigin = IsOrigin(before);
  const bool unchanged = before[0] == now[0] && before[1] == now[1] && before[2] == now[2] &&
                         previous.Level == current.Level;
  // What the view shows besides the place: the sky by the hour, the
  // monsters, the weather once first taken.
  const bool shownChanged = current.Time != previous.Time || current.Level != previous.Level ||
                            current.Mobs().Cell(0, 0) != previous.Mobs().Cell(0, 0) || cloudTaken || windTaken;
  if (!area.IsAtVector(before) && !unchanged) {
    // Only a move across the map turns the view: a change of height or of
    // terrain type alone would give a zero direction or one along Up, and
    // the way from the map's corner to the first position is no walk.
    if (!fromOrigin && (before[0] != now[0] || before[1] != now[1])) {
      current.GetDirection()->SetVector(now[0] - before[0], now[1] - before[1], now[2] - before[2]);
      current.GetUp()->SetVector(0, 0, 1);
    }
    outcome.Updated = true;
  } else if (fromOrigin || shownChanged) {
    // The first status line after start-up, or one that changes what the
    // view shows where the player stands.
    outcome.Updated = true;
  }
  outcome.Merged = true;
  if (outcome.Updated && target.Update) target.Update();

  if (!fromOrigin && !IsOrigin(now)) {
    outcome.SpotShown = true;
    outcome.Spot = MapSpotOffset(now[0], now[1]);
  }
  previous.Assign(&current);
  return outcome;
}
