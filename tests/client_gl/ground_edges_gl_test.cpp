// Where two kinds of ground meet in the sample world on a real off-screen
// context: the grass's random corners reach into the road beside it, and
// the road must still show there, at the view's default size and at a large
// one, whatever the depth buffer rounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "client/mud.h"
#include "client/mud_state.h"
#include "engine/scene_buffer.h"
#include "platform/egl/egl_pbuffer_context.h"
#include "tests/client/mud_fixture.h"
#include "tests/client_gl/frame_pixels.h"

namespace {

struct ViewSize {
  int width, height;
};

std::ostream& operator<<(std::ostream& out, const ViewSize& size) { return out << size.width << "x" << size.height; }

class GroundEdges : public ::testing::TestWithParam<ViewSize> {
protected:
  void SetUp() override {
    RegisterEglContextClass();
    mud = world.Create();
    ASSERT_TRUE(mud->GetBuilt()) << mud->GetCreateError();
    buffer().Resize(GetParam().width, GetParam().height);
    buffer().CreateRenderingContext(0, true);
  }
  void TearDown() override {
    buffer().DestroyRenderingContext();
    mud.reset();
    UnRegisterEglContextClass();
  }

  TGL3DSceneBuffer& buffer() { return *world.viewer.GetBuffer(); }

  // At (x, y) facing south at noon, without weather.
  void StandAt(float x, float y) {
    TMudstate& current = *mud->CurrentState;
    current.Time = 12;
    current.Level = 11;
    current.Rain = current.Cloud = current.Wind = current.Fog = 0.0;
    current.GetPosition()->SetPoint(x, y, 0);
    current.GetDirection()->SetVector(0, -1, 0);
    current.Mobs().Clear();
    mud->ReceivedState->Assign(&current);
    mud->Update();
  }

  // The pixel where the ground of map point (x, y) shows, or false when it
  // is out of the frame.
  bool Spot(double x, double y, int& px, int& py) {
    TVector4f point = mud->MudToScene({static_cast<float>(x), static_cast<float>(y), 0, 0});
    point[1] = static_cast<float>(mud->GetTerrainHeight(x, y) + 0.02 * mud->VisualScale);
    point[3] = 1;
    return frame_pixels::Spot(buffer(), point, GetParam().width, GetParam().height, px, py);
  }

  // Road is brown (more red than green), grass green: the mean of the
  // pixel's 3 x 3 neighbourhood, so that a single odd texel does not count.
  bool Grassy(const std::vector<std::uint8_t>& frame, int px, int py) const {
    const int width = GetParam().width, height = GetParam().height;
    int red = 0, green = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = std::clamp(px + dx, 0, width - 1), y = std::clamp(py + dy, 0, height - 1);
        const std::uint8_t* p = &frame[static_cast<size_t>(y * width + x) * 4];
        red += p[0];
        green += p[1];
      }
    return green > red;
  }

  mud_fixture::SampleWorld world;
  std::unique_ptr<TMud> mud;
};

// The start position, the village square a cell east of the road that runs
// south, facing south as the program starts: the road's cells (x 175) reach
// from x 174.5 to 175.5, where the grass of x 174 and x 176 begins, whose
// random corners there are shifted by up to 0.28 of a cell either way. Along
// strips just inside both edges of the road every spot is road, and the
// middles of the grass beside it are grass (the measure sees grass at all).
TEST_P(GroundEdges, RoadKeepsItsEdgesWhereTheGrassReachesIntoThem) {
  StandAt(176, 174);
  std::vector<std::uint8_t> frame;
  for (int i = 0; i < 3; ++i) frame = frame_pixels::Frame(buffer(), GetParam().width, GetParam().height);
  int seen = 0, grass = 0, grassMiddles = 0, middles = 0;
  for (double y = 170.55; y < 174.5; y += 0.05) {
    int px = 0, py = 0;
    for (double inset : {0.04, 0.1, 0.17, 0.25})
      for (double edge : {174.5 + inset, 175.5 - inset}) {
        if (!Spot(edge, y, px, py)) continue;
        ++seen;
        grass += Grassy(frame, px, py);
      }
    for (double middle : {174.0, 176.0})
      if (Spot(middle, y, px, py)) {
        ++middles;
        grassMiddles += Grassy(frame, px, py);
      }
  }
  ASSERT_GE(seen, 200) << "the road's edges in view";
  EXPECT_GE(grassMiddles * 10, middles * 9) << grassMiddles << " of " << middles << " spots on the grass are grass";
  EXPECT_EQ(grass, 0) << grass << " of " << seen << " spots inside the road's edges show grass";
}

INSTANTIATE_TEST_SUITE_P(Sizes, GroundEdges, ::testing::Values(ViewSize{1039, 569}, ViewSize{1920, 1080}),
                         [](const ::testing::TestParamInfo<ViewSize>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
