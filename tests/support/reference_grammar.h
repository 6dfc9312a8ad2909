#pragma once
// A batch reading of the status-line grammar for the plain reading of
// tests/support/server_stream.h: a whole line's fields read at once, kept
// apart from the received-text handling's own reading.

#include "client/client_helpers.h"
#include "shell/core/escape_sequence.h"
#include "shell/core/status_line.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace reference_grammar {

inline constexpr std::string_view Marker = "|4|";

enum class TStatusParse { Parsed, Incomplete, Malformed };

struct TStatusExtent {
  std::size_t End = 0;
  bool MayGrow = false;
};

// An optional "-" and decimal digits, within the 32-bit range.
inline bool ParseInteger(std::string_view text, std::int32_t& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Hours in characters 1-2, any separator, minutes in characters 4-5.
inline bool ParseTime(std::string_view field, double& time) {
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

inline bool ParsePosition(std::string_view field, TStatusReport& report) {
  std::size_t first = field.find(',');
  if (first == std::string_view::npos) return false;
  std::size_t second = field.find(',', first + 1);
  if (second == std::string_view::npos) return false;
  return ParseInteger(field.substr(0, first), report.X) &&
         ParseInteger(field.substr(first + 1, second - first - 1), report.Y) &&
         ParseInteger(field.substr(second + 1), report.Z);
}

inline std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}
inline bool EndsWithBar(std::string_view line) { return TrimBlanks(WithoutControls(line)).ends_with('|'); }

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
inline TStatusParse ParseFixedFields(FieldReader& reader, TStatusReport& parsed, std::string& error, bool lineEnded) {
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
inline bool StartsStatusLine(std::string_view text, bool lineEnded) {
  if (!text.starts_with(Marker)) return false;
  FieldReader reader(text.substr(Marker.size()), lineEnded);
  TStatusReport report;
  std::string error;
  return ParseFixedFields(reader, report, error, lineEnded) != TStatusParse::Malformed;
}



inline TStatusParse ParseStatusFields(std::string_view fields, TStatusReport& report, std::string& error, bool lineEnded,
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

inline TStatusParse ParseFixedStatusFields(std::string_view fields, TStatusReport& report, std::string& error,
                                    bool lineEnded, std::size_t& fieldsEnd) {
  FieldReader reader(fields, lineEnded);
  TStatusReport parsed;
  const TStatusParse result = ParseFixedFields(reader, parsed, error, lineEnded);
  if (result != TStatusParse::Parsed) return result;
  fieldsEnd = std::min(reader.Position(), fields.size());
  report = std::move(parsed);
  return result;
}

inline bool MayContinueOnTheNextLine(std::string_view line) {
  return line.size() > 25 && line.find(Marker) != std::string_view::npos && !EndsWithBar(line);
}

inline bool ContinuesTheLineBefore(std::string_view next) { return !next.empty() && EndsWithBar(next); }

}  // namespace reference_grammar
