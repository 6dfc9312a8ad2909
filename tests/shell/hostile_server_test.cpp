// The real main window against hostile servers on a loopback port, each for
// a bounded time: a line without end, endless unterminated escape sequences,
// coloured lines without pause, negotiation requests whose answers are never
// read, random bytes, and a sub-negotiation that never ends. Throughout, a
// key reaches the command line within a bound that catches a frozen window,
// Disconnect takes effect within a second, and the memory held stays within
// 50 MB of the window's at rest. These are bounds on behaviour, not
// measurements of speed.

#include "tests/shell/main_window_session.h"
#include "tests/support/held_memory.h"
#include "tests/support/loopback_listener.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using gui_test::WaitFor;

// How long a flood lasts, or the window is held: the test's own length, or,
// for a longer look at what a flood costs, CLIENT_FLOOD_SECONDS and
// CLIENT_HOLD_SECONDS (the figures are printed).
std::optional<std::chrono::seconds> SecondsFrom(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || std::atoi(value) <= 0) return std::nullopt;
  return std::chrono::seconds(std::atoi(value));
}

void PrintMemory(const std::string& name, double idle, double most, double after) {
  std::cout << "memory " << name << ": idle " << idle << " MB, most " << most << " MB, after Disconnect " << after
            << " MB\n";
}

// The server's next bytes to send, from its own random source.
using Flood = std::function<std::string(std::mt19937& random)>;

struct HostileCase {
  const char* name;
  Flood flood;
  bool readsAnswers;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

// Accepts one connection and sends the flood until stopped; reads and drops
// what the client sends, unless it is one that never reads.
class HostileServer {
public:
  // receiveBuffer > 0: the server's receive buffer, in bytes.
  explicit HostileServer(int receiveBuffer = 0) { listener = ListenOnLoopback(port, 1, receiveBuffer); }
  ~HostileServer() {
    stop = true;
    if (client >= 0) ::shutdown(client, SHUT_RDWR);
    if (sender.joinable()) sender.join();
    if (reader.joinable()) reader.join();
    if (client >= 0) ::close(client);
    ::close(listener);
  }
  bool Start(const HostileCase& c) {
    timeval timeout = PatienceTimeval();
    setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    client = ::accept(listener, nullptr, nullptr);
    if (client < 0) return false;
    // Short waits, so that the threads see the stop flag.
    timeval step{0, 100000};
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &step, sizeof step);
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &step, sizeof step);
    sender = std::thread([this, flood = c.flood] {
      std::mt19937 random(12345);
      std::string pending;
      while (!stop) {
        if (pending.empty()) pending = flood(random);
        ssize_t n = ::send(client, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (n > 0) {
          pending.erase(0, static_cast<std::size_t>(n));
          sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          break;
        }
      }
    });
    if (c.readsAnswers) {
      reader = std::thread([this] {
        char buffer[65536];
        while (!stop) {
          ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
          if (n == 0) break;
        }
      });
    }
    return true;
  }
  int listener = -1;
  int client = -1;
  int port = 0;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> sent{0};
  std::thread sender;
  std::thread reader;
};

// Posts one key press to the command line, as the window system would, and
// waits (bounded) until the command line shows it; how long that took.
std::chrono::milliseconds KeyLatency(Tfmtallowmer3dclient& main, char key) {
  const QString expected = main.mmcommand->toPlainText() + QChar(key);
  auto start = Clock::now();
  QCoreApplication::postEvent(main.mmcommand,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar(key))));
  WaitFor([&] { return main.mmcommand->toPlainText() == expected; });
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// What the window does under a flood: its slowest answer to a key and the
// most memory it held, against the memory held before.
struct Watch {
  // The memory at rest is taken once the window is shown and has painted:
  // what its first paint costs once (the back buffer, the code and fonts it
  // brings in) is not memory held under the flood.
  explicit Watch(Tfmtallowmer3dclient& main) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&main, kPatienceMs));
    WaitFor([] { return false; }, 500ms);
    idle = most = HeldMegabytes();
  }
  void Sample(Tfmtallowmer3dclient& main, char key) {
    slowest = std::max(slowest, KeyLatency(main, key));
    most = std::max(most, HeldMegabytes());
  }
  void Check() const {
    EXPECT_LT(slowest, 3s) << "the window froze";
    EXPECT_LT(most - idle, 50.0) << "idle " << idle << " MB, most " << most << " MB";
  }
  double idle = 0;
  double most = 0;
  std::chrono::milliseconds slowest{0};
};

// The real window, without its 3D view: the text side is what is under test.
class HostileServerTest : public MainWindowSession, public ::testing::WithParamInterface<HostileCase> {
protected:
  HostileServerTest() : MainWindowSession(false) {}
};

class UnreadAnswersTest : public MainWindowSession {
protected:
  UnreadAnswersTest() : MainWindowSession(false) {}
};

TEST_P(HostileServerTest, WindowAnswersDisconnectIsPromptAndMemoryStaysBounded) {
  const HostileCase& c = GetParam();
  Watch watch(*main);
  HostileServer server;
  main->GetTelnet().SetPort(server.port);
  main->btconnect->click();
  ASSERT_TRUE(server.Start(c));

  // About eight seconds of flood, a key every two.
  const auto floodEnd = Clock::now() + SecondsFrom("CLIENT_FLOOD_SECONDS").value_or(8s);
  QString typed;
  for (char key = 'a'; Clock::now() < floodEnd; key = key == 'z' ? 'a' : key + 1) {
    WaitFor([] { return false; }, 2s);
    watch.Sample(*main, key);
    typed += QChar(key);
  }
  watch.Check();
  EXPECT_EQ(main->mmcommand->toPlainText(), typed);
  // Whatever came, no line and no recent entry has grown past its bound.
  main->GetPane().Flush();
  for (QTextBlock block = main->mmtelnet->document()->begin(); block.isValid(); block = block.next())
    ASSERT_LE(static_cast<std::size_t>(block.length() - 1), MaxPaneLineLength);
  for (const std::string& line : main->GetSplitter().GetRecentLines())
    EXPECT_LE(line.size(), ReceiveSplitter::MaxRecentLineLength);
  EXPECT_LE(static_cast<std::size_t>(main->mmtelnet->document()->characterCount()), ReceiveSplitter::MaxPaneText + 1);
  EXPECT_GT(server.sent.load(), 0u);

  // Disconnect, clicked through the event loop during the flood: the click
  // is answered within the freeze bound, and once it runs the connection is
  // gone within a second.
  auto start = Clock::now();
  Clock::duration took{};
  QMetaObject::invokeMethod(
      main->btdisconnect,
      [&] {
        auto clicked = Clock::now();
        main->btdisconnect->click();
        took = Clock::now() - clicked;
      },
      Qt::QueuedConnection);
  ASSERT_TRUE(WaitFor([&] { return !main->GetTelnet().Connected(); }));
  EXPECT_LT(Clock::now() - start, 3s) << "the window froze";
  EXPECT_LT(took, 1s);
  EXPECT_TRUE(errors.empty()) << errors.front();
  WaitFor([] { return false; }, 200ms);
  PrintMemory(c.name, watch.idle, watch.most, HeldMegabytes());
}

std::string Repeat(std::string_view piece, std::size_t size) {
  std::string out;
  while (out.size() < size) out += piece;
  return out;
}

Flood SubnegotiationWithoutEnd() {
  return [first = true](std::mt19937&) mutable {
    std::string out = first ? std::string("\xff\xfa\x18") : std::string();
    first = false;
    return out + Repeat("endless sub-negotiation ", 65536);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Servers, HostileServerTest,
    ::testing::Values(
        HostileCase{"OneLineWithoutEnd", [](std::mt19937&) { return std::string(65536, 'x'); }, true},
        HostileCase{"UnterminatedEscapeSequences",
                    [](std::mt19937& random) {
                      std::string out;
                      while (out.size() < 65536) out += "\x1b[" + std::to_string(random());
                      return out;
                    },
                    true},
        HostileCase{"ColouredLines",
                    [line = 0](std::mt19937&) mutable {
                      std::string out;
                      for (; out.size() < 65536; ++line)
                        out += "\x1b[3" + std::to_string(line % 8) + "mcoloured line " + std::to_string(line) +
                               "\x1b[0m \x1b[44mback\x1b[0m\r\n";
                      return out;
                    },
                    true},
        HostileCase{"RandomBytes",
                    [](std::mt19937& random) {
                      std::string out(65536, '\0');
                      for (char& b : out) b = static_cast<char>(random());
                      return out;
                    },
                    true},
        // A prompt end after every byte, inside a status line's long field
        // and among monsters: each ends a write, none may cost a reading
        // of the line again, and the queue counts them.
        HostileCase{"PromptEndsAfterEveryByte",
                    [](std::mt19937&) {
                      return "Hp 30 |4|" + std::string(8000, '1') + Repeat("x\xff\xf9", 24000) +
                             "|4|12:00|1,2,0|9|0|0|0|" + Repeat("0,0Orc\xff\xf9|", 3000) + "\r\n";
                    },
                    true},
        HostileCase{"SubnegotiationWithoutEnd", SubnegotiationWithoutEnd(), true}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// Every option asked for, each way.
std::string EveryOptionRequested(std::mt19937&) {
  std::string out;
  for (int verb : {251, 253, 252, 254})
    for (int option = 0; option < 256; ++option) out += {'\xff', char(verb), char(option)};
  return out;
}

// Short sub-negotiations that ask for nothing (no answer is due).
std::string ShortSubnegotiations(std::mt19937&) { return Repeat(std::string("\xff\xfa\x1f\x00x\xff\xf0", 7), 65536); }

class HeldWindowTest : public MainWindowSession, public ::testing::WithParamInterface<HostileCase> {
protected:
  HeldWindowTest() : MainWindowSession(false) {}
};

// The window's thread is held (nothing of it runs) while the server floods
// telnet commands: what waits for the window is only what it will take, not
// the storage of every receive, and the memory comes back at Disconnect.
TEST_P(HeldWindowTest, MemoryStaysBoundedAndComesBackAtDisconnect) {
  const HostileCase& c = GetParam();
  Watch watch(*main);
  const double idleAllocated = AllocatedMegabytes();
  double mostAllocated = idleAllocated;
  HostileServer server;
  main->GetTelnet().SetPort(server.port);
  main->btconnect->click();
  ASSERT_TRUE(server.Start(c));
  // Held until the server has sent eight times the queue's bound (or the
  // reader stops at it).
  constexpr std::size_t total = 8 * StreamConnection::MaxQueuedBytes;
  const std::optional<std::chrono::seconds> hold = SecondsFrom("CLIENT_HOLD_SECONDS");
  const auto end = Clock::now() + hold.value_or(std::chrono::duration_cast<std::chrono::seconds>(kPatience));
  while ((hold || (server.sent < total && main->GetTelnet().QueuedBytes() < StreamConnection::MaxQueuedBytes)) &&
         Clock::now() < end) {
    std::this_thread::sleep_for(10ms);
    watch.most = std::max(watch.most, HeldMegabytes());
    mostAllocated = std::max(mostAllocated, AllocatedMegabytes());
  }
  EXPECT_GE(server.sent.load(), total) << "the flood was held up";
  watch.Check();
  // Commands alone hold nothing for the window, whatever storage their
  // receives took.
  EXPECT_LT(mostAllocated - idleAllocated, 24.0) << "idle " << idleAllocated << " MB, most " << mostAllocated << " MB";
  main->btdisconnect->click();
  WaitFor([] { return false; }, 200ms);
  const double after = HeldMegabytes();
  EXPECT_LT(after - watch.idle, 10.0) << "after Disconnect";
  EXPECT_LT(AllocatedMegabytes() - idleAllocated, 10.0) << "after Disconnect";
  PrintMemory(std::string("held ") + c.name + " (" + std::to_string(server.sent.load() >> 20) + " MB sent)", watch.idle,
              watch.most, after);
}

INSTANTIATE_TEST_SUITE_P(Floods, HeldWindowTest,
                         ::testing::Values(HostileCase{"Negotiation", EveryOptionRequested, true},
                                           HostileCase{"ShortSubnegotiations", ShortSubnegotiations, true},
                                           HostileCase{"SubnegotiationWithoutEnd", SubnegotiationWithoutEnd(), true},
                                           HostileCase{"NoOperations",
                                                       [](std::mt19937&) { return Repeat("\xff\xf1", 65536); },
                                                       true}),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// A server that asks for every option and never reads the answers: once the
// answers can no longer be sent, the connection is closed and the window
// says why, instead of staying open and dead.
TEST_F(UnreadAnswersTest, CloseTheConnectionAndTheWindowSaysWhy) {
  Watch watch(*main);
  // A small receive buffer: the answers back up sooner.
  HostileServer server(65536);
  main->GetTelnet().SetPort(server.port);
  main->btconnect->click();
  const HostileCase requests{"EveryOptionRequested", EveryOptionRequested, false};
  ASSERT_TRUE(server.Start(requests));
  char key = 'a';
  auto end = Clock::now() + 20s;
  while (main->GetTelnet().Connected() && Clock::now() < end) {
    WaitFor([] { return false; }, 1s);
    watch.Sample(*main, key++);
  }
  watch.Check();
  ASSERT_TRUE(WaitFor([&] { return !errors.empty(); })) << "the connection died silently";
  EXPECT_EQ(errors.front(), "Socket Error # 110\r\nConnection timed out");
  EXPECT_FALSE(main->GetTelnet().Connected());
  // The server sees the connection closed: past what it may still read, the end.
  server.stop = true;
  if (server.sender.joinable()) server.sender.join();
  char buffer[65536];
  ssize_t n = 1;
  for (auto drainEnd = Clock::now() + kPatience; n != 0 && Clock::now() < drainEnd;)
    n = ::recv(server.client, buffer, sizeof buffer, 0);
  EXPECT_EQ(n, 0);
}

}  // namespace
