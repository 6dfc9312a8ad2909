// The demo server as a program: it tells its port, plays a session with the
// client's own telnet layer, and stops when told or on SIGTERM.

#include "shell/core/telnet_client.h"
#include "tests/shell/demo_server_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Stands in for the UI thread: the telnet layer posts its callbacks here, possibly from its own
// thread, hence the mutex, and the test runs them on its own thread by calling RunPending.
class QueueDispatcher : public UiDispatcher {
public:
  void Post(std::function<void()> task) override {
    std::lock_guard lock(mutex);
    tasks.push_back(std::move(task));
  }
  void RunPending() {
    // Swaps the queue out under the lock and runs the tasks after releasing it, so a task that
    // posts again cannot deadlock; tasks posted meanwhile wait for the next call.
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lock(mutex);
      now.swap(tasks);
    }
    for (auto& t : now) t();
  }
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
};

TEST(DemoServer, PlaysASessionWithTheClientsTelnetAndStopsWhenTold) {
  DemoServerProcess server;
  // The port stays 0 when the server never printed its listening line, so this stops the test
  // before any connection is tried.
  ASSERT_GT(server.port, 0);
  QueueDispatcher dispatcher;
  TIdTelnet telnet(dispatcher);
  telnet.SetPort(server.port);
  std::string text;
  telnet.OnDataAvailable = [&](const ReceivedBlock& block) { text += block.Data; };
  telnet.Connect();
  // Only RunPending delivers OnDataAvailable, so the loop must keep running it while it polls the
  // collected text; it gives up after kPatience.
  auto waitFor = [&](const std::string& part) {
    auto end = std::chrono::steady_clock::now() + kPatience;
    while (text.find(part) == std::string::npos && std::chrono::steady_clock::now() < end) {
      dispatcher.RunPending();
      std::this_thread::sleep_for(2ms);
    }
    return text.find(part) != std::string::npos;
  };
  auto send = [&](const std::string& line) {
    for (char c : line) telnet.SendCharacter(c);
    telnet.SendCharacter('\r');
  };
  ASSERT_TRUE(waitFor("Login: "));
  EXPECT_TRUE(telnet.GetPeerIsTelnetServer());
  send("tester");
  ASSERT_TRUE(waitFor("Password: "));
  send("secret");
  ASSERT_TRUE(waitFor("Welcome, "));
  send("north");
  ASSERT_TRUE(waitFor("You walk north"));
  // Waits for the status-line marker that follows the walking answer before the server is told to
  // stop.
  ASSERT_TRUE(waitFor("|4|"));
  send("shutdown");
  // A shutdown typed over the session ends the whole server process with exit status 0.
  EXPECT_EQ(server.WaitForExit(), 0);
  telnet.Disconnect();
}

TEST(DemoServer, StopsOnSigterm) {
  DemoServerProcess server;
  ASSERT_GT(server.port, 0);
  // SIGTERM is expected to end the server normally, with status 0, not to kill it.
  kill(server.pid, SIGTERM);
  EXPECT_EQ(server.WaitForExit(), 0);
}

TEST(DemoServer, StopsByItselfAfterMaxSeconds) {
  DemoServerProcess server("1");
  ASSERT_GT(server.port, 0);
  // Well within the minute a limit taken in minutes would last.
  EXPECT_EQ(server.WaitForExit(30s), 0);
}

TEST(DemoServer, RefusesABadArgumentOrAWorldItCannotRead) {
  const std::string program = DEMO_SERVER_PROGRAM;
  // Each command goes through the shell with stderr discarded; a bad --port value should exit with
  // 2, and an unreadable world file with 1.
  const std::pair<const char*, int> cases[] = {{" --port nonsense", 2}, {" --world /nonexistent/table.txt", 1}};
  for (const auto& [arguments, expected] : cases) {
    std::string command = program + arguments + " 2>/dev/null";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), expected) << arguments;
  }
}

}  // namespace
