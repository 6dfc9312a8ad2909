// The real main window against a server inside the test on a loopback
// ephemeral port: coloured text, typed commands on the wire, password hiding,
// the server closing, and Disconnect while the server floods.

#include "client/mud.h"
#include "client/mud_state.h"
#include "engine/direct_opengl.h"
#include "engine/scene.h"
#include "shell/about_window.h"
#include "shell/core/receive_splitter.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/scene_viewer.h"
#include "tests/shell/gui_test_support.h"
#include "tests/shell/main_window_session.h"
#include "tests/shell/test_server.h"
#include "tests/support/loopback_listener.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using gui_test::AnyApplication;
using gui_test::WaitFor;

using namespace std::chrono_literals;

// The segments with data the server's end of the connection has received.
std::uint32_t DataSegmentsReceived(int socket) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
  return info.tcpi_data_segs_in;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST_F(MainWindowSession, StartUpCreatesTheWindowsAndShowsTheVersion) {
  EXPECT_TRUE(main->GetActivated());
  EXPECT_EQ(main->windowTitle(), "Tallowmer 3D Client");
  EXPECT_EQ(fmbusy, nullptr);  // freed at the end of the start-up
  ASSERT_NE(fmabout, nullptr);
  EXPECT_EQ(fmabout->lbversion->text(), "7.12");
  EXPECT_EQ(main->btconnect->text(), "Connect");
  EXPECT_EQ(main->btdisconnect->text(), "Disconnect");
  EXPECT_EQ(main->btsave->text(), "Save ");
  EXPECT_TRUE(main->mmtelnet->isReadOnly());
  EXPECT_EQ(main->pnright->width(), 1);
  EXPECT_TRUE(main->timer->isActive());
  EXPECT_EQ(main->timer->interval(), 240);
  char folder[4096] = {};
  ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
  EXPECT_EQ(std::string(folder) + "/", GetApplicationFolder());
  // A second activation does nothing: the start-up would write the version again.
  fmabout->lbversion->setText("changed");
  main->FormActivate();
  EXPECT_EQ(fmabout->lbversion->text(), "changed");
}

TEST_F(MainWindowSession, PlaysASessionWithColoursCommandsAndAHiddenPassword) {
  TestServer server;
  main->GetTelnet().SetPort(server.port);
  main->btconnect->click();
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(main->GetTelnet().Connected());

  server.Send("\x1b[31mHello\x1b[0m w\xe9rld\r\nLogin: ");
  ASSERT_TRUE(WaitFor([&] { return PaneText().contains("Login: "); }));
  EXPECT_TRUE(PaneText().startsWith(QString::fromUtf8("Hello w\u00e9rld\nLogin: ")));
  EXPECT_EQ(ColourAt("Hello"), QColor(255, 0, 0));
  EXPECT_EQ(ColourAt("rld"), QColor(255, 255, 255));

  // Before the server's first IAC a command ends in CR LF.
  Type("look");
  ASSERT_TRUE(WaitFor([&] { return server.Received() == "look\r\n"; })) << server.Received();
  // One write, sent at once: no part of the command waits for the
  // acknowledgement of another.
  EXPECT_EQ(DataSegmentsReceived(server.client), 1u);
  EXPECT_TRUE(main->mmcommand->toPlainText().isEmpty());
  EXPECT_TRUE(PaneText().contains("Login: look\n"));

  server.Send(Bytes({255, 251, 1, 255, 253, 24}) + "Password: ");
  ASSERT_TRUE(WaitFor([&] { return server.Received() == "look\r\n" + Bytes({255, 253, 1, 255, 251, 24}); }));
  ASSERT_TRUE(WaitFor([&] { return PaneText().endsWith("Password: "); }));

  // After it, CR LF too; the password is sent, but neither seen nor echoed.
  Type("secret");
  const std::string afterPassword = "look\r\n" + Bytes({255, 253, 1, 255, 251, 24}) + "secret\r\n";
  ASSERT_TRUE(WaitFor([&] { return server.Received() == afterPassword; })) << server.Received();
  EXPECT_FALSE(PaneText().contains("secret"));
  EXPECT_EQ(main->mmcommand->palette().color(QPalette::Text), QColor(Qt::black));

  server.Send("\r\nWelcome\r\n> ");
  ASSERT_TRUE(WaitFor([&] { return PaneText().endsWith("> "); }));
  Type("say hi");
  ASSERT_TRUE(WaitFor([&] { return server.Received() == afterPassword + "say hi\r\n"; }));
  EXPECT_EQ(main->mmcommand->palette().color(QPalette::Text), QColor(Qt::white));
  EXPECT_TRUE(PaneText().contains("> say hi"));

  // The pane saved as text: its lines, CR LF after each, in the server's bytes.
  std::string saved = std::string(CLIENT_TEST_OUTPUT_DIR) + "/saved_pane.txt";
  ASSERT_TRUE(main->SavePaneText(saved));
  std::ifstream file(saved, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "Hello w\xe9rld\r\nLogin: look\r\nPassword: \r\nWelcome\r\n> say hi\r\n\r\n");

  // Connect while connected.
  main->btconnect->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Already connected.");

  // The server closes: nothing is shown, typed text stays, nothing is sent.
  QString before = PaneText();
  server.CloseClient();
  ASSERT_TRUE(WaitFor([&] { return !main->GetTelnet().Connected(); }));
  Type("north");
  EXPECT_EQ(main->mmcommand->toPlainText(), "north");
  EXPECT_EQ(PaneText(), before);
  EXPECT_EQ(errors.size(), 1u);

  // The text kept is sent on the next connection.
  main->btdisconnect->click();
  server.received.clear();
  main->btconnect->click();
  ASSERT_TRUE(server.Accept());
  Type("");
  ASSERT_TRUE(WaitFor([&] { return server.Received() == "north\r\n"; })) << server.Received();
}

// The server sends a status line, then a prompt without a line end in a
// later write, and waits for the user: the prompt is shown, though nothing
// follows it that would settle whether it belongs to the status line.
TEST_F(MainWindowSession, APromptAfterAStatusLineIsShownOnceTheServerFallsQuiet) {
  TestServer server;
  main->GetTelnet().SetPort(server.port);
  main->btconnect->click();
  ASSERT_TRUE(server.Accept());
  server.Send("Hp 30 |4|12:00|1,2,0|9|0|0|0|");
  ASSERT_TRUE(WaitFor([&] { return PaneText().contains("Hp 30 "); }));
  WaitFor([] { return false; }, 300ms);
  server.Send("> ");
  ASSERT_TRUE(WaitFor([&] { return PaneText().endsWith("Hp 30 > "); })) << PaneText().toStdString();
  EXPECT_FALSE(PaneText().contains("|4|"));
}

// The server's text around prompt-style status lines, sent as a game server
// writes it: a tell in a later write after a prompt, the answer to a typed
// command, a status line stalled in its fields, one broken by a line end
// inside a monster's name, a cut marker when a command is typed, and
// Disconnect right after a status line. The saved pane holds every line
// whole, once, in order, and the status lines move the view.
TEST_F(MainWindowSession, ServerLinesStayWholeAroundPromptStyleStatusLines) {
  TestServer server;
  main->GetTelnet().SetPort(server.port);
  main->btconnect->click();
  ASSERT_TRUE(server.Accept());
  std::string sent;
  // The handler has taken all that was sent: the next write is a later one
  // once the pause after it has passed.
  auto send = [&](const std::string& text, std::chrono::milliseconds pauseAfter) {
    server.Send(text);
    sent += text;
    ASSERT_TRUE(WaitFor([&] {
      std::string recent;
      for (const std::string& line : main->GetSplitter().GetRecentLines()) recent += line;
      std::string tail = sent.substr(sent.size() - std::min<std::size_t>(sent.size(), 24));
      std::erase(tail, '\n');
      std::string seen = recent;
      std::erase(seen, '\r');
      std::erase(tail, '\r');
      return seen.ends_with(tail);
    })) << text;
    if (pauseAfter.count()) WaitFor([] { return false; }, pauseAfter);
  };
  auto typed = [&](const char* command) {
    const std::string before = server.Received();
    Type(command);
    ASSERT_TRUE(WaitFor([&] { return server.Received().size() > before.size(); }))
        << command << " not sent; the pane: " << PaneText().toStdString() << " the command line: "
        << main->mmcommand->toPlainText().toStdString();
  };
  send("Hp 30 |4|12:00|176,174,0|11|0|0|0|", 300ms);
  send("Tell from Bob: meet me at the inn | ok?\r\nnext\r\n", 100ms);
  send("Hp 30 |4|12:30|176,175,0|11|0|0|0|0,0Orc|", 0ms);
  typed("score");
  send("Str 18 | Dex 14 | Con 16\r\nName | Level | Class |\r\n| Name | Level |\r\n", 100ms);
  send("Hp 30 |4|13:0", 250ms);
  send("0|176,174,0|11|0|0|0|\r\n", 100ms);
  send("You see a tree.\r\n", 100ms);
  // In one send: two sends of one write must come within WriteGap of each
  // other, which a loaded machine does not promise the test's thread. How
  // the blocks of a write cut it is the splitter's table, on its own clock.
  send("Hp 30 |4|14:30|120,85,0|9|25|60|2|0,0To\r\nwn_guard|\r\n", 100ms);
  send("next\r\n", 100ms);
  send("Exits: north|south|", 0ms);
  typed("look");
  send("Hp 30 |4|15:00|120,86,0|9|25|60|2|0,0Orc|", 0ms);
  main->btdisconnect->click();

  const std::string saved = std::string(CLIENT_TEST_OUTPUT_DIR) + "/saved_prompt_pane.txt";
  ASSERT_TRUE(main->SavePaneText(saved));
  std::ifstream file(saved, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content,
            "Hp 30 Tell from Bob: meet me at the inn | ok?\r\n"
            "next\r\n"
            "Hp 30 score\r\n"
            "Str 18 | Dex 14 | Con 16\r\n"
            "Name | Level | Class |\r\n"
            "| Name | Level |\r\n"
            "Hp 30 You see a tree.\r\n"
            "Hp 30 next\r\n"
            "Exits: north|south|look\r\n"
            "Hp 30 \r\n"
            "\r\n");
  // The last status line, its monster taken when the connection ended.
  ASSERT_NE(mud, nullptr);
  EXPECT_EQ(mud->CurrentState->Time, 15.0);
  const TVector4f& at = mud->CurrentState->GetPosition()->AsVector();
  EXPECT_EQ(at[0], 120);
  EXPECT_EQ(at[1], 86);
  EXPECT_EQ(mud->CurrentState->Mobs().Cell(0, 0), std::vector<std::string>{"Orc"});
}

// Telnet commands alone are no text: a server that sends IAC NOP every 50
// ms has still fallen quiet, and the "|" that might have begun a marker is
// shown while the commands keep coming.
TEST_F(MainWindowSession, TelnetCommandsAloneDoNotKeepTextHeldBack) {
  TestServer server;
  main->GetTelnet().SetPort(server.port);
  main->btconnect->click();
  ASSERT_TRUE(server.Accept());
  server.Send("Exits: north|south|");
  std::atomic<bool> stop = false;
  std::atomic<int> nopsSent = 0;
  std::thread nops([&] {
    // As long as the test waits: however slow the machine, the commands
    // are still coming when the text shows.
    while (!stop) {
      server.Send(Bytes({255, 241}));
      ++nopsSent;
      std::this_thread::sleep_for(50ms);
    }
  });
  const bool shown = WaitFor([&] { return PaneText().endsWith("Exits: north|south|"); });
  const int sentWhenShown = nopsSent;
  // A few more after it: the commands were not over when it showed.
  WaitFor([&] { return nopsSent >= sentWhenShown + 3; });
  stop = true;
  nops.join();
  EXPECT_TRUE(shown) << PaneText().toStdString();
  EXPECT_GE(nopsSent, sentWhenShown + 3);
}

// The window's thread is kept busy while a server writes as a game server
// does: every frame slow, and now and then a stall of 300 ms in which
// nothing of the window runs. A tell comes 150 ms after a prompt-style
// status line (after a GA every other time), and a status line is cut
// inside its fields between two sends. The pauses are where the bytes
// arrive, however late the window takes them: the saved pane holds every
// line whole, once, in order, with no status line in it, and the status
// lines still move the view.
TEST_F(MainWindowSession, EveryLineStaysWholeWhileTheWindowIsBusy) {
  ASSERT_NE(mud, nullptr);
  auto* slowFrame = main->GetView()->GetScene()->GetObjects()->AddNewChild<TGLDirectOpenGL>();
  slowFrame->SetOnRender([](TObject*, TRenderContextInfo&) { std::this_thread::sleep_for(60ms); });
  TestServer server;
  main->GetTelnet().SetPort(server.port);
  main->btconnect->click();
  ASSERT_TRUE(server.Accept());

  constexpr int rounds = 8;
  std::atomic<bool> done = false;
  std::thread writer([&] {
    auto two = [](int i) { return (i < 10 ? "0" : "") + std::to_string(i); };
    for (int i = 0; i < rounds; ++i) {
      const std::string n = std::to_string(i);
      server.Send("P" + n + " Hp 30 |4|12:" + two(i) + "|176,174,0|11|0|0|0|0,0Orc|" +
                  (i % 2 ? Bytes({255, 249}) : std::string()));
      std::this_thread::sleep_for(150ms);
      server.Send("F" + n + " Tell from Bob: are you there? | ok\r\n");
      std::this_thread::sleep_for(70ms);
      server.Send("S" + n + " Hp 30 |4|13:" + two(i) + "|176,1");
      std::this_thread::sleep_for(10ms);
      server.Send("75,0|11|0|0|0|0,0Rat|\r\n");
      std::this_thread::sleep_for(70ms);
    }
    server.Send("END\r\n");
    done = true;
  });
  // The window stalls now and then while the server writes.
  while (!done) {
    WaitFor([] { return false; }, 200ms);
    std::this_thread::sleep_for(300ms);
  }
  writer.join();
  ASSERT_TRUE(WaitFor([&] { return PaneText().contains("END"); })) << PaneText().toStdString();
  main->btdisconnect->click();

  std::string expected;
  for (int i = 0; i < rounds; ++i) {
    const std::string n = std::to_string(i);
    if (i > 0) expected += "S" + std::to_string(i - 1) + " Hp 30 ";
    expected += "P" + n + " Hp 30 F" + n + " Tell from Bob: are you there? | ok\r\n";
  }
  expected += "S" + std::to_string(rounds - 1) + " Hp 30 END\r\n\r\n";
  const std::string saved = std::string(CLIENT_TEST_OUTPUT_DIR) + "/saved_busy_pane.txt";
  ASSERT_TRUE(main->SavePaneText(saved));
  std::ifstream file(saved, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), expected);
  // The newest status line reached the view.
  EXPECT_EQ(mud->CurrentState->Time, 13 + (rounds - 1) / 60.0);
  const TVector4f& at = mud->CurrentState->GetPosition()->AsVector();
  EXPECT_EQ(at[1], 175);
  EXPECT_EQ(mud->CurrentState->Mobs().Cell(0, 0), std::vector<std::string>{"Rat"});
  slowFrame->SetOnRender({});
}

// What the pane held back of a connection is shown when it ends, by the
// user's Disconnect or by a reset, however long the quiet that would show it.
TEST_F(MainWindowSession, TheEndOfAConnectionShowsTheTextHeldBack) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "Disconnect");
    int port = 0;
    const int listener = ListenOnLoopback(port, 1);
    ASSERT_GE(listener, 0);
    main->GetTelnet().SetPort(port);
    main->btconnect->click();
    const int peer = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    ASSERT_GE(peer, 0);
    const std::string text = "You see.\r\nHp 30 |4|12:00|1,2";
    ::send(peer, text.data(), text.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(WaitFor([&] { return PaneText().endsWith("You see.\nHp 30 "); })) << PaneText().toStdString();
    if (reset) {
      const linger abort{1, 0};
      setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      ::close(peer);
      ASSERT_TRUE(WaitFor([&] { return !errors.empty(); }));
      EXPECT_EQ(errors.back(), "Socket Error # 104\r\nConnection reset by peer");
    } else {
      main->btdisconnect->click();
      ::close(peer);
    }
    // Shown, and the line ended: the next connection starts on its own.
    EXPECT_TRUE(PaneText().endsWith("You see.\nHp 30 |4|12:00|1,2\n")) << PaneText().toStdString();
    EXPECT_FALSE(main->tmheldtext->isActive());
    main->btdisconnect->click();
  }
}

// A status line stalled past its bound while the window was too busy to
// settle it: a command typed then shows it as text before the echo, as the
// window would have had it kept up.
TEST_F(MainWindowSession, AStatusLineStalledWhileTheWindowWasBusyComesBeforeTheEcho) {
  TestServer server;
  main->GetTelnet().SetPort(server.port);
  main->btconnect->click();
  ASSERT_TRUE(server.Accept());
  server.Send("You see.\r\nHp 30 |4|12:00|1,2");
  ASSERT_TRUE(WaitFor([&] { return PaneText().endsWith("You see.\nHp 30 "); })) << PaneText().toStdString();
  // Busy: nothing of the window runs until the stall is past its bound.
  std::this_thread::sleep_for(ReceiveSplitter::StallBound + 100ms);
  ASSERT_TRUE(main->SendCommand("look"));
  EXPECT_TRUE(PaneText().endsWith("You see.\nHp 30 |4|12:00|1,2look\n")) << PaneText().toStdString();
  main->btdisconnect->click();
}

// A status line and the rest of it, two sends back to back, both still
// waiting in the connection's queue when Enter is handled (the window was
// busy): the command comes after them, so the status line is hidden whole,
// the echo follows the prompt, and the view has both monsters.
TEST_F(MainWindowSession, ACommandComesAfterTheRestOfAStatusLineStillQueued) {
  ASSERT_NE(mud, nullptr);
  TestServer server;
  main->GetTelnet().SetPort(server.port);
  main->btconnect->click();
  ASSERT_TRUE(server.Accept());
  server.Send("Hp 30 |4|12:00|1,2,0|9|0|0|0|0,0Orc");
  server.Send("|0,0Rat|\r\n");
  // Busy: nothing of the window runs until the reader has queued them.
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (main->GetTelnet().QueuedBytes() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(20ms);
  ASSERT_GT(main->GetTelnet().QueuedBytes(), 0u);
  ASSERT_TRUE(main->SendCommand("look"));
  ASSERT_TRUE(WaitFor([&] { return PaneText().contains("look"); })) << PaneText().toStdString();
  EXPECT_EQ(PaneText().toStdString(), "Hp 30 look\n");
  EXPECT_EQ(mud->CurrentState->Mobs().Cell(0, 0), (std::vector<std::string>{"Orc", "Rat"}));
  main->btdisconnect->click();
}

TEST_F(MainWindowSession, NegotiatesWithExactAnswersAndShowsAnEscapedIac) {
  TestServer server;
  main->GetTelnet().SetPort(server.port);
  main->btconnect->click();
  ASSERT_TRUE(server.Accept());
  // DO 24, WILL 1, WILL 25, DO 31, WILL 3, WONT 1, DONT 24, in two writes
  // that cut a command between IAC and its verb.
  server.Send(Bytes({255, 253, 24, 255, 251, 1, 255, 251, 25, 255}));
  WaitFor([] { return false; }, 50ms);
  server.Send(Bytes({253, 31, 255, 251, 3, 255, 252, 1, 255, 254, 24}));
  const std::string answers =
      Bytes({255, 251, 24, 255, 253, 1, 255, 253, 25, 255, 252, 31, 255, 254, 3, 255, 254, 1, 255, 252, 24});
  ASSERT_TRUE(WaitFor([&] { return server.Received() == answers; })) << server.Received().size();
  // SEND for the terminal type and for another option both get "dumb".
  server.Send(Bytes({255, 250, 24, 1, 255, 240, 255, 250, 31, 1, 255, 240}));
  const std::string terminal = Bytes({255, 250, 24, 0}) + "dumb" + Bytes({255, 240});
  ASSERT_TRUE(WaitFor([&] { return server.Received() == answers + terminal + terminal; }));
  server.Send(Bytes({'a', 255, 255, 'b'}));
  ASSERT_TRUE(WaitFor([&] { return PaneText().contains("b"); }));
  EXPECT_EQ(PaneText(), QString::fromUtf8("a\u00ffb"));
}

TEST_F(MainWindowSession, ConnectToAClosedPortReportsTheSocketError) {
  int port = 0;
  {
    TestServer closed;
    port = closed.port;
  }
  main->GetTelnet().SetPort(port);
  main->btconnect->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Socket Error # 111\r\nConnection refused");
  EXPECT_FALSE(main->GetTelnet().Connected());
}

TEST_F(MainWindowSession, DisconnectReturnsPromptlyUnderAFlood) {
  TestServer server;
  main->GetTelnet().SetPort(server.port);
  main->btconnect->click();
  ASSERT_TRUE(server.Accept());
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    std::string chunk;
    for (int i = 0; i < 400; ++i) chunk += "\x1b[32mflood line " + std::to_string(i) + "\x1b[0m\r\n";
    std::size_t sent = 0;
    while (!stop && sent < (1u << 20)) {
      ssize_t n = ::send(server.client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  });
  ASSERT_TRUE(WaitFor([&] { return main->mmtelnet->document()->blockCount() > 1000; }));
  // A reader left waiting for room in the full queue would hold Disconnect
  // for ever; what is still queued is dropped, not shown (below).
  auto start = std::chrono::steady_clock::now();
  main->btdisconnect->click();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, kPatience);
  EXPECT_FALSE(main->GetTelnet().Connected());
  stop = true;
  server.CloseClient();
  flood.join();
  // Blocks still queued for the window are dropped, not shown.
  main->GetPane().Flush();  // what was handed over before Disconnect
  int lines = main->mmtelnet->document()->blockCount();
  WaitFor([] { return false; }, 100ms);
  EXPECT_EQ(main->mmtelnet->document()->blockCount(), lines);
}

// "Save " on a disk that takes no more (a file size limit stands in for a
// full disk: the write fails as it would, with the signal ignored): the file
// that was there stays byte for byte, a new name is not left behind empty,
// no temporary file remains, and the message says what failed and why.
TEST_F(MainWindowSession, SavingThePaneOnAFullDiskKeepsTheOldFileAndSaysWhy) {
  main->IdTelnet1DataAvailable(std::string(3000, 'x') + "\r\n" + std::string(3000, 'y') + "\r\n");
  std::string pattern = std::string(CLIENT_TEST_OUTPUT_DIR) + "/fullXXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  const std::string old = "the old log\r\nkept whole\r\n";
  std::ofstream(folder / "old.TXT", std::ios::binary) << old;

  struct Case {
    const char* name;
    bool existed;
  } cases[] = {{"old.TXT", true}, {"new.TXT", false}};
  for (const Case& c : cases) {
    const std::string target = (folder / c.name).string();
    errors.clear();
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const rlimit limit{1024, saved.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = main->SavePaneText(target);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(written) << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], "Cannot write file \"" + target + "\". " + std::strerror(EFBIG)) << c.name;
    if (c.existed) {
      std::ifstream file(target, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), old) << c.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(target)) << c.name;
    }
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"old.TXT"});

  // With room again the pane replaces the old file.
  ASSERT_TRUE(main->SavePaneText((folder / "old.TXT").string()));
  std::ifstream file(folder / "old.TXT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}),
            std::string(3000, 'x') + "\r\n" + std::string(3000, 'y') + "\r\n\r\n");
  std::filesystem::remove_all(folder);
}

// "Save " over a name the user keeps as a link, or that is a pipe: the
// link stays and its target gets what a plain file gets; the pipe is
// refused, stays a pipe, and the message says why.
TEST_F(MainWindowSession, SavingThePaneOverALinkWritesItsTargetAndAPipeIsRefused) {
  main->IdTelnet1DataAvailable("You see a lantern.\r\nExits: north\r\n");
  std::string pattern = std::string(CLIENT_TEST_OUTPUT_DIR) + "/linkedXXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  auto read = [](const std::filesystem::path& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  ASSERT_TRUE(main->SavePaneText((folder / "plain.TXT").string()));
  const std::string pane = read(folder / "plain.TXT");
  ASSERT_NE(pane.find("Exits: north"), std::string::npos);

  std::ofstream(folder / "logs.TXT", std::ios::binary) << "the old log\r\n";
  std::filesystem::create_symlink("logs.TXT", folder / "linked.TXT");
  ASSERT_EQ(::mkfifo((folder / "pipe.TXT").c_str(), 0600), 0);
  // A reader on the pipe, so that a save that opened it would not wait.
  const int reader = ::open((folder / "pipe.TXT").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct Case {
    const char* name;
    bool saved;
    std::filesystem::file_type type;  // what the name is afterwards
  } cases[] = {{"linked.TXT", true, std::filesystem::file_type::symlink},
               {"pipe.TXT", false, std::filesystem::file_type::fifo}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    const std::string target = (folder / c.name).string();
    EXPECT_EQ(main->SavePaneText(target), c.saved);
    EXPECT_EQ(std::filesystem::symlink_status(target).type(), c.type);
    if (c.saved) {
      EXPECT_EQ(errors, std::vector<std::string>{});
      EXPECT_EQ(read(folder / "logs.TXT"), pane);
    } else {
      EXPECT_EQ(errors, std::vector<std::string>{"Cannot write file \"" + target + "\". It is not a regular file."});
    }
  }
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "the pipe was written";
  ::close(reader);
  std::filesystem::remove_all(folder);
}

// "Save " over a file with a second name that another program holds
// locked: the window does not wait for the lock. The save is refused while
// the lock is still held, the message says why, both names keep the old
// text, and the window goes on answering keys.
TEST_F(MainWindowSession, SavingThePaneOverAFileAnotherProgramHoldsLockedIsRefusedAndTheWindowAnswers) {
  main->IdTelnet1DataAvailable("You see a lantern.\r\n");
  std::string pattern = std::string(CLIENT_TEST_OUTPUT_DIR) + "/lockedXXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  const std::string target = (folder / "h.TXT").string();
  std::ofstream(target, std::ios::binary) << "the old log\r\n";
  std::filesystem::create_hard_link(target, folder / "h2.TXT");
  // Held on an opening of its own, as another program holds it.
  const int holder = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  auto heldElsewhere = [&] {
    const int other = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    const bool held = ::flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(other);
    return held;
  };

  EXPECT_FALSE(main->SavePaneText(target));
  EXPECT_TRUE(heldElsewhere());
  EXPECT_EQ(errors, std::vector<std::string>{"Cannot write file \"" + target + "\". It is locked by another program."});
  auto read = [](const std::filesystem::path& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  EXPECT_EQ(read(folder / "h2.TXT"), "the old log\r\n");
  main->mmcommand->setFocus();
  QTest::keyClicks(main->mmcommand, "north");
  EXPECT_EQ(main->mmcommand->toPlainText(), "north");
  EXPECT_TRUE(heldElsewhere());

  ::close(holder);
  ASSERT_TRUE(main->SavePaneText(target));
  EXPECT_NE(read(folder / "h2.TXT").find("You see a lantern."), std::string::npos);
  std::filesystem::remove_all(folder);
}

}  // namespace
