// The real main window as it opens: within the screen's available area also
// when the toolkit scales it (the scale is chosen once per process, so that
// test runs this program again as a child at twice the scale), and with a
// 3D view that leaves the text pane readable whatever height it was dragged
// to in a larger window before.
#include "shell/core/client_settings.h"
#include "shell/main_window.h"
#include "tests/shell/gui_test_support.h"
#include "tests/shell/main_window_session.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr const char* kChildMark = "CLIENT_TEST_WINDOW_AT_TWICE_THE_SCALE";

// Whether the rectangle lies within the screen's available area.
::testing::AssertionResult OnTheScreen(const char* what, const QRect& shown, const QRect& available) {
  if (available.contains(shown)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << " at " << shown.x() << "," << shown.y() << " " << shown.width()
                                       << "x" << shown.height() << " is not within the available " << available.x()
                                       << "," << available.y() << " " << available.width() << "x"
                                       << available.height();
}

class MainWindowAtTwiceTheScale : public MainWindowSession {
protected:
  void SetUp() override {
    if (!std::getenv(kChildMark)) GTEST_SKIP() << "runs in the child that WindowAtTwiceTheScale starts";
    MainWindowSession::SetUp();
  }
};

TEST_F(MainWindowAtTwiceTheScale, OpensWithItsCommandLineOnTheScreen) {
  ASSERT_EQ(main->devicePixelRatio(), 2);
  const QRect available = main->screen()->availableGeometry();
  EXPECT_TRUE(OnTheScreen("the window", main->frameGeometry(), available));
  const QRect commandLine(main->mmcommand->mapToGlobal(QPoint(0, 0)), main->mmcommand->size());
  EXPECT_TRUE(OnTheScreen("the command line", commandLine, available));
}

TEST(WindowAtTwiceTheScale, OpensWithinTheScreen) {
  if (std::getenv(kChildMark)) GTEST_SKIP() << "this is the child";
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  EXPECT_TRUE(gui_test::ChildPassesOneTest(std::string(kChildMark) + "=1 QT_SCALE_FACTOR=2 QT_QPA_PLATFORM=xcb",
                                           "MainWindowAtTwiceTheScale.*"));
}

// The settings of a session in a larger window, where the view was dragged
// to 750 pixels.
class MainWindowAfterATallView : public MainWindowSession {
protected:
  void SetUp() override {
    FSettingsFile = std::filesystem::path(gui_test::UseTestSettingsFolder().Path()) / "3dclient" / "3dclient.ini";
    std::filesystem::create_directories(FSettingsFile.parent_path());
    std::ofstream(FSettingsFile) << "[3dclient]\nviewerheight=750\n";
    MainWindowSession::SetUp();
  }
  void TearDown() override {
    MainWindowSession::TearDown();
    std::error_code ignored;
    std::filesystem::remove(FSettingsFile, ignored);
  }

private:
  std::filesystem::path FSettingsFile;
};

TEST_F(MainWindowAfterATallView, ThePaneKeepsItsLeastLinesAndTheViewTheRest) {
  const QList<int> sizes = main->findChild<QSplitter*>("spviewer")->sizes();
  const int lineSpacing = main->mmtelnet->fontMetrics().lineSpacing();
  EXPECT_GE(main->mmtelnet->viewport()->height() / lineSpacing, kLeastTextLines)
      << "view " << sizes.value(0) << ", text panel " << sizes.value(1);
  // The view is as tall as the pane leaves it: taller than its default, and
  // shorter than what was stored.
  EXPECT_GT(sizes.value(0), 209);
  EXPECT_LT(sizes.value(0), 750);
  EXPECT_LT(main->mmtelnet->viewport()->height() / lineSpacing, kLeastTextLines + 2);
}

}  // namespace
