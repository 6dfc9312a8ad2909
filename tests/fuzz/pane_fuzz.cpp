// Server streams steered by the fuzzer's bytes (tests/support/server_stream.h):
// their writes cut into blocks at chosen times, given to the received-text
// handling by a window that is now and then busy, against the plain reading
// of the same writes (tests/support/plain_reading.h).

#include "tests/support/pane_driver.h"
#include "tests/support/plain_reading.h"
#include "tests/support/server_stream.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  server_stream::Choices choices(data, size);
  const server_stream::Stream stream = server_stream::MakeStream(choices, 16);
  server_stream::Choices timing(data, size);
  const pane_driver::Outcome fed = pane_driver::Feed(stream, timing);
  const std::string difference = pane_driver::Difference(fed, plain_reading::ReadPlainly(stream));
  if (!difference.empty()) {
    std::fprintf(stderr, "%s\nthe stream:\n%s", difference.c_str(), server_stream::Describe(stream).c_str());
    std::abort();
  }
  return 0;
}
