#pragma once
// The status line the game server appends to its text: free text, the
// marker "|4|", then the time of day, the map position, the terrain type,
// wind, cloud, fog and the monsters present, each field closed by "|":
//
//   Hp 30 |4|14:30|120,85,0|9|25|60|2|0,0Orc|0,0Town_guard|
//
// The received text is read for status lines once, as it arrives
// (StatusLineScanner); the newest one found is merged into the client's
// states and the view is asked to follow.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Real status lines are a few hundred characters; a line far longer holds
// none that is read, and parsing it again with every block would cost more
// each time.
inline constexpr std::size_t MaxStatusLineLength = 16 * 1024;

// A status line names at most this many monsters; further tokens are read
// and left out (a server that sends thousands would cost every block).
inline constexpr std::size_t MaxStatusMonsters = 100;

// What a status line's fields follow.
inline constexpr std::string_view StatusMarker = "|4|";

class TMudstate;
class TUndefinedarea;
class TGroundHeightList;

// What one status line says, before it touches any state.
struct TStatusReport {
  double Time = 0;  // hours + minutes / 60
  std::int32_t X = 0, Y = 0, Z = 0;
  std::int32_t Level = 0;
  double Wind = 0;   // sent value / 10
  double Cloud = 0;  // sent value / 10
  double Fog = 0;    // sent value x 5
  std::vector<std::string> Mobs;  // names for the one monster cell (0, 0)
};

// A line of at most this many characters holds no status line that is read
// (a status line longer than it may be broken by a line end and joined).
inline constexpr std::size_t ShortLineLength = 25;

// One monster token: "name", or a cell prefix "a,b" followed by the name.
// Control sequences (a monster in colour), the blanks around the token and
// its name, and every "'" leave the token. The
// name, or nothing when the token adds no monster (a name empty or of blanks
// only, a prefix without digits after its ",", or a cell other than (0, 0),
// the only one the monster grid has).
std::optional<std::string> ParseMonsterToken(std::string_view token);

// A status line broken by a line end: the line that holds its marker is
// longer than ShortLineLength and does not end with "|", and the next line is
// not empty and ends with "|" (blanks and control sequences after the last
// "|" aside, in both). The two are read as one.
bool MayContinueOnTheNextLine(std::string_view line);
bool ContinuesTheLineBefore(std::string_view next);

// What ends the wait of text that is not settled yet, from the least to the
// most final. The server writes a status line in one piece; the pieces of
// one write arrive back to back, so a pause ends the write, and so does the
// end of a prompt that the server marks (telnet GA or EOR):
//   Growing     more of the same write may follow;
//   WriteEnded  the write is over: a status line ends where it stands, text
//               after it is new text (never a monster); a status line whose
//               six fields have begun to arrive still waits for the rest;
//   Quiet       the server fell quiet: a "|" or "|4" that may have begun a
//               marker is text;
//   Final       nothing more comes (the connection ended, or the rest of a
//               begun status line never came): a status line begun but
//               never whole is text.
enum class TStatusStage { Growing, WriteEnded, Quiet, Final };

// The one reading of the status-line grammar over a line being received,
// block by block: which of its text surely is a status line (hidden spans),
// which surely is not (everything else before Settled()), and what is
// still open (from Settled() on), and the stage that settles it (WaitsFor()). Each
// byte is read about once, however the line is cut into blocks: a block
// without a "|" reads only its own bytes.
//
// Its state is one of:
//   Text     outside a status line; from Settled() on at most a "|" or "|4"
//            at the very end that may begin a marker (waits for Quiet);
//   Fields   a marker at FMarker; its six fields not all there (waits for
//            the rest, until Final), or all there in a line still
//            ShortLineLength characters or shorter (waits for the write's
//            end);
//   Monsters a status line stands (its span is the last hidden one, up to
//            Settled()); from Settled() on its next monster token, not yet
//            closed, or closed by a "|" that may begin the marker of a newer
//            status line of which the token is the free text (waits for
//            the write's end).
class StatusLineScanner {
public:
  struct Span {
    std::size_t Begin = 0, End = 0;
    bool operator==(const Span&) const = default;
  };
  // Reads the line as it now stands (it only grows between calls);
  // lineEnded: its line end has come.
  void Read(std::string_view line, bool lineEnded, TStatusStage stage);
  // A new line.
  void Restart();

  std::size_t Settled() const { return FFrom; }
  // The stage that settles what is open; nothing while nothing is.
  std::optional<TStatusStage> WaitsFor() const { return FWaitsFor; }
  // A status line may still grow at the line's end: begun, or taking monsters.
  bool Open() const { return FState != TState::Text; }
  // The status lines found in the line, each from its marker to its end.
  const std::vector<Span>& Hidden() const { return FHidden; }
  // After the line ended: its last status line reached the line end.
  bool EndsTheLine() const { return FEndsTheLine; }

  // The newest status line that stood, with the monsters read so far (a
  // token closed by a "|" at the very end counts as one for now, as the
  // batch reading takes it), and a number that changes with it.
  const std::optional<TStatusReport>& Newest() const { return FNewest; }
  std::uint64_t Version() const { return FVersion; }
  // The last marker whose fields were wrong, said once.
  std::string TakeRejected() { return std::exchange(FRejected, {}); }

private:
  enum class TState { Text, Fields, Monsters };
  // The marker at FMarker begins no status line; noStatusLine: its line is
  // none (malformed or too short), not one that never came whole.
  void Drop(bool noStatusLine);
  void EndStatusLine();

  TState FState = TState::Text;
  std::size_t FFrom = 0;    // everything before is settled
  std::size_t FMarker = 0;  // Fields: where its marker is
  std::vector<Span> FHidden;
  std::optional<TStatusStage> FWaitsFor;
  bool FEndsTheLine = false;
  // Nothing can change until a "|" comes after FReadUpTo, the line ends or
  // the stage reaches FWaitsFor: a line arriving a byte at a time is not
  // read again.
  bool FWaitsForBar = false;
  std::size_t FReadUpTo = 0;
  void AddMonster(std::string_view token);
  std::optional<TStatusReport> FNewest;
  std::uint64_t FVersion = 0;
  bool FTentative = false;  // the last monster of FNewest is taken for now
  bool FFoundInLine = false;  // a status line stood in this line
  std::string FRejected;
};

// The newest status line the received text holds, as the scanner read it,
// and where: its recent line's number among all received lines and the
// offset there of the line that holds it.
struct TReceivedStatusLine {
  TStatusReport Report;
  std::uint64_t LineNumber = 0;
  std::size_t LineBegin = 0;
};

// The red spot on the aerial picture: the 358-cell map shown at half scale,
// north up, 179 pixels high. Offsets from the picture's top left.
struct TMapSpotOffset {
  int Left = 0;
  int Top = 0;
};
TMapSpotOffset MapSpotOffset(double x, double y);

// What the status line reads and changes of the client core.
struct TStatusTarget {
  TMudstate& ReceivedState;
  TMudstate& CurrentState;
  TMudstate& PreviousState;
  const TUndefinedarea& UndefinedArea;
  TGroundHeightList& GroundHeights;
  std::function<void()> Update;  // the core applies the current state to the view
};

struct TStatusOptions {
  bool FogEnabled = true;         // the fog field is taken into the received state
  bool StripCoordinates = true;   // the status line keeps the text after it on its pane line
};

struct TStatusOutcome {
  bool Merged = false;   // a status line reached the states
  bool Updated = false;  // the view was asked to follow
  bool SpotShown = false;
  TMapSpotOffset Spot;   // where the spot goes while shown
  // A malformed line, said once however often it is parsed again.
  std::string Rejected;
};

class StatusLineReader {
public:
  // After the text side of every received block: merges the newest status
  // line the text holds, if any. The recent lines start at line number
  // firstLineNumber (ReceiveSplitter::GetDroppedLineCount); rejected is a
  // malformed status line to report.
  TStatusOutcome Receive(const TReceivedStatusLine* newest, const std::deque<std::string>& recentLines,
                         std::uint64_t firstLineNumber, const TStatusOptions& options, TStatusTarget& target,
                         const std::string& rejected = {});
};
