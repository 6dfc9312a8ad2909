#pragma once
// One escape sequence of the server's text, read a byte at a time as the
// pane reads it: ESC, then a control sequence ("[", parameters 0x20-0x3F,
// a final byte 0x40-0x7E) or a short escape (intermediates 0x20-0x2F, a
// final byte 0x30-0x7E). Any other byte ends a malformed sequence and is
// text again. The status line's reading of a monster's name and the pane's
// colours use this one reading, so that both agree on where text starts.

#include <cstddef>
#include <string>
#include <string_view>

class TEscapeSequence {
public:
  // A sequence that has not ended after this many bytes (its ESC included)
  // is taken as ended: no server can hold the reading for ever.
  static constexpr std::size_t MaxLength = 32;

  enum class TStep {
    Taken,    // the byte belongs to the sequence, which goes on
    Ended,    // the byte ended the sequence (its final byte, or at the bound)
    Refused,  // the sequence ended before the byte, which is text again
  };

  // Starts a sequence at its ESC.
  void Begin();
  bool Active() const { return FActive; }
  // Takes the next byte of an active sequence; once it has ended (Ended or
  // Refused) the sequence is no longer active and Text() holds it whole.
  TStep Take(char c);
  // Ends an active sequence where it stands (its line ended).
  void End() { FActive = false; }
  const std::string& Text() const { return FText; }

private:
  std::string FText;
  bool FActive = false;
};

// A control byte the pane neither shows nor saves (a bell, a delete, a NUL
// after a line end): C0 and DEL, but TAB, which is text. Line ends and
// escape sequences are read before it is asked.
inline bool IsHiddenControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

// The text without its escape sequences and other control characters.
std::string WithoutControls(std::string_view text);

// The text as it may be written to a terminal: every control character (C0,
// DEL and the C1 range, which some terminals obey as sequences) and "\"
// written as "\xNN" or "\\", so that text a server sent cannot drive the
// terminal the client was started from.
std::string EscapeControls(std::string_view text);
