#pragma once
// The three client states and the world lists a status line touches, fed
// through the same received-text handling as the main window's: for the
// status line's tests and fuzz target.

#include "client/mud_state.h"
#include "client/world_positions.h"
#include "shell/core/receive_splitter.h"
#include "shell/core/status_line.h"
#include "tests/support/line_length_pane.h"

#include <chrono>
#include <string_view>

struct StatusLineClient {
  StatusLineClient() { area.mudposition = {1, 1, 0, 1}; }

  // A block of the same write as the last one, unless a pause came between.
  TStatusOutcome Feed(std::string_view block, const TStatusOptions& options) {
    splitter.Receive(block, now, options.StripCoordinates, 0);
    return Read(options);
  }
  // The server falls quiet for that long, and the window settles what the
  // pause decided.
  TStatusOutcome Pause(std::chrono::milliseconds pause, const TStatusOptions& options) {
    now += pause;
    splitter.Settle(now, options.StripCoordinates, 0);
    return Read(options);
  }
  TStatusOutcome Read(const TStatusOptions& options) {
    TStatusTarget target{received, current, previous, area, heights, [this] { ++updates; }};
    return reader.Receive(splitter.GetStatusLine(), splitter.GetRecentLines(), splitter.GetDroppedLineCount(),
                          options, target, splitter.TakeRejected());
  }

  TMudstate received, current, previous;
  TUndefinedarea area{nullptr};
  TGroundHeightList heights;
  int updates = 0;
  ReceiveSplitter::TimePoint now{};
  LineLengthPane pane;
  ReceiveSplitter splitter{pane};
  StatusLineReader reader;
};
