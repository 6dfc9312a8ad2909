// Planes and meshes that reach behind the eye (the sea, a cell's ground
// under the player) in a linear fog: each point is fogged by its own depth,
// as the fog formula gives, and drawing them leaves no GL state behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>

#include "engine/camera.h"
#include "engine/fog_environment.h"
#include "engine/material.h"
#include "engine/scene.h"
#include "engine/scene_buffer.h"
#include "objects/mesh.h"
#include "objects/plane.h"
#include "objects/vertex_list.h"
#include "platform/egl/egl_pbuffer_context.h"
#include "tests/objects_gl/drawable_on_context.h"
#include "tests/objects_gl/scene_on_buffer.h"

namespace {

// A square of side `side` centred on (cx, cy) on the ground (z = 0, facing
// up +Z) as a plane of one quad, as a tiled plane, or as a mesh of one quad.
enum class Shape { Quad, Tiles, Mesh };

TGLCustomSceneObject* AddSquare(TGLBaseSceneObject& parent, Shape shape, float cx, float cy, float side) {
  if (shape == Shape::Mesh) {
    auto* mesh = parent.AddNewChild<TGLMesh>();
    mesh->SetMode(mmQuads);
    mesh->SetVertexMode(vmVN);
    TVertexList& vertices = *mesh->GetVertices();
    vertices.Clear();
    const float h = side / 2;
    for (auto [sx, sy] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}})
      vertices.AddVertex(TAffineVector{cx + sx * h, cy + sy * h, 0}, TAffineVector{0, 0, 1}, TVector4f{1, 1, 1, 1}, TTexPoint{0, 0});
    return mesh;
  }
  // The sea's way: a unit plane scaled to its size.
  auto* plane = parent.AddNewChild<TGLPlane>();
  plane->GetPosition()->SetPoint(cx, cy, 0);
  plane->GetScale()->SetVector(side, side, 1);
  if (shape == Shape::Tiles) {
    plane->SetStyle({psTileTexture});
    plane->SetXTiles(3);
    plane->SetYTiles(3);
  }
  return plane;
}

class FogByDepth : public SceneOnBuffer {
protected:
  void SetUp() override {
    SceneOnBuffer::SetUp();
    camera->GetUp()->SetVector(0, 0, 1);
    camera->SetDepthOfView(2000);
    StartBuffer(clBlack);
  }
};

}  // namespace

// A white ground square under a camera half a unit above it, looking down
// ahead, in a black linear fog: each pixel of the square as the fog formula
// gives for the distance of the point it shows. The sea is a square 716
// units across, one quad whose corners lie far ahead and far behind; a
// cell's ground is a unit square around the feet in the thickest fog. A fog
// taken at their corners and spread over them greys the feet.
TEST_F(FogByDepth, GroundReachingBehindTheEyeIsFoggedByEachPointsDistance) {
  constexpr float kEyeHeight = 0.5f;
  struct Case {
    const char* what;
    Shape shape;
    float side;      // of the square, centred under the eye
    float behind;    // how far the square's centre lies behind the eye
    float fogStart, fogEnd;
  } const cases[] = {
      {"the sea, one quad", Shape::Quad, 716, 0, 2, 15},
      {"the sea, tiled", Shape::Tiles, 716, 0, 2, 15},
      {"the sea as a mesh", Shape::Mesh, 716, 0, 2, 15},
      {"a cell's ground plane in the thickest fog", Shape::Quad, 1.5f, 0.2f, 0.6f, 1.8f},
      {"a cell's ground mesh in the thickest fog", Shape::Mesh, 1.5f, 0.2f, 0.6f, 1.8f},
  };
  // A wide view (focal length 5 on 64 pixels: about 40 degrees either side
  // of the line of sight) with the near plane well inside the first unit.
  camera->SetFocalLength(5);
  camera->SetNearPlaneBias(0.2f);
  camera->GetPosition()->SetPoint(0, 0, kEyeHeight);
  camera->GetDirection()->SetVector(0, 1, -0.5f);
  buffer.SetFogEnable(true);
  TGLFogEnvironment* fog = buffer.GetFogEnvironment();
  TGLColor black(nullptr, clrBlack);
  fog->SetFogColor(&black);

  // The ray through a pixel's centre, in camera terms: forward, right, up.
  const double nearPlane = 5.0 * 2 * 96 / (25.4 * kSize) * 0.2;
  const double halfExtent = 0.5 * 0.2;  // the frustum's right and top at the near plane
  const double pitch = std::atan(0.5);
  const double forwardY = std::cos(pitch), forwardZ = -std::sin(pitch), upY = std::sin(pitch), upZ = std::cos(pitch);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TGLCustomSceneObject* square = AddSquare(*scene.GetObjects(), c.shape, 0, -c.behind, c.side);
    WhiteUnlit(*square);
    fog->SetFogStart(c.fogStart);
    fog->SetFogEnd(c.fogEnd);
    auto clearAt = [&](double distance) {
      return std::clamp((c.fogEnd - distance) / (c.fogEnd - c.fogStart), 0.0, 1.0);
    };
    const RasterBuffer bitmap = Picture();
    ASSERT_EQ(bitmap.Pixels.size(), std::size_t(kSize * kSize * 4));
    int shown = 0, nearPixels = 0, foggedPixels = 0, wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < kSize; ++y) {
      const double up = (1 - (y + 0.5) / (kSize / 2.0)) * halfExtent;
      const double dirY = nearPlane * forwardY + up * upY, dirZ = nearPlane * forwardZ + up * upZ;
      if (dirZ > -1e-3) continue;  // the sky
      const double t = kEyeHeight / -dirZ;
      const double plane = t * nearPlane;  // the depth in front of the eye
      for (int x = 0; x < kSize; ++x) {
        const double right = ((x + 0.5) / (kSize / 2.0) - 1) * halfExtent;
        // Where the ray meets the ground: pixels off the square, or within
        // a pixel of its edge, are not its own.
        const double gx = t * right, gy = t * dirY + c.behind;
        const double margin = 0.5 * c.side - 0.05 * plane;
        if (std::fabs(gx) > margin || std::fabs(gy) > margin) continue;
        ++shown;
        nearPixels += plane < c.fogStart;
        foggedPixels += plane > c.fogStart && plane < c.fogEnd;
        // The straight distance is longer by the ray's length over its depth.
        const double radial = plane * std::sqrt(nearPlane * nearPlane + right * right + up * up) / nearPlane;
        const int seen = bitmap.Pixels[(std::size_t(y) * kSize + x) * 4 + 1];
        if (seen >= 255 * clearAt(radial) - 4 && seen <= 255 * clearAt(plane) + 4) continue;
        if (wrong++ == 0)
          first << "pixel " << x << "," << y << " shows " << seen << " for ground " << plane
                << " units ahead";
      }
    }
    EXPECT_EQ(wrong, 0) << first.str() << " (" << wrong << " of " << shown << " pixels)";
    EXPECT_GT(nearPixels, 20) << "the ground at the feet is in the picture";
    EXPECT_GT(foggedPixels, 20) << "and the ground in the fog";
    square->SetVisible(false);
  }
}

// Drawn in a fog that they reach behind (fog coordinates, a moved fog
// range) and in one they do not, a plane and a mesh hand GL back as they
// found it.
TEST_F(DrawableOnContext, GroundFoggedByDepthLeavesNoStateBehind) {
  const GLApi& gl = GLDriverApi();
  gl.glFogi(GL_FOG_MODE, GL_LINEAR);
  gl.glFogf(GL_FOG_START, 2);
  gl.glFogf(GL_FOG_END, 15);
  gl.glEnable(GL_FOG);
  Rebaseline();
  TRenderContextInfo frame;
  frame.cameraDirection = {0, 0, -1, 0};
  frame.cameraPosition = {0, 0, 10, 1};
  SetGLState(frame.GLStates, stFog);
  for (Shape shape : {Shape::Quad, Shape::Tiles, Shape::Mesh}) {
    for (float side : {1.0f, 100.0f}) {
      SCOPED_TRACE(testing::Message() << "shape " << int(shape) << " side " << side);
      root_ = std::make_unique<TGLDummyCube>();
      // The context's eye at the origin looking down -Z: the square stands
      // across its line of sight, half behind it when it is large.
      TGLCustomSceneObject* square = AddSquare(*root_, shape, 0, 0, side);
      square->GetPosition()->SetZ(-3);
      square->GetDirection()->SetVector(0, 1, 0);
      RenderTwice(*root_, frame);
      ExpectNoStateLeft();
      root_->DestroyHandles();
    }
  }
  gl.glDisable(GL_FOG);
}
