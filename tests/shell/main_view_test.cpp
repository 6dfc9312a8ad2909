// The main window's 3D panel under an X server (Xvfb): before the stored
// scene exists the view shows the start-up background over the scene of
// camera, light and fog; a screenshot of the window has the view's pixels
// where the panel is; resizing the panel re-renders at the new size; the
// cadencer runs between Start and Stop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/cadencer.h"
#include "engine/camera.h"
#include "engine/light_source.h"
#include "engine/scene.h"
#include "engine/scene_buffer.h"
#include "shell/scene_viewer.h"
#include "tests/shell/gui_test_support.h"

namespace {

using gui_test::GuiApplication;
using gui_test::PinGLDriver;
using gui_test::kStartupRgb;
using gui_test::Near;

// Polls until the buffer's frame count exceeds the given count, giving up after kPatienceMs and
// returning false; passing 0 waits for the first frame, passing a count read earlier waits for a
// frame drawn after that point.
bool WaitForFrameAfter(GL3DSceneViewer& viewer, int frames) {
  return QTest::qWaitFor([&] { return viewer.GetBuffer()->GetFrameCount() > frames; }, kPatienceMs);
}

// Each test gets a 300 by 300 window split vertically: the panel's widget sits on top and an empty
// widget below, so changing the splitter's sizes resizes the panel alone.
class MainViewPanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!GuiApplication()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    PinGLDriver();
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    // With no margins the splitter fills the window, so the panel's height follows the splitter
    // sizes directly.
    layout->setContentsMargins(0, 0, 0, 0);
    splitter = new QSplitter(Qt::Vertical, window.get());
    layout->addWidget(splitter);
    panelWidget = new QWidget(splitter);
    splitter->addWidget(panelWidget);
    splitter->addWidget(new QWidget(splitter));
    panel = std::make_unique<MainViewPanel>(*panelWidget);
    window->resize(300, 300);
    // Asks for an equal split of the 300 pixel height between panel and filler.
    splitter->setSizes({150, 150});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kPatienceMs));
  }
  void TearDown() override {
    // The panel goes before the window because it was built on panelWidget, which the window owns
    // and deletes with itself.
    panel.reset();
    window.reset();
  }

  std::unique_ptr<QWidget> window;
  // Both widgets are children of the window, which frees them; these pointers only reach into it.
  QSplitter* splitter = nullptr;
  QWidget* panelWidget = nullptr;
  std::unique_ptr<MainViewPanel> panel;
};

TEST_F(MainViewPanelTest, HoldsTheStartupObjectsByName) {
  TGL3DScene& scene = *panel->GetScene();
  EXPECT_EQ(scene.FindSceneObject("glcamera"), panel->GetCamera());
  EXPECT_EQ(scene.FindSceneObject("gllight"), panel->GetLight());
  EXPECT_FALSE(panel->GetLight()->GetShining());
  EXPECT_EQ(panel->GetViewer()->GetCamera(), panel->GetCamera());
  EXPECT_EQ(panel->GetViewer()->objectName(), "GL3DSceneViewer");
  EXPECT_TRUE(panel->GetViewer()->GetBuffer()->GetFogEnable());
  EXPECT_EQ(panel->GetCadencer()->GetScene(), &scene);
  EXPECT_FALSE(panel->GetCadencer()->GetEnabled());
  EXPECT_FALSE(panel->GetViewer()->isVisible());  // until the start-up ends
}

TEST_F(MainViewPanelTest, StartShowsTheViewAndRunsTheCadencer) {
  int steps = 0;
  // Each scene progress call counts one cadencer step, so steps shows whether the cadencer is
  // running.
  panel->GetScene()->OnProgress = [&](TObject*, double, double) { ++steps; };
  panel->Start();
  GL3DSceneViewer& viewer = *panel->GetViewer();
  ASSERT_TRUE(WaitForFrameAfter(viewer, 0));
  EXPECT_EQ(viewer.size(), panelWidget->size());
  const QImage frame = viewer.GrabFrame();
  EXPECT_TRUE(Near(frame.pixelColor(frame.width() / 2, frame.height() / 2), kStartupRgb));
  ASSERT_TRUE(QTest::qWaitFor([&] { return steps > 3; }, kPatienceMs));
  panel->Stop();
  // The first wait lets a step already under way finish; steps must then stay still through the
  // second wait.
  QTest::qWait(50);
  const int stopped = steps;
  QTest::qWait(50);
  EXPECT_EQ(steps, stopped);
}

TEST_F(MainViewPanelTest, ResizingThePanelRendersAtTheNewSize) {
  panel->Start();
  GL3DSceneViewer& viewer = *panel->GetViewer();
  ASSERT_TRUE(WaitForFrameAfter(viewer, 0));
  // Taken before the resize so the wait below needs a frame drawn at the new size.
  const int frames = viewer.GetBuffer()->GetFrameCount();
  // The panel grows from about 150 to about 220 pixels high.
  splitter->setSizes({220, 80});
  // Heights are compared in device pixels, since the buffer is sized by ToDevicePixels of the
  // widget's size.
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.GetBuffer()->GetHeight() == viewer.ToDevicePixels(panelWidget->height()); }, kPatienceMs));
  ASSERT_TRUE(WaitForFrameAfter(viewer, frames));
  EXPECT_EQ(viewer.GetBuffer()->GetWidth(), viewer.ToDevicePixels(panelWidget->width()));
  const QImage frame = viewer.GrabFrame();
  EXPECT_EQ(frame.height(), viewer.ToDevicePixels(panelWidget->height()));
  // Sampled three pixels above the bottom, in rows only the larger frame has, to show they hold
  // the start-up background too.
  EXPECT_TRUE(Near(frame.pixelColor(frame.width() / 2, frame.height() - 3), kStartupRgb));
}

}  // namespace
