// The text pane against a plain reading of the same server stream: random
// streams of server writes cut into random blocks at random times, with
// pauses, typed commands and connections that end, fed to the received-text
// handling with the window's timer on a fake clock. Whatever the cuts and
// the timing, the pane's lines and the newest status line must be what the
// writes give read whole.

#include "tests/support/pane_driver.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string Describe(const std::vector<server_stream::Event>& events) {
  std::ostringstream out;
  for (const server_stream::Event& e : events) {
    switch (e.kind) {
      case server_stream::Event::Write: {
        std::string text;
        for (char c : e.text) text += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : c == 27 ? std::string("\\e") : std::string(1, c);
        out << "write \"" << text << "\"";
        if (e.stall.count()) out << " stalled " << e.stall.count() << " ms at " << e.stallAt;
        out << "\n";
        break;
      }
      case server_stream::Event::Pause: out << "pause " << e.pause.count() << " ms\n"; break;
      case server_stream::Event::Command: out << "command " << e.text << "\n"; break;
      case server_stream::Event::Reset: out << "reset\n"; break;
    }
  }
  return out.str();
}

TEST(PaneDifferential, RandomStreamsGiveWhatTheirWritesGiveReadWhole) {
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    server_stream::Choices choices(seed);
    const std::vector<server_stream::Event> events = server_stream::MakeStream(choices, 12);
    const pane_driver::Outcome fed = pane_driver::Feed(events, choices);
    const server_stream::Reading plain = server_stream::ReadPlainly(events);
    ASSERT_EQ(fed.pane, plain.pane) << "seed " << seed << "\n" << Describe(events);
    ASSERT_EQ(pane_driver::Describe(fed.newest), pane_driver::Describe(plain.newest))
        << "seed " << seed << "\n" << Describe(events);
    ASSERT_FALSE(fed.held) << "seed " << seed;
  }
}

}  // namespace
