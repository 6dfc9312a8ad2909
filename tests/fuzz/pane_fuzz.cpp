// Server streams steered by the fuzzer's bytes (tests/support/server_stream.h):
// their writes cut into blocks at chosen times through the received-text
// handling, against the plain reading of the same writes.

#include "tests/support/pane_driver.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  server_stream::Choices choices(data, size);
  const std::vector<server_stream::Event> events = server_stream::MakeStream(choices, 16);
  server_stream::Choices timing(data, size);
  const pane_driver::Outcome fed = pane_driver::Feed(events, timing);
  const server_stream::Reading plain = server_stream::ReadPlainly(events);
  if (fed.pane != plain.pane) std::abort();
  if (pane_driver::Describe(fed.newest) != pane_driver::Describe(plain.newest)) std::abort();
  if (fed.held) std::abort();
  return 0;
}
