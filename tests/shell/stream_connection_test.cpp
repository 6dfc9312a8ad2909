// The socket layer over a real loopback connection (and, for a server that
// vanishes, a link between two network namespaces of the test's own), with
// a dispatcher the test runs by hand in place of the window's event loop.

#include "platform/net/stream_connection.h"
#include "shell/core/telnet_client.h"
#include "tests/support/held_memory.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/patience.h"
#include "tests/support/vanishing_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class ManualDispatcher : public UiDispatcher {
public:
  void Post(std::function<void()> task) override {
    std::lock_guard lock(mutex);
    tasks.push_back(std::move(task));
  }
  // Runs what is queued; returns how many ran.
  int RunPending() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lock(mutex);
      now.swap(tasks);
    }
    for (auto& t : now) t();
    return static_cast<int>(now.size());
  }
  std::size_t Queued() {
    std::lock_guard lock(mutex);
    return tasks.size();
  }
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
};

// A listening socket on an ephemeral loopback port.
class Listener {
public:
  Listener() { fd = ListenOnLoopback(port); }
  ~Listener() { ::close(fd); }
  int Accept() { return ::accept(fd, nullptr, nullptr); }
  int fd = -1;
  int port = 0;
};

std::string ReadAtLeast(int socket, std::size_t count) {
  std::string got;
  char buffer[256];
  timeval timeout = PatienceTimeval();
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  while (got.size() < count) {
    ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// This process's socket at the other end of the server's connection, found
// by its port among the open descriptors; -1 when there is none.
int ClientSocketOf(int server) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(server, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    struct stat status{};
    if (fd == server || ::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) continue;
    sockaddr_in local{};
    length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET &&
        local.sin_port == peer.sin_port)
      return fd;
  }
  return -1;
}

// A connection to a loopback server of the test's, with the window's
// dispatcher run by hand.
struct Loopback {
  Listener listener;
  ManualDispatcher dispatcher;
  StreamConnection connection{dispatcher};
  int server = -1;
  int client = -1;  // this process's end of the connection
  // Connects; false when either end is not found.
  bool Open() {
    connection.Connect("127.0.0.1", listener.port);
    server = listener.Accept();
    client = server < 0 ? -1 : ClientSocketOf(server);
    return client >= 0;
  }
  ~Loopback() {
    connection.Disconnect();
    if (server >= 0) ::close(server);
  }
};

template <class Condition>
bool PumpUntil(ManualDispatcher& dispatcher, Condition condition, std::chrono::milliseconds limit = kPatience) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (dispatcher.RunPending() == 0) std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(StreamConnection, ClosedPortGivesSocketErrorWithErrnoAndText) {
  int port = 0;
  {
    Listener closed;
    port = closed.port;
  }
  ManualDispatcher dispatcher;
  StreamConnection connection(dispatcher);
  try {
    connection.Connect("127.0.0.1", port);
    FAIL() << "connected to a closed port";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Message(), "Socket Error # 111\r\nConnection refused");
  }
  EXPECT_FALSE(connection.Connected());
}

TEST(StreamConnection, ConnectingTwiceSaysAlreadyConnected) {
  Listener listener;
  ManualDispatcher dispatcher;
  StreamConnection connection(dispatcher);
  connection.Connect("127.0.0.1", listener.port);
  int server = listener.Accept();
  try {
    connection.Connect("127.0.0.1", listener.port);
    FAIL() << "second connect accepted";
  } catch (const EAlreadyConnected& e) {
    EXPECT_EQ(e.Message(), "Already connected.");
  }
  EXPECT_TRUE(connection.Connected());
  connection.Disconnect();
  ::close(server);
}

TEST(StreamConnection, EachBlockIsHandedOverOnTheUiThread) {
  Listener listener;
  ManualDispatcher dispatcher;
  StreamConnection connection(dispatcher);
  std::string received;
  std::thread::id uiThread = std::this_thread::get_id();
  bool onUiThread = true;
  connection.OnDataAvailable = [&](const ReceivedBlock& block) {
    onUiThread = onUiThread && std::this_thread::get_id() == uiThread;
    received += block.Data;
  };
  connection.Connect("127.0.0.1", listener.port);
  int server = listener.Accept();
  ::send(server, "first", 5, 0);
  ASSERT_TRUE(PumpUntil(dispatcher, [&] { return received == "first"; }));
  ::send(server, "second", 6, 0);
  ASSERT_TRUE(PumpUntil(dispatcher, [&] { return received == "firstsecond"; }));
  EXPECT_TRUE(onUiThread);
  connection.Disconnect();
  ::close(server);
}

// Whether the reader has taken everything the server sent off the socket.
bool ReadOffTheSocket(int client) {
  int unread = 0;
  return ::ioctl(client, FIONREAD, &unread) == 0 && unread == 0;
}

// The window is busy (nothing runs on the UI thread) while the server
// writes three times with pauses between: the reader goes on reading, each
// write is a block of its own with the time it arrived, not the time the
// window takes it, and all come in order once the window runs.
TEST(StreamConnection, TheReaderGoesOnWhileTheWindowIsBusyAndEachBlockKeepsItsArrival) {
  Loopback loopback;
  auto& [listener, dispatcher, connection, server, client] = loopback;
  std::vector<ReceivedBlock> blocks;
  connection.OnDataAvailable = [&](const ReceivedBlock& block) { blocks.push_back(block); };
  ASSERT_TRUE(loopback.Open());
  const std::string writes[] = {"first", "second", "third"};
  constexpr auto pause = 150ms;
  std::vector<std::chrono::steady_clock::time_point> sentAt;
  for (const std::string& text : writes) {
    if (!sentAt.empty()) std::this_thread::sleep_for(pause);
    sentAt.push_back(std::chrono::steady_clock::now());
    ::send(server, text.data(), text.size(), 0);
    // However long the reader takes to get its turn, the next write comes
    // after it has read this one.
    auto end = std::chrono::steady_clock::now() + kPatience;
    while (!ReadOffTheSocket(client) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(ReadOffTheSocket(client));
    EXPECT_TRUE(connection.DataPending());
  }
  EXPECT_TRUE(blocks.empty());
  ASSERT_TRUE(PumpUntil(dispatcher, [&] { return blocks.size() >= 3; }));
  ASSERT_EQ(blocks.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(writes[i]);
    EXPECT_EQ(blocks[i].Data, writes[i]);
    // Arrived before the next write was sent, though taken after all three.
    if (i + 1 < 3) {
      EXPECT_LT(blocks[i].Arrived, sentAt[i + 1]);
    }
    // The server's pause is between them whole (a little less for the
    // clocks' reading).
    if (i > 0) {
      EXPECT_GE(blocks[i].Arrived - blocks[i - 1].Arrived, pause - 5ms);
    }
  }
  EXPECT_FALSE(connection.DataPending());
}

// A server that floods a window that takes nothing: past its bound the
// reader stops, the kernel's buffers fill and the server is held up;
// nothing is lost or reordered once the window runs, and one event of the
// window takes only a slice of what waits.
TEST(StreamConnection, WhatWaitsForTheWindowIsBoundedAndTakenASliceAnEvent) {
  Listener listener;
  ManualDispatcher dispatcher;
  StreamConnection connection(dispatcher);
  std::string received;
  std::size_t blocksInOneEvent = 0, bytesInOneEvent = 0;
  bool counting = false;
  connection.OnDataAvailable = [&](const ReceivedBlock& block) {
    received += block.Data;
    if (counting) {
      ++blocksInOneEvent;
      bytesInOneEvent += block.Data.size();
    }
  };
  connection.Connect("127.0.0.1", listener.port);
  const int server = listener.Accept();
  const int client = ClientSocketOf(server);
  ASSERT_GE(client, 0);
  // Numbered bytes, so that a loss or a reordering shows.
  auto byteAt = [](std::size_t i) { return static_cast<char>('a' + (i * 7 + i / 4099) % 26); };
  constexpr std::size_t most = 4 * StreamConnection::MaxQueuedBytes;
  std::size_t sent = 0;
  ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);
  std::string chunk;
  while (sent < most) {
    chunk.clear();
    for (std::size_t i = 0; i < 65536; ++i) chunk += byteAt(sent + i);
    const ssize_t n = ::send(server, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    // Held up: the reader has stopped once it waits at its bound (however
    // slow a loaded machine makes it to get there).
    if (connection.ReaderWaitsForRoom()) break;
    pollfd writable{server, POLLOUT, 0};
    ::poll(&writable, 1, 10);
  }
  ASSERT_LT(sent, most) << "the server was never held up";
  int receiveBuffer = 0, sendBuffer = 0;
  socklen_t length = sizeof receiveBuffer;
  ::getsockopt(client, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, &length);
  length = sizeof sendBuffer;
  ::getsockopt(server, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &length);
  EXPECT_LE(sent, StreamConnection::MaxQueuedBytes + StreamConnection::ReceiveBlockSize +
                      static_cast<std::size_t>(receiveBuffer) + static_cast<std::size_t>(sendBuffer))
      << "the reader took more than its bound";
  EXPECT_GE(sent, StreamConnection::MaxQueuedBytes / 2) << "the reader stopped well before its bound";
  EXPECT_GE(connection.QueuedBytes(), StreamConnection::MaxQueuedBytes);
  EXPECT_LE(connection.QueuedBytes(), StreamConnection::MaxQueuedBytes + StreamConnection::ReceiveBlockSize +
                                          ReceivedQueue::EntryOverhead);

  counting = true;
  ASSERT_EQ(dispatcher.RunPending(), 1);
  counting = false;
  EXPECT_GE(blocksInOneEvent, 1u);
  EXPECT_LE(bytesInOneEvent, StreamConnection::DeliverySlice + StreamConnection::ReceiveBlockSize);
  ASSERT_TRUE(PumpUntil(dispatcher, [&] { return received.size() >= sent; }, 120s));
  ASSERT_EQ(received.size(), sent);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < sent; ++i) wrong += received[i] != byteAt(i);
  EXPECT_EQ(wrong, 0u);
  connection.Disconnect();
  ::close(server);
}

// Waits (bounded) until the reader has taken everything sent off the socket,
// or stands at its bound.
bool ReadOrHeld(const StreamConnection& connection, int client) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!ReadOffTheSocket(client) && !connection.ReaderWaitsForRoom()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A window that takes nothing while a server floods: telnet commands alone
// (no-operations, short sub-negotiations that ask for nothing) cost nearly
// nothing however much of them comes, text no more than the queue's bound;
// and the memory comes back once disconnected.
TEST(StreamConnection, AFloodCostsNoMoreThanTheBoundWhileTheWindowTakesNothing) {
  struct Case {
    const char* name;
    std::string piece;
  } cases[] = {
      {"NoOperations", "\xff\xf1"},
      {"ShortSubnegotiations", std::string("\xff\xfa\x1f\x00\x50\xff\xf0", 7)},
      {"Text", "a line of text, and another\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double idle = AllocatedMegabytes();
    double most = idle;
    {
      Listener listener;
      ManualDispatcher dispatcher;
      StreamConnection connection(dispatcher);
      TelnetCodec codec;
      connection.OnReceive = [&](std::string_view received, ReceivedBlock& block, std::string& replies) {
        codec.Receive(received, block.Data, replies, &block.RecordEnds);
      };
      connection.Connect("127.0.0.1", listener.port);
      const int server = listener.Accept();
      const int client = ClientSocketOf(server);
      ASSERT_GE(client, 0);
      ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);
      std::string chunk;
      while (chunk.size() < 65536) chunk += c.piece;
      // Six times the queue's bound, unless the reader stops at it first.
      constexpr std::size_t total = 6 * StreamConnection::MaxQueuedBytes;
      std::size_t sent = 0, sampled = 0;
      while (sent < total) {
        const ssize_t n = ::send(server, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n > 0) {
          sent += static_cast<std::size_t>(n);
          if (sent - sampled >= (1u << 20)) {
            sampled = sent;
            most = std::max(most, AllocatedMegabytes());
          }
          continue;
        }
        if (connection.ReaderWaitsForRoom()) break;
        pollfd writable{server, POLLOUT, 0};
        ::poll(&writable, 1, 10);
      }
      ASSERT_TRUE(ReadOrHeld(connection, client));
      most = std::max(most, AllocatedMegabytes());
      EXPECT_LE(connection.QueuedBytes(), StreamConnection::MaxQueuedBytes + StreamConnection::ReceiveBlockSize +
                                              ReceivedQueue::EntryOverhead);
      if (c.piece.front() != '\xff') {
        EXPECT_TRUE(connection.ReaderWaitsForRoom()) << "text never reached the bound";
      } else {
        EXPECT_GE(sent, total) << "commands alone filled the queue";
      }
      connection.Disconnect();
      ::close(server);
    }
    EXPECT_LE(most - idle, 24.0) << "idle " << idle << " MB, most " << most << " MB";
    EXPECT_LE(AllocatedMegabytes() - idle, 10.0) << "after Disconnect";
  }
}

// A reader that gets to the socket late takes the end of one write and the
// start of the next in one block. Its time is the newest byte's: the pause
// inside it is not seen, and none is invented shorter than the server made.
TEST(StreamConnection, ABlockReadLateHasItsNewestBytesTime) {
  Loopback loopback;
  auto& [listener, dispatcher, connection, server, client] = loopback;
  std::vector<ReceivedBlock> blocks;
  connection.OnDataAvailable = [&](const ReceivedBlock& block) { blocks.push_back(block); };
  ASSERT_TRUE(loopback.Open());
  const std::string first = "end of one|", second = "start of the next";
  // The reader is not woken until both writes are there.
  const int both = static_cast<int>(first.size() + second.size());
  ASSERT_EQ(::setsockopt(client, SOL_SOCKET, SO_RCVLOWAT, &both, sizeof both), 0);
  ::send(server, first.data(), first.size(), 0);
  std::this_thread::sleep_for(100ms);
  const auto secondSent = std::chrono::steady_clock::now();
  ::send(server, second.data(), second.size(), 0);
  ASSERT_TRUE(PumpUntil(dispatcher, [&] { return !blocks.empty(); }));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].Data, first + second);
  // A millisecond for reading the two clocks the kernel's time is turned
  // from.
  EXPECT_GE(blocks[0].Arrived, secondSent - 1ms);
}

// The window's task (a command's echo) comes after what arrived before its
// time and before what arrived after it; with nothing on its way it runs at
// once, and a Disconnect drops it with the text before it.
TEST(StreamConnection, ATaskWaitsForWhatArrivedBeforeIt) {
  Loopback loopback;
  auto& [listener, dispatcher, connection, server, client] = loopback;
  std::vector<std::string> events;
  connection.OnDataAvailable = [&](const ReceivedBlock& block) { events.push_back("data " + block.Data); };
  auto task = [&](std::string name, std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now()) {
    connection.AfterReceived(since, [&events, name] { events.push_back(name); });
  };
  ASSERT_TRUE(loopback.Open());
  task("at once");
  EXPECT_EQ(events, std::vector<std::string>{"at once"});

  ::send(server, "before", 6, 0);
  ASSERT_TRUE(ReadOrHeld(connection, client));
  task("after before");
  EXPECT_EQ(events.size(), 1u) << "the task overtook the text before it";
  ::send(server, "after", 5, 0);
  ASSERT_TRUE(PumpUntil(dispatcher, [&] { return events.size() >= 4; }));
  EXPECT_EQ(events, (std::vector<std::string>{"at once", "data before", "after before", "data after"}));

  // An answer that arrived, and was queued, before the window got to post
  // the task that its command's send began still comes after it.
  const auto sending = std::chrono::steady_clock::now();
  ::send(server, "answer", 6, 0);
  ASSERT_TRUE(ReadOrHeld(connection, client));
  task("before its answer", sending);
  ASSERT_TRUE(PumpUntil(dispatcher, [&] { return events.size() >= 6; }));
  EXPECT_EQ(std::vector<std::string>(events.begin() + 4, events.end()),
            (std::vector<std::string>{"before its answer", "data answer"}));

  ::send(server, "dropped", 7, 0);
  ASSERT_TRUE(ReadOrHeld(connection, client));
  ASSERT_TRUE(connection.DataPending());
  task("dropped too");
  connection.Disconnect();
  dispatcher.RunPending();
  EXPECT_EQ(events.size(), 6u);
}

TEST(StreamConnection, DisconnectCancelsAPendingHandOver) {
  Listener listener;
  ManualDispatcher dispatcher;
  StreamConnection connection(dispatcher);
  int delivered = 0;
  connection.OnDataAvailable = [&](const ReceivedBlock&) { ++delivered; };
  connection.Connect("127.0.0.1", listener.port);
  int server = listener.Accept();
  ::send(server, "waiting", 7, 0);
  auto end = std::chrono::steady_clock::now() + kPatience;
  while (dispatcher.Queued() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(dispatcher.Queued(), 1u);
  auto start = std::chrono::steady_clock::now();
  // The reader waits for a task nobody has run: a Disconnect that waited
  // for it would never return.
  connection.Disconnect();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kPatience);
  dispatcher.RunPending();
  EXPECT_EQ(delivered, 0);
  EXPECT_FALSE(connection.Connected());
  ::close(server);
}

TEST(StreamConnection, DisconnectReturnsPromptlyWhileTheServerFloods) {
  Listener listener;
  ManualDispatcher dispatcher;
  StreamConnection connection(dispatcher);
  std::size_t received = 0;
  connection.OnDataAvailable = [&](const ReceivedBlock& block) { received += block.Data.size(); };
  connection.Connect("127.0.0.1", listener.port);
  int server = listener.Accept();
  std::thread flood([server] {
    std::string chunk(32768, 'f');
    for (int i = 0; i < 64; ++i)  // 2 MB, or until the client has gone
      if (::send(server, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
  });
  ASSERT_TRUE(PumpUntil(dispatcher, [&] { return received > 200000; }));
  // A reader held up by the server's flood would hold Disconnect as long.
  auto start = std::chrono::steady_clock::now();
  connection.Disconnect();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kPatience);
  ::shutdown(server, SHUT_RDWR);
  flood.join();
  ::close(server);
  dispatcher.RunPending();
}

TEST(StreamConnection, ServerCloseEndsTheConnectionSilently) {
  Listener listener;
  ManualDispatcher dispatcher;
  StreamConnection connection(dispatcher);
  connection.Connect("127.0.0.1", listener.port);
  int server = listener.Accept();
  ::close(server);
  ASSERT_TRUE(PumpUntil(dispatcher, [&] { return !connection.Connected(); }));
  connection.Send("ignored");  // nothing to send on
  // Reconnecting after the server closed is allowed.
  connection.Connect("127.0.0.1", listener.port);
  int again = listener.Accept();
  EXPECT_TRUE(connection.Connected());
  connection.Disconnect();
  ::close(again);
}

// Resets the connection: the server closes with bytes of the client unread.
void ResetByServer(StreamConnection& connection, int server) {
  connection.Send("unread");
  pollfd arrived{server, POLLIN, 0};
  ::poll(&arrived, 1, kPatienceMs);
  ::close(server);
}

TEST(StreamConnection, AReaderStoppedByAnErrorClosesTheConnectionAndSaysWhy) {
  Listener listener;
  ManualDispatcher dispatcher;
  StreamConnection connection(dispatcher);
  std::vector<std::string> lost;
  bool closedWhenTold = false;
  int socket = -1;
  connection.OnConnectionLost = [&](const std::string& message) {
    lost.push_back(message);
    closedWhenTold = ::fcntl(socket, F_GETFD) == -1 && errno == EBADF;
  };
  connection.Connect("127.0.0.1", listener.port);
  const int server = listener.Accept();
  socket = ClientSocketOf(server);
  ASSERT_GE(socket, 0);
  ResetByServer(connection, server);
  ASSERT_TRUE(PumpUntil(dispatcher, [&] { return !lost.empty(); }));
  EXPECT_EQ(lost, std::vector<std::string>{"Socket Error # 104\r\nConnection reset by peer"});
  EXPECT_FALSE(connection.Connected());
  EXPECT_TRUE(closedWhenTold) << "the socket waits for the next Disconnect";

  // A notice not yet delivered is dropped by Disconnect, like a hand-over.
  connection.Connect("127.0.0.1", listener.port);
  ResetByServer(connection, listener.Accept());
  auto end = std::chrono::steady_clock::now() + kPatience;
  while (dispatcher.Queued() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  connection.Disconnect();
  dispatcher.RunPending();
  EXPECT_EQ(lost.size(), 1u);
}

// The text the server sent before the connection broke is shown before the
// reason, however late the window takes both.
TEST(StreamConnection, TextBeforeAnErrorComesBeforeItsReport) {
  Listener listener;
  ManualDispatcher dispatcher;
  StreamConnection connection(dispatcher);
  std::vector<std::string> events;
  connection.OnDataAvailable = [&](const ReceivedBlock& block) { events.push_back("data " + block.Data); };
  connection.OnConnectionLost = [&](const std::string& message) { events.push_back("lost " + message); };
  connection.Connect("127.0.0.1", listener.port);
  const int server = listener.Accept();
  ::send(server, "last words", 10, 0);
  ResetByServer(connection, server);
  auto end = std::chrono::steady_clock::now() + kPatience;
  while (connection.Connected() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(connection.Connected());
  ASSERT_TRUE(PumpUntil(dispatcher, [&] { return events.size() >= 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"data last words", "lost Socket Error # 104\r\nConnection reset by peer"}));
}

// The socket asks the kernel for what the limits say: commands sent at
// once, keep-alive probes after the idle time and then every interval, and
// unacknowledged data given up with the silence limit (the namespace tests
// below show the report that follows).
TEST(StreamConnection, TheSocketCarriesTheLimitsItWasGiven) {
  const StreamConnection::Limits defaults;
  struct Case {
    const char* name;
    StreamConnection::Limits limits;
  } cases[] = {{"the defaults", defaults}, {"short ones", {5000, 3000, 1, 1}}};
  for (const Case& c : cases) {
    Listener listener;
    ManualDispatcher dispatcher;
    StreamConnection connection(dispatcher, c.limits);
    connection.Connect("127.0.0.1", listener.port);
    const int server = listener.Accept();
    const int socket = ClientSocketOf(server);
    ASSERT_GE(socket, 0) << c.name;
    auto option = [&](int level, int name) {
      int value = -1;
      socklen_t length = sizeof value;
      EXPECT_EQ(::getsockopt(socket, level, name, &value, &length), 0);
      return value;
    };
    EXPECT_NE(option(IPPROTO_TCP, TCP_NODELAY), 0) << c.name << ": small writes wait for acknowledgements";
    EXPECT_NE(option(SOL_SOCKET, SO_KEEPALIVE), 0) << c.name;
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), c.limits.KeepAliveIdleSeconds) << c.name;
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), c.limits.KeepAliveIntervalSeconds) << c.name;
    EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), c.limits.SilenceLimitMs)
        << c.name << ": the kernel retransmits as long as the reader waits";
    connection.Disconnect();
    ::close(server);
  }
}

// Limits short enough for a test: the same arithmetic as the defaults,
// three seconds in place of 110.
constexpr StreamConnection::Limits kShortLimits{5000, 3000, 1, 1};
constexpr auto kShortLimit = 3000ms;

struct SilenceCase {
  const char* name;
  bool vanishes;  // else the server stays, quiet
  std::optional<std::chrono::milliseconds> typedAfter;  // a command sent this long after it went quiet
};

void PrintTo(const SilenceCase& c, std::ostream* out) { *out << c.name; }

class SilentServer : public ::testing::TestWithParam<SilenceCase> {};

// A real peer that stops answering (no FIN, no RST) is reported once it has
// been silent past the limit, whether or not something was typed to it
// meanwhile; a peer that is there but quiet is never given up on.
TEST_P(SilentServer, IsReportedOnceSilentPastTheLimitAndOnlyWhenGone) {
  const SilenceCase& c = GetParam();
  VanishingServer net;
  if (!net.Unavailable().empty()) GTEST_SKIP() << net.Unavailable();
  int listener = -1;
  ASSERT_TRUE(net.InServer([&] {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2666);
    inet_pton(AF_INET, VanishingServer::kServerAddress, &address.sin_addr);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0) {
      ::close(listener);
      listener = -1;
    }
  }));
  ASSERT_GE(listener, 0);

  ManualDispatcher dispatcher;
  StreamConnection connection(dispatcher, kShortLimits);
  std::vector<std::string> lost;
  std::string received;
  connection.OnConnectionLost = [&](const std::string& message) { lost.push_back(message); };
  connection.OnDataAvailable = [&](const ReceivedBlock& block) { received += block.Data; };
  ASSERT_TRUE(net.InClient([&] { connection.Connect(VanishingServer::kServerAddress, 2666); }));
  const int server = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0);
  // A word each way, the server's last before it goes quiet.
  connection.Send("hi\r\n");
  EXPECT_EQ(ReadAtLeast(server, 4), "hi\r\n");
  // The silence begins between these two moments (a keep-alive probe may
  // still be answered until the server has gone): the limit is counted from
  // the first, the report's lateness from the second, so that the time the
  // test itself takes (vanishing takes a process of its own) is on neither.
  const auto spoke = std::chrono::steady_clock::now();
  ::send(server, "hello\r\n", 7, 0);
  ASSERT_TRUE(PumpUntil(dispatcher, [&] { return received == "hello\r\n"; }));
  if (c.vanishes) {
    ASSERT_TRUE(net.Vanish());
  }
  const auto quiet = std::chrono::steady_clock::now();
  if (c.typedAfter) {
    PumpUntil(dispatcher, [] { return false; }, *c.typedAfter);
    connection.Send("look\r\n");
  }
  const bool reported = PumpUntil(dispatcher, [&] { return !lost.empty(); }, 2 * kShortLimit);
  const auto end = std::chrono::steady_clock::now();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(end - quiet);
  if (c.vanishes) {
    ASSERT_TRUE(reported) << "still waiting after " << after.count() << " ms";
    EXPECT_EQ(lost, std::vector<std::string>{"Socket Error # 110\r\nConnection timed out"});
    EXPECT_GE(end - spoke, kShortLimit - 250ms) << "given up before the limit";
    EXPECT_LE(after, kShortLimit + 500ms) << "reported late";
    EXPECT_FALSE(connection.Connected());
  } else {
    EXPECT_FALSE(reported) << lost.front() << " after " << after.count() << " ms";
    EXPECT_TRUE(connection.Connected());
  }
  connection.Disconnect();
  ::close(server);
  ::close(listener);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentServer,
    ::testing::Values(SilenceCase{"GoneWithNothingTyped", true, std::nullopt},
                      SilenceCase{"GoneAndTypedToAtOnce", true, 0ms},
                      // The kernel would count its own time-out from the command.
                      SilenceCase{"GoneAndTypedToLate", true, 1800ms},
                      SilenceCase{"QuietWithNothingTyped", false, std::nullopt},
                      SilenceCase{"QuietAndTypedTo", false, 1800ms}),
    [](const ::testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

TEST(TIdTelnet, AnswersNegotiationAndEndsCommandsInCrLfBeforeAndAfterIt) {
  Listener listener;
  ManualDispatcher dispatcher;
  TIdTelnet telnet(dispatcher);
  telnet.SetPort(listener.port);
  std::string text;
  int handOvers = 0;
  telnet.OnDataAvailable = [&](const ReceivedBlock& block) {
    text += block.Data;
    ++handOvers;
  };
  telnet.Connect();
  int server = listener.Accept();
  telnet.SendCharacter('n');
  telnet.SendCharacter('\r');
  EXPECT_EQ(ReadAtLeast(server, 3), "n\r\n");
  const char negotiation[] = "\xff\xfd\x18\xff\xfb\x01";
  ::send(server, negotiation, 6, 0);
  EXPECT_EQ(ReadAtLeast(server, 6), "\xff\xfb\x18\xff\xfd\x01");
  ASSERT_TRUE(PumpUntil(dispatcher, [&] { return handOvers >= 1; }));
  EXPECT_EQ(text, "");  // a block of commands only is still handed over, empty
  telnet.SendCharacter('s');
  telnet.SendCharacter('\r');
  EXPECT_EQ(ReadAtLeast(server, 3), "s\r\n");
  telnet.Disconnect();
  EXPECT_FALSE(telnet.GetPeerIsTelnetServer());
  ::close(server);
}

}  // namespace
