#include "shell/core/status_line.h"

#include "client/client_helpers.h"
#include "client/mud.h"
#include "client/mud_state.h"
#include "client/world_positions.h"
#include "shell/core/escape_sequence.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr std::string_view Marker = StatusMarker;

enum class TStatusParse {
  Parsed,
  Incomplete,  // a field is not closed yet: the rest may still arrive
  Malformed,   // a closed field is not what the grammar asks
};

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
  for (char c : name)
    if (c != '\'') clean += c;
  // Trimmed once the "'" are gone: "' imp" is the imp, not " imp".
  const std::string_view trimmed = TrimBlanks(clean);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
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

// The six fields before the monsters: on Parsed, fieldsEnd is where the
// monsters start (past the fog field's "|"; the end once the line end
// closed the fog field).
TStatusParse ParseFixedStatusFields(std::string_view fields, TStatusReport& report, std::string& error,
                                    bool lineEnded, std::size_t& fieldsEnd) {
  FieldReader reader(fields, lineEnded);
  TStatusReport parsed;
  const TStatusParse result = ParseFixedFields(reader, parsed, error, lineEnded);
  if (result != TStatusParse::Parsed) return result;
  fieldsEnd = std::min(reader.Position(), fields.size());
  report = std::move(parsed);
  return result;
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

void StatusLineScanner::Restart() {
  FState = TState::Text;
  FFrom = 0;
  FMarker = 0;
  FHidden.clear();
  FWaitsFor.reset();
  FEndsTheLine = false;
  FWaitsForBar = false;
  FReadUpTo = 0;
  FTentative = false;
  FFoundInLine = false;
}

void StatusLineScanner::Drop(bool noStatusLine) {
  FState = TState::Text;
  FFrom = FMarker + 1;
  // A newer line with a marker that is no status line leaves none to take,
  // as a line still arriving does not; within a line that holds one, the
  // newest good one is taken.
  if (noStatusLine && FNewest && !FFoundInLine) {
    FNewest.reset();
    FTentative = false;
    ++FVersion;
  }
}

void StatusLineScanner::EndStatusLine() { FState = TState::Text; }

void StatusLineScanner::AddMonster(std::string_view token) {
  if (FNewest->Mobs.size() >= MaxStatusMonsters) return;
  if (auto name = ParseMonsterToken(token)) {
    FNewest->Mobs.push_back(std::move(*name));
    ++FVersion;
  }
}

void StatusLineScanner::Read(std::string_view line, bool lineEnded, TStatusStage stage) {
  // A stage short of what the open text waits for decides nothing either:
  // pauses and marked prompt ends in the middle of a long field cost no
  // reading of it again.
  if (FWaitsForBar && !lineEnded && FWaitsFor && stage < *FWaitsFor &&
      line.find('|', FReadUpTo) == std::string_view::npos) {
    FReadUpTo = line.size();
    return;
  }
  FWaitsForBar = false;
  FReadUpTo = line.size();
  if (FTentative) {
    FNewest->Mobs.pop_back();
    FTentative = false;
    ++FVersion;
  }
  FEndsTheLine = false;
  FWaitsFor.reset();
  const bool growing = !lineEnded && stage == TStatusStage::Growing;
  for (;;) {
    if (FState == TState::Text) {
      const std::size_t marker = line.find(Marker, FFrom);
      if (marker == std::string_view::npos) {
        const std::size_t cut =
            lineEnded || stage >= TStatusStage::Quiet ? std::string_view::npos : CutMarkerAt(line, FFrom);
        FFrom = cut == std::string_view::npos ? line.size() : cut;
        if (cut != std::string_view::npos) FWaitsFor = TStatusStage::Quiet;
        return;
      }
      FMarker = FFrom = marker;
      FState = TState::Fields;
    }
    if (FState == TState::Fields) {
      TStatusReport report;
      std::string error;
      std::size_t fieldsEnd = 0;
      const std::string_view fields = line.substr(FMarker + Marker.size());
      const TStatusParse result = ParseFixedStatusFields(fields, report, error, lineEnded, fieldsEnd);
      if (result == TStatusParse::Incomplete) {
        // Begun: its rest waits across pauses, until nothing more can come.
        if (stage == TStatusStage::Final) {
          Drop(false);
          continue;
        }
        FWaitsFor = TStatusStage::Final;
        FWaitsForBar = true;
        return;
      }
      if (result == TStatusParse::Malformed) {
        // Said as the server sent it, but never as control sequences for
        // the terminal the client was started from.
        if (line.size() > ShortLineLength)
          FRejected = EscapeControls("status line ignored, " + error + ": " + std::string(line.substr(0, 200)));
        Drop(true);
        continue;
      }
      // The reader takes no line of ShortLineLength characters or fewer.
      if (line.size() <= ShortLineLength) {
        if (growing) {
          FWaitsFor = TStatusStage::WriteEnded;
          return;
        }
        Drop(true);
        continue;
      }
      const std::size_t end = FMarker + Marker.size() + fieldsEnd;
      FHidden.push_back({FMarker, end});
      FNewest = std::move(report);
      FFoundInLine = true;
      ++FVersion;
      FFrom = end;
      FState = TState::Monsters;
    }
    // Monsters: the next token starts at FFrom.
    const std::size_t token = FFrom;
    const std::size_t bar = line.find('|', token);
    if (bar == std::string_view::npos) {
      if (lineEnded) {
        // The line end closes the last token; nothing after the status line.
        AddMonster(line.substr(token));
        FHidden.back().End = FFrom = line.size();
        FState = TState::Text;
        FEndsTheLine = true;
        return;
      }
      if (growing) {
        FWaitsFor = TStatusStage::WriteEnded;
        FWaitsForBar = true;
        return;
      }
      // The write is over: what follows is new text.
      EndStatusLine();
      continue;
    }
    if (bar == token) {
      // An empty field ends the monsters and the status line.
      FHidden.back().End = FFrom = bar + 1;
      FState = TState::Text;
      continue;
    }
    const std::string_view rest = line.substr(bar);
    if (rest.starts_with(Marker)) {
      TStatusReport report;
      std::string error;
      std::size_t fieldsEnd = 0;
      const TStatusParse result =
          ParseFixedStatusFields(rest.substr(Marker.size()), report, error, lineEnded, fieldsEnd);
      if (result == TStatusParse::Incomplete && growing) {
        FWaitsFor = TStatusStage::WriteEnded;
        FWaitsForBar = true;
        return;
      }
      if (result != TStatusParse::Malformed) {
        // A prompt sent again without a line end: the token is the newer
        // status line's free text.
        EndStatusLine();
        continue;
      }
    } else if (Marker.starts_with(rest) && growing) {
      // A monster, unless the bar begins the marker of a newer status line.
      const std::size_t before = FNewest->Mobs.size();
      AddMonster(line.substr(token, bar - token));
      FTentative = FNewest->Mobs.size() > before;
      FWaitsFor = TStatusStage::WriteEnded;
      return;
    }
    AddMonster(line.substr(token, bar - token));
    FHidden.back().End = FFrom = bar + 1;
  }
}

bool MayContinueOnTheNextLine(std::string_view line) {
  return line.size() > ShortLineLength && line.find(Marker) != std::string_view::npos && !EndsWithBar(line);
}

bool ContinuesTheLineBefore(std::string_view next) { return !next.empty() && EndsWithBar(next); }

TMapSpotOffset MapSpotOffset(double x, double y) {
  return {static_cast<int>(std::nearbyint(x / 2)), 179 - static_cast<int>(std::nearbyint(y / 2))};
}

TStatusOutcome StatusLineReader::Receive(const TReceivedStatusLine* newest, const std::deque<std::string>& recentLines,
                                         std::uint64_t firstLineNumber, const TStatusOptions& options,
                                         TStatusTarget& target, const std::string& rejected) {
  TStatusOutcome outcome;
  outcome.Rejected = rejected;
  if (!newest) return outcome;
  const TStatusReport& report = newest->Report;
  // The status line with what followed it on its pane line, and the recent
  // line after it, while they are among the recent lines.
  std::string paneText;
  const std::string* next = nullptr;
  if (newest->LineNumber >= firstLineNumber && newest->LineNumber - firstLineNumber < recentLines.size()) {
    const std::size_t entry = newest->LineNumber - firstLineNumber;
    const std::string& line = recentLines[entry];
    paneText = line.substr(std::min(newest->LineBegin, line.size()));
    if (entry + 1 < recentLines.size()) next = &recentLines[entry + 1];
  }

  TMudstate& received = target.ReceivedState;
  received.Time = report.Time;
  received.GetPosition()->SetPoint(static_cast<float>(report.X), static_cast<float>(report.Y),
                                   static_cast<float>(report.Z));
  received.Level = report.Level;
  received.Wind = report.Wind;
  received.Cloud = report.Cloud;
  if (options.FogEnabled) received.Fog = report.Fog;
  received.Mobs().Clear();
  for (const std::string& name : report.Mobs) received.Mobs().Cell(0, 0).push_back(name);

  // Ground heights are learnt from where the player stands; the undefined
  // area is placed by what the text around the status line says.
  const TUndefinedarea& area = target.UndefinedArea;
  if (!area.IsAt(static_cast<float>(report.X), static_cast<float>(report.Y))) {
    if (TMud::IsGroundLevelType(report.Level)) target.GroundHeights.Add(report.X, report.Y, report.Z);
  } else if (area.phrases.GetCount() > 0) {
    const std::string* text = options.StripCoordinates ? &paneText : next;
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
