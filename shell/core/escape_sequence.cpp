/*
 * Reads escape sequences one byte at a time, and uses that reader to strip a server text down to
 * what is shown, or to escape control bytes for a terminal.
 */
#include "shell/core/escape_sequence.h"

namespace {
constexpr char Esc = 27;
}

void TEscapeSequence::Begin() {
  FText.assign(1, Esc);
  FActive = true;
}

TEscapeSequence::TStep TEscapeSequence::Take(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Only directly after ESC does "[" open a control sequence; later it is a final byte.
  if (FText.size() == 1 && c == '[') {
    FText += c;
    return TStep::Taken;
  }
  const bool csi = FText.size() >= 2 && FText[1] == '[';
  // Parameters of a control sequence, intermediates of a short escape.
  if ((csi && byte >= 0x20 && byte <= 0x3F) || (!csi && byte >= 0x20 && byte <= 0x2F)) {
    FText += c;
    // At MaxLength the sequence ends with this byte in it, so 40 digits after "ESC[" are cut at 32
    // bytes and the rest is text.
    if (FText.size() < MaxLength) return TStep::Taken;
    FActive = false;
    return TStep::Ended;
  }
  FActive = false;
  if (byte >= (csi ? 0x40 : 0x30) && byte <= 0x7E) {
    FText += c;
    return TStep::Ended;
  }
  // The refused byte is not added; the caller reads it as text, so an ESC here starts the next
  // sequence.
  return TStep::Refused;
}

std::string WithoutControls(std::string_view text) {
  std::string shown;
  TEscapeSequence sequence;
  for (char c : text) {
    if (sequence.Active() && sequence.Take(c) != TEscapeSequence::TStep::Refused) continue;
    const auto byte = static_cast<unsigned char>(c);
    if (c == Esc)
      sequence.Begin();
    else if (byte >= 0x20 && byte != 0x7F)
      shown += c;
  }
  return shown;
}

std::string EscapeControls(std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      escaped += "\\\\";
    } else if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) {
      escaped += "\\x";
      escaped += Hex[byte >> 4];
      escaped += Hex[byte & 15];
    } else {
      escaped += c;
    }
  }
  return escaped;
}
