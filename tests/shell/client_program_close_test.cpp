// The program itself, ended as a player ends it: its window closed as a
// window manager closes one (WM_PROTOCOLS with WM_DELETE_WINDOW). The
// process ends, with status 0, and what the close writes, the settings, is
// on disk whole.
#include "tests/support/patience.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/x_windows.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// The shown top-level window of the process whose title is the one given
// (the toolkit marks its windows with _NET_WM_PID), or None.
Window ShownWindow(Display* display, pid_t pid, const char* title) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Window root = DefaultRootWindow(display);
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return None;
  Window found = None;
  for (unsigned int i = 0; i < count && found == None; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) != Success)
      continue;
    const bool ours = data && format == 32 && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
    if (data) XFree(data);
    if (!ours) continue;
    XWindowAttributes attributes;
    char* name = nullptr;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        XFetchName(display, children[i], &name) && name && std::strcmp(name, title) == 0)
      found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

// Whether a child window of the window (the 3D view's own) shows a drawn
// picture. The world is drawn only once the start-up has begun.
bool ViewDrawn(Display* display, Window window) {
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
  bool drawn = false;
  for (unsigned int i = 0; i < count && !drawn; ++i) drawn = ShowsADrawnPicture(display, children[i]);
  if (children) XFree(children);
  return drawn;
}

// A request that fails (a window gone meanwhile) is no error here.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

class ClientProgramClose : public ScratchFolderTest {};

TEST_F(ClientProgramClose, ClosedAsAWindowManagerClosesItTheProcessEndsWithItsSettingsWritten) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  ASSERT_TRUE(display) << "cannot open the display";
  XSetErrorHandler(IgnoreErrors);

  // Fresh settings in the scratch folder; the program starts on its own
  // folder's world, not connected.
  // Built with the sanitizers, the program meets the X keyboard library's
  // read past a string end that this test program's own defaults suppress.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, "XDG_CONFIG_HOME=", 16) != 0 && std::strncmp(*entry, "HOME=", 5) != 0 &&
        std::strncmp(*entry, "ASAN_OPTIONS=", 13) != 0)
      environment.emplace_back(*entry);
  environment.push_back("XDG_CONFIG_HOME=" + folder.string());
  environment.push_back("HOME=" + folder.string());
  const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
  environment.push_back(std::string("ASAN_OPTIONS=") + (sanitizerOptions ? std::string(sanitizerOptions) + ":" : "") +
                        "suppressions=" CLIENT_SOURCE_DIR "/tests/shell/asan.supp");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = CLIENT_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  struct Reaper {
    pid_t pid;
    bool ended = false;
    ~Reaper() {
      if (ended) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{pid};

  const auto giveUp = std::chrono::steady_clock::now() + kPatience;
  Window window = None;
  int status = 0;
  // The main window, once its view shows the world.
  while ((window = ShownWindow(display.get(), pid, "Tallowmer 3D Client")) == None || !ViewDrawn(display.get(), window)) {
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended before its world showed";
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "no world shown";
    std::this_thread::sleep_for(20ms);
  }
  const std::string settings = File("3dclient/3dclient.ini");
  // Nothing is written before the close.
  EXPECT_FALSE(std::filesystem::exists(settings));

  SendCloseRequest(display.get(), window);
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the program did not end after its window closed";
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(ended, pid);
  reaper.ended = true;
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The settings the close wrote, the defaults of a fresh start, down to
  // the last key.
  const std::string text = Read(settings);
  EXPECT_EQ(text.rfind("[3dclient]", 0), 0u) << text;
  for (const char* line : {"speed=1", "mousesensitivity=5", "maxtelnetlines=5000", "fog=0"})
    EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line << " in\n" << text;
}

}  // namespace
