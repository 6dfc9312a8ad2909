// Cylinders, cones, annuli, tori, arrow lines and frustums without GL:
// how many vertices and triangles each draws, the volume its surface
// encloses (facing out), and the ray-cast tables.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>

#include "objects/annulus.h"
#include "objects/arrow_line.h"
#include "objects/cylinder.h"
#include "objects/frustum.h"
#include "objects/torus.h"
#include "tests/objects/batch_measure.h"
#include "tests/objects/drawable_test_support.h"

namespace {

const double kPi = std::numbers::pi;

// The area of a regular n-gon inscribed in a circle of radius r.
double PolygonArea(int n, double r) { return n / 2.0 * r * r * std::sin(2 * kPi / n); }

struct SolidCase {
  const char* name;
  std::function<GeometryBatches()> build;
  int vertices;
  int triangles;
  double volume;  // enclosed, facing out; NaN for open surfaces
};

TEST(RoundSolids, VerticesTrianglesAndEnclosedVolume) {
  const QuadricStyle smooth;
  const double nan = std::nan("");
  const SolidCase cases[] = {
      // 16 slices, 4 stacks: four quad strips of 17 pairs, fans of 1 + 17.
      {"cylinder", [&] { return BuildCylinderGeometry({}, smooth); }, 4 * 34 + 2 * 18, 4 * 32 + 2 * 16,
       PolygonArea(16, 0.5) * 1.0},
      {"cylinder aligned on its bottom", [&] {
         CylinderShape s;
         s.Alignment = caBottom;
         return BuildCylinderGeometry(s, smooth);
       }, 4 * 34 + 2 * 18, 4 * 32 + 2 * 16, PolygonArea(16, 0.5)},
      {"tapered cylinder, 8 slices, 2 stacks, 3 loops", [&] {
         CylinderShape s;
         s.Base.Slices = 8;
         s.Base.Stacks = 2;
         s.Base.Loops = 3;
         s.TopRadius = 0.25f;
         return BuildCylinderGeometry(s, smooth);
       },
       // Each disk: a fan of 1 + 9 and two rings of 18.
       2 * 18 + 2 * (10 + 2 * 18), 2 * 16 + 2 * (8 + 2 * 16),
       1.0 / 3 * (PolygonArea(8, 0.5) + PolygonArea(8, 0.25) + std::sqrt(PolygonArea(8, 0.5) * PolygonArea(8, 0.25)))},
      {"open cylinder", [&] {
         CylinderShape s;
         s.Parts = {cySides};
         return BuildCylinderGeometry(s, smooth);
       }, 4 * 34, 4 * 32, nan},
      {"cone", [&] { return BuildConeGeometry({}, smooth); }, 4 * 34 + 18, 4 * 32 + 16, PolygonArea(16, 0.5) / 3},
      {"cone without parts", [&] {
         ConeShape s;
         s.Parts = {};
         return BuildConeGeometry(s, smooth);
       }, 0, 0, 0},
      {"annulus", [&] { return BuildAnnulusGeometry({}, smooth); }, 4 * 34 * 2 + 2 * 34, 4 * 32 * 2 + 2 * 32,
       PolygonArea(16, 0.5) - PolygonArea(16, 0.3)},
      {"annulus top ring only", [&] {
         AnnulusShape s;
         s.Parts = {anTop};
         return BuildAnnulusGeometry(s, smooth);
       }, 34, 32, nan},
      // 25 rings of 16 side pairs. The tube's 15-gon (centred 0.4 from the
      // axis) swept through 25 flat wedges of angle 2 pi / 25.
      {"torus", [&] { return BuildTorusGeometry({}); }, 25 * 32, 25 * 30,
       25 * std::sin(2 * kPi / 25) * 0.4 * PolygonArea(15, 0.1)},
      // Head: cone of 4 strips and its base ring; shaft of 4 strips and a
      // bottom fan.
      {"arrow", [&] { return BuildArrowLineGeometry({}, smooth); }, 4 * 34 + 34 + 4 * 34 + 18, 4 * 32 + 32 + 4 * 32 + 16,
       PolygonArea(16, 0.1) * 1.0 + PolygonArea(16, 0.2) * 0.5 / 3},
      {"arrow with both heads included", [&] {
         ArrowLineShape s;
         s.Parts = {alLine, alTopArrow, alBottomArrow};
         s.HeadStackingStyle = ahssIncluded;
         return BuildArrowLineGeometry(s, smooth);
       },
       // No shaft is left; the heads' base rings keep the shaft's hole open.
       2 * (4 * 34 + 34), 2 * (4 * 32 + 32), nan},
      {"frustum", [&] { return BuildFrustumGeometry({}); }, 24, 12, 0.5 / 3 * (1 + 0.25 + 0.5)},
      {"pyramid", [&] {
         FrustumShape s;
         s.Height = 1;
         return BuildFrustumGeometry(s);
       }, 20, 10, 1.0 / 3},
      {"frustum of no apex height", [&] {
         FrustumShape s;
         s.ApexHeight = 0;
         return BuildFrustumGeometry(s);
       }, 0, 0, 0},
  };
  for (const SolidCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GeometryBatches batches = c.build();
    EXPECT_EQ(VertexCount(batches), c.vertices);
    EXPECT_EQ(TriangleCount(batches), c.triangles);
    EXPECT_EQ(NormalsAgainstWinding(batches), 0);
    if (!std::isnan(c.volume)) {
      EXPECT_NEAR(EnclosedVolume(batches), c.volume, 1e-4);
    }
  }
}

TEST(RoundSolids, InsideOutTurnsFacesAndNormals) {
  const QuadricStyle inside{nsSmooth, ndInside};
  EXPECT_NEAR(EnclosedVolume(BuildCylinderGeometry({}, inside)), -PolygonArea(16, 0.5), 1e-4);
  EXPECT_EQ(NormalsAgainstWinding(BuildCylinderGeometry({}, inside)), 0);
  EXPECT_NEAR(EnclosedVolume(BuildAnnulusGeometry({}, inside)), -(PolygonArea(16, 0.5) - PolygonArea(16, 0.3)), 1e-4);
  FrustumShape frustum;
  frustum.NormalDirection = ndInside;
  // Inside out, the frustum turns its normals only.
  EXPECT_EQ(NormalsAgainstWinding(BuildFrustumGeometry(frustum)), TriangleCount(BuildFrustumGeometry(frustum)));
}

TEST(RoundSolids, StandAlongYFromTheirAlignment) {
  auto yRange = [](const GeometryBatches& batches) {
    float low = 1e9f, high = -1e9f;
    for (const GeometryBatch& b : batches)
      for (const GeometryVertex& v : b.Vertices) {
        low = std::min(low, v.Position[1]);
        high = std::max(high, v.Position[1]);
      }
    return std::pair{low, high};
  };
  CylinderShape s;
  s.Base.Height = 2;
  for (auto [alignment, low, high] : {std::tuple{caCenter, -1.0f, 1.0f}, {caTop, -2.0f, 0.0f}, {caBottom, 0.0f, 2.0f}}) {
    s.Alignment = alignment;
    const auto range = yRange(BuildCylinderGeometry(s, {}));
    EXPECT_NEAR(range.first, low, 1e-6);
    EXPECT_NEAR(range.second, high, 1e-6);
  }
  TGLCylinder cylinder;
  cylinder.SetAlignment(caBottom);
  cylinder.SetTopRadius(-0.75f);
  EXPECT_TRUE(NearVector(cylinder.AxisAlignedDimensionsUnscaled(), {0.75f, 0.5f, 0.75f, 0}));
  // The arrow lies along z.
  const auto arrow = BuildArrowLineGeometry({}, {});
  float zLow = 1e9f, zHigh = -1e9f;
  for (const GeometryBatch& b : arrow)
    for (const GeometryVertex& v : b.Vertices) {
      zLow = std::min(zLow, v.Position[2]);
      zHigh = std::max(zHigh, v.Position[2]);
    }
  // Stacked: the head sits beyond the height's top end.
  EXPECT_NEAR(zLow, -0.5f, 1e-6);
  EXPECT_NEAR(zHigh, 1.0f, 1e-6);
}

TEST(TGLArrowLine, ShaftLeftByTheHeads) {
  struct Row {
    TArrowLineParts parts;
    TArrowHeadStackingStyle style;
    float start, length;
  };
  const Row rows[] = {
      {{alLine}, ahssIncluded, -0.5f, 1},
      {{alLine, alTopArrow}, ahssStacked, -0.5f, 1},
      {{alLine, alTopArrow}, ahssCentered, -0.5f, 0.75f},
      {{alLine, alTopArrow, alBottomArrow}, ahssCentered, -0.25f, 0.5f},
      {{alLine, alTopArrow, alBottomArrow}, ahssIncluded, 0, 0},
  };
  for (const Row& row : rows) {
    ArrowLineShape shape;
    shape.Parts = row.parts;
    shape.HeadStackingStyle = row.style;
    const ArrowShaft shaft = ArrowShaftOf(shape);
    EXPECT_FLOAT_EQ(shaft.Start, row.start);
    EXPECT_FLOAT_EQ(shaft.Length, row.length);
  }
  TGLArrowLine arrow;
  EXPECT_EQ(arrow.GetBottomRadius(), 0.1f);
  arrow.SetParts({alLine});
  arrow.SetTopArrowHeadHeight(0.25f);
  TGLArrowLine copy;
  copy.Assign(&arrow);
  EXPECT_TRUE(copy.GetParts() == TArrowLineParts{alLine});
  EXPECT_EQ(copy.GetTopArrowHeadHeight(), 0.25f);
}

TEST(RoundSolids, SettersAndCopies) {
  Counting<TGLCylinder> cylinder;
  cylinder.ResetCounts();
  cylinder.SetLoops(0);
  cylinder.SetLoops(-1);
  cylinder.SetSlices(16);
  EXPECT_EQ(cylinder.GetLoops(), 1);
  EXPECT_EQ(cylinder.structure, 0);
  cylinder.SetTopRadius(0.2f);
  cylinder.SetAlignment(caTop);
  cylinder.SetHeight(3);
  EXPECT_EQ(cylinder.structure, 3);
  TGLCylinder copy;
  copy.Assign(&cylinder);
  EXPECT_EQ(copy.GetTopRadius(), 0.2f);
  EXPECT_EQ(copy.GetAlignment(), caTop);
  EXPECT_EQ(copy.GetHeight(), 3.0f);
  TGLCone cone;
  EXPECT_EQ(cone.GetTopRadius(), 0.0f);
  TGLTorus torus;
  torus.SetRings(1);
  torus.SetSides(0);
  EXPECT_EQ(torus.GetRings(), 2);
  EXPECT_EQ(torus.GetSides(), 3);
  EXPECT_TRUE(NearVector(TGLTorus().AxisAlignedDimensionsUnscaled(), {0.5f, 0.5f, 0.1f, 0}));
  TGLAnnulus annulus;
  annulus.SetTopInnerRadius(0.1f);
  annulus.SetBottomRadius(0.7f);
  TGLAnnulus annulusCopy;
  annulusCopy.Assign(&annulus);
  EXPECT_EQ(annulusCopy.GetTopInnerRadius(), 0.1f);
  EXPECT_EQ(annulusCopy.GetBottomRadius(), 0.7f);
  EXPECT_TRUE(NearVector(annulus.AxisAlignedDimensionsUnscaled(), {0.7f, 0.5f, 0.7f, 0}));
}

TEST(TGLTorus, ACopyIsTheSameTorus) {
  TGLTorus torus;
  torus.SetMajorRadius(0.7f);
  torus.SetMinorRadius(0.2f);
  torus.SetRings(9);
  torus.SetSides(5);
  auto expectSame = [&](const TGLTorus& copy) {
    EXPECT_EQ(copy.GetMajorRadius(), 0.7f);
    EXPECT_EQ(copy.GetMinorRadius(), 0.2f);
    EXPECT_EQ(copy.GetRings(), 9);
    EXPECT_EQ(copy.GetSides(), 5);
  };
  Counting<TGLTorus> copy;
  copy.ResetCounts();
  copy.Assign(&torus);
  expectSame(copy);
  EXPECT_GE(copy.structure, 1) << "a copy draws its new shape";
  // A parent's copy copies its children.
  TGLDummyCube parent;
  parent.AddNewChild<TGLTorus>()->Assign(&torus);
  TGLDummyCube parentCopy;
  parentCopy.Assign(&parent);
  ASSERT_EQ(parentCopy.GetCount(), 1);
  const auto* child = dynamic_cast<const TGLTorus*>(parentCopy.GetChild(0));
  ASSERT_NE(child, nullptr);
  expectSame(*child);
}

TEST(TGLFrustrum, SizeIsStoredOnlyOffItsDefaults) {
  TGLFrustrum frustum;
  EXPECT_FALSE(frustum.WriteFrustrumSizeData().has_value());
  frustum.SetHeight(0.25f);
  frustum.SetBaseWidth(2);
  // 1.0, 1.0, 2.0 and 0.25 as little-endian IEEE singles.
  const std::array<std::uint8_t, 16> bytes{0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x80, 0x3E};
  ASSERT_TRUE(frustum.WriteFrustrumSizeData().has_value());
  EXPECT_EQ(*frustum.WriteFrustrumSizeData(), bytes);
  TGLFrustrum read;
  EXPECT_FALSE(read.ReadFrustrumSizeData(std::span<const std::uint8_t>(bytes.data(), 12)));
  ASSERT_TRUE(read.ReadFrustrumSizeData(bytes));
  EXPECT_EQ(read.GetBaseWidth(), 2.0f);
  EXPECT_EQ(read.GetHeight(), 0.25f);
  TGLFrustrum copy;
  copy.Assign(&read);
  EXPECT_EQ(copy.GetBaseWidth(), 2.0f);
}

// --- Ray casts --------------------------------------------------------------------------

struct Ray {
  const char* name;
  TAffineVector start, direction;
  std::optional<TAffineVector> point;  // none for a miss
  TAffineVector normal;                // unit
};

void ExpectRays(TGLBaseSceneObject& object, std::initializer_list<Ray> rays, float tolerance = 1e-5f) {
  for (const Ray& ray : rays) {
    SCOPED_TRACE(ray.name);
    TVector4f point{9, 9, 9, 9}, normal{9, 9, 9, 9};
    const bool hit = object.RayCastIntersect(PointMake(ray.start), VectorMakeFromAffine(ray.direction), &point, &normal);
    ASSERT_EQ(hit, ray.point.has_value());
    if (!hit) {
      EXPECT_EQ(point[0], 9.0f) << "a miss writes nothing";
      continue;
    }
    EXPECT_TRUE(NearVector(AffineVectorMake(point), *ray.point, tolerance));
    EXPECT_TRUE(NearVector(AffineVectorMake(normal), ray.normal, tolerance));
  }
}

TEST(RayCast, Cylinder) {
  TGLCylinder cylinder;
  ExpectRays(cylinder, {
                           {"down the axis", {0, 5, 0}, {0, -1, 0}, TAffineVector{0, 0.5f, 0}, {0, 1, 0}},
                           {"up from below", {0.1f, -3, 0}, {0, 1, 0}, TAffineVector{0.1f, -0.5f, 0}, {0, -1, 0}},
                           {"onto the side", {-2, 0, 0}, {1, 0, 0}, TAffineVector{-0.5f, 0, 0}, {-1, 0, 0}},
                           {"from inside", {0, 0, 0}, {1, 0, 0}, TAffineVector{0.5f, 0, 0}, {1, 0, 0}},
                           {"grazing the side", {-2, 0, 0.5f}, {1, 0, 0}, TAffineVector{0, 0, 0.5f}, {0, 0, 1}},
                           {"the cap before the side", {0, 1, 0}, {0.5f, -1, 0}, TAffineVector{0.25f, 0.5f, 0}, {0, 1, 0}},
                           {"above the top", {-2, 0.6f, 0}, {1, 0, 0}, std::nullopt, {}},
                           {"pointing away", {2, 0, 0}, {1, 0, 0}, std::nullopt, {}},
                           {"beside it", {-2, 0, 0.6f}, {1, 0, 0}, std::nullopt, {}},
                       });
  // Without caps a ray can enter the open top and meet the wall inside.
  cylinder.SetParts({cySides});
  ExpectRays(cylinder, {{"through the open top", {-1, 2, 0}, {0.75f, -1, 0}, TAffineVector{0.5f, 0, 0}, {1, 0, 0}},
                        {"down the open axis", {0, 5, 0}, {0, -1, 0}, std::nullopt, {}}});
  // Tapered from 0.5 at the bottom to 0.1 at the top, the side rises 1 for
  // 0.4 inwards: at y = -0.4 it stands at radius 0.46.
  TGLCylinder tapered;
  tapered.SetTopRadius(0.1f);
  const TAffineVector slope = AffineVectorNormalized({1, 0.4f, 0});
  ExpectRays(tapered, {
                          {"onto the slanted side", {-2, -0.4f, 0}, {1, 0, 0}, TAffineVector{-0.46f, -0.4f, 0},
                           {-slope[0], slope[1], 0}},
                          {"down past the small top onto the side", {0.3f, 5, 0}, {0, -1, 0},
                           TAffineVector{0.3f, 0, 0}, slope},
                          {"up onto the wide bottom", {0.3f, -5, 0}, {0, 1, 0}, TAffineVector{0.3f, -0.5f, 0}, {0, -1, 0}},
                          {"down onto the small top", {0.05f, 5, 0}, {0, -1, 0}, TAffineVector{0.05f, 0.5f, 0}, {0, 1, 0}},
                          {"beside the top, inside the bottom's radius", {-2, 0.45f, 0.3f}, {1, 0, 0}, std::nullopt, {}},
                      });
  // GLU draws nothing of a negative radius and no side of a negative
  // height, and the ray cast hits only what is drawn.
  TGLCylinder narrowTop;
  narrowTop.SetTopRadius(-0.2f);
  ExpectRays(narrowTop, {
                            {"no side", {-2, 0, 0}, {1, 0, 0}, std::nullopt, {}},
                            {"down past the top it lacks onto the bottom", {0, 5, 0}, {0, -1, 0},
                             TAffineVector{0, -0.5f, 0}, {0, -1, 0}},
                            {"up onto the bottom", {0.1f, -3, 0}, {0, 1, 0}, TAffineVector{0.1f, -0.5f, 0}, {0, -1, 0}},
                        });
  TGLCylinder narrowBottom;
  narrowBottom.SetBottomRadius(-0.5f);
  ExpectRays(narrowBottom, {
                               {"no side", {-2, 0, 0}, {1, 0, 0}, std::nullopt, {}},
                               {"up past the bottom it lacks onto the top", {0.1f, -5, 0}, {0, 1, 0},
                                TAffineVector{0.1f, 0.5f, 0}, {0, 1, 0}},
                           });
  // Of a negative height the bottom disk is drawn above the top one.
  TGLCylinder upsideDown;
  upsideDown.SetHeight(-1);
  ExpectRays(upsideDown, {
                             {"no side", {-2, 0, 0}, {1, 0, 0}, std::nullopt, {}},
                             {"down onto the bottom above", {0.1f, 5, 0}, {0, -1, 0}, TAffineVector{0.1f, 0.5f, 0},
                              {0, -1, 0}},
                             {"up onto the top below", {0.1f, -5, 0}, {0, 1, 0}, TAffineVector{0.1f, -0.5f, 0},
                              {0, 1, 0}},
                         });
  // Of no height GLU draws the side as a flat ring between the two radii,
  // facing up where the side narrows upwards, down where it widens.
  struct Flat {
    const char* name;
    float bottomRadius, topRadius, normalY;
  };
  for (const Flat& f : {Flat{"narrowing", 0.5f, 0.2f, 1}, Flat{"widening", 0.2f, 0.5f, -1}}) {
    SCOPED_TRACE(f.name);
    TGLCylinder flat;
    flat.SetHeight(0);
    flat.SetBottomRadius(f.bottomRadius);
    flat.SetTopRadius(f.topRadius);
    flat.SetParts({cySides});
    ExpectRays(flat, {
                         {"down onto the ring", {0.35f, 5, 0}, {0, -1, 0}, TAffineVector{0.35f, 0, 0}, {0, f.normalY, 0}},
                         {"up onto the ring, slanted", {0, -1, -0.8f}, {0, 1, 0.4f}, TAffineVector{0, 0, -0.4f},
                          {0, f.normalY, 0}},
                         {"down through the hole", {0.1f, 5, 0}, {0, -1, 0}, std::nullopt, {}},
                         {"down outside it", {0.6f, 5, 0}, {0, -1, 0}, std::nullopt, {}},
                         {"along its plane", {-2, 0, 0.3f}, {1, 0, 0}, std::nullopt, {}},
                         {"pointing away", {0.35f, 5, 0}, {0, 1, 0}, std::nullopt, {}},
                     });
  }
  // A turned, moved parent.
  auto parent = TurnedParent();
  auto* child = parent->AddNewChild<TGLCylinder>();
  // Local +y stays +y; the cylinder is twice as big, centred at (5, 0, 0).
  ExpectRays(*child, {{"from above through the parent", {5, 10, 0}, {0, -1, 0}, TAffineVector{5, 1, 0}, {0, 1, 0}}});
}

TEST(RayCast, Cone) {
  TGLCone cone;
  const float slope = 1 / std::sqrt(5.0f);  // the side rises 1 for 0.5 inwards
  ExpectRays(cone, {
                       {"onto the apex side", {-2, 0, 0}, {1, 0, 0}, TAffineVector{-0.25f, 0, 0}, {-2 * slope, slope, 0}},
                       {"up into the base", {0, -3, 0}, {0, 1, 0}, TAffineVector{0, -0.5f, 0}, {0, -1, 0}},
                       {"from inside", {0, -0.25f, 0}, {0, 0, 1}, TAffineVector{0, -0.25f, 0.375f}, {0, slope, 2 * slope}},
                       {"grazing", {-2, 0, 0.25f}, {1, 0, 0}, TAffineVector{0, 0, 0.25f}, {0, slope, 2 * slope}},
                       // The apex lies on the axis: its normal is the axis, upwards.
                       {"down the axis onto the apex", {0, 5, 0}, {0, -1, 0}, TAffineVector{0, 0.5f, 0}, {0, 1, 0}},
                       {"above the apex", {-2, 0.6f, 0}, {1, 0, 0}, std::nullopt, {}},
                       {"pointing away", {0, -3, 0}, {0, -1, 0}, std::nullopt, {}},
                   });
  // Of a negative height GLU draws the bottom disk, above the origin, and
  // no side; of a negative radius nothing.
  TGLCone upsideDown;
  upsideDown.SetHeight(-1);
  ExpectRays(upsideDown, {{"down onto the bottom", {0.1f, 5, 0}, {0, -1, 0}, TAffineVector{0.1f, 0.5f, 0}, {0, -1, 0}},
                          {"no side", {-2, 0, 0}, {1, 0, 0}, std::nullopt, {}}});
  TGLCone inverted;
  inverted.SetBottomRadius(-0.5f);
  ExpectRays(inverted, {{"up where the bottom would be", {0, -3, 0}, {0, 1, 0}, std::nullopt, {}}});
}

TEST(RayCast, Annulus) {
  TGLAnnulus annulus;
  ExpectRays(annulus, {
                          {"onto the top ring", {0.4f, 1.5f, 0}, {0.05f, -1, 0}, TAffineVector{0.45f, 0.5f, 0}, {0, 1, 0}},
                          {"onto the bottom ring", {0.4f, -1.5f, 0}, {0.05f, 1, 0}, TAffineVector{0.45f, -0.5f, 0}, {0, -1, 0}},
                          {"through the hole", {0, 1.5f, 0}, {0.05f, -1, 0}, std::nullopt, {}},
                          {"onto the outer wall", {-2, 0, 0}, {1, 0, 0}, TAffineVector{-0.5f, 0, 0}, {-1, 0, 0}},
                          {"from the axis onto the inner wall", {0, 0, 0}, {1, 0, 0}, TAffineVector{0.3f, 0, 0}, {1, 0, 0}},
                          {"grazing the outer wall", {-2, 0, 0.5f}, {1, 0, 0}, TAffineVector{0, 0, 0.5f}, {0, 0, 1}},
                          {"above the top plane", {0, 0.6f, 0}, {1, 0, 0}, std::nullopt, {}},
                          {"down the axis", {0, 5, 0}, {0, -1, 0}, std::nullopt, {}},
                      });
  // Narrowing upwards: outside from 0.5 to 0.3, the hole from 0.2 to 0.1.
  TGLAnnulus tapered;
  tapered.SetTopRadius(0.3f);
  tapered.SetBottomInnerRadius(0.2f);
  tapered.SetTopInnerRadius(0.1f);
  const TAffineVector outer = AffineVectorNormalized({1, 0.2f, 0}), inner = AffineVectorNormalized({1, 0.1f, 0});
  ExpectRays(tapered, {
                          {"onto the outer wall halfway up", {-2, 0, 0}, {1, 0, 0}, TAffineVector{-0.4f, 0, 0},
                           {-outer[0], outer[1], 0}},
                          {"from the axis onto the inner wall", {0, 0, 0}, {1, 0, 0}, TAffineVector{0.15f, 0, 0}, inner},
                          {"up onto the wide bottom ring", {0.4f, -5, 0}, {0, 1, 0}, TAffineVector{0.4f, -0.5f, 0},
                           {0, -1, 0}},
                          {"down past the top ring onto the outer wall", {0.4f, 5, 0}, {0, -1, 0},
                           TAffineVector{0.4f, 0, 0}, outer},
                          {"up the hole onto the inner wall", {0.15f, -5, 0}, {0, 1, 0},
                           TAffineVector{0.15f, 0, 0}, inner},
                      });
  // Of a negative height GLU draws the two rings, the bottom one above, and
  // no walls.
  TGLAnnulus upsideDown;
  upsideDown.SetHeight(-1);
  ExpectRays(upsideDown, {{"no outer wall", {-2, 0, 0}, {1, 0, 0}, std::nullopt, {}},
                          {"down onto the bottom ring above", {0.4f, 5, 0}, {0, -1, 0}, TAffineVector{0.4f, 0.5f, 0},
                           {0, -1, 0}}});
  // Of no height, each wall a flat ring: the outer one between 0.5 and 0.4,
  // the inner one between 0.3 and 0.1.
  TGLAnnulus flat;
  flat.SetHeight(0);
  flat.SetTopRadius(0.4f);
  flat.SetTopInnerRadius(0.1f);
  flat.SetParts({anInnerSides, anOuterSides});
  ExpectRays(flat, {{"down onto the outer ring", {0.45f, 5, 0}, {0, -1, 0}, TAffineVector{0.45f, 0, 0}, {0, 1, 0}},
                    {"down onto the inner ring", {0, 5, 0.2f}, {0, -1, 0}, TAffineVector{0, 0, 0.2f}, {0, 1, 0}},
                    {"down between the rings", {0.35f, 5, 0}, {0, -1, 0}, std::nullopt, {}},
                    {"down the hole", {0.05f, 5, 0}, {0, -1, 0}, std::nullopt, {}}});
  // Of a negative top radius: no outer wall and no top ring; the hole's wall
  // is drawn.
  TGLAnnulus pinched;
  pinched.SetTopRadius(-0.5f);
  ExpectRays(pinched, {{"past the outer wall onto the hole's", {-2, 0, 0}, {1, 0, 0}, TAffineVector{-0.3f, 0, 0},
                        {-1, 0, 0}},
                       {"down past the top ring onto the bottom one", {0.4f, 5, 0}, {0, -1, 0},
                        TAffineVector{0.4f, -0.5f, 0}, {0, -1, 0}}});
}

// GLU draws a wall of a tiny height as it draws one of none: a ring between
// its two radii. The ray cast finds it as it finds the flat one, at every
// height down to a denormal one, straight or slanted, from near and afar.
TEST(RayCast, ThinWallsAreHitAsFlatOnesAre) {
  struct Target {
    float x, z;
    bool hit;
    float normalY;  // of a hit
  };
  struct Solid {
    const char* name;
    std::function<std::unique_ptr<TGLCylinderBase>(float height)> make;
    std::vector<Target> targets;
    bool standsOnBottom = false;
  };
  const Solid solids[] = {
      {"sides narrowing from 0.5 to 0.2",
       [](float height) {
         auto c = std::make_unique<TGLCylinder>();
         c->SetHeight(height);
         c->SetTopRadius(0.2f);
         c->SetParts({cySides});
         return std::unique_ptr<TGLCylinderBase>(std::move(c));
       },
       {{0.35f, 0, true, 1}, {0, -0.3f, true, 1}, {0.1f, 0, false, 0}, {0, 0.6f, false, 0}}},
      {"sides widening from 0.2 to 0.5, standing on the bottom",
       [](float height) {
         auto c = std::make_unique<TGLCylinder>();
         c->SetHeight(height);
         c->SetBottomRadius(0.2f);
         c->SetParts({cySides});
         c->SetAlignment(caBottom);
         return std::unique_ptr<TGLCylinderBase>(std::move(c));
       },
       {{0.35f, 0, true, -1}, {0.1f, 0, false, 0}},
       true},
      {"cone side",
       [](float height) {
         auto c = std::make_unique<TGLCone>();
         c->SetHeight(height);
         c->SetParts({coSides});
         return std::unique_ptr<TGLCylinderBase>(std::move(c));
       },
       {{0.25f, 0, true, 1}, {0, 0.6f, false, 0}}},
      {"annulus walls, 0.5 to 0.4 and 0.3 to 0.1",
       [](float height) {
         auto a = std::make_unique<TGLAnnulus>();
         a->SetHeight(height);
         a->SetTopRadius(0.4f);
         a->SetTopInnerRadius(0.1f);
         a->SetParts({anInnerSides, anOuterSides});
         return std::unique_ptr<TGLCylinderBase>(std::move(a));
       },
       {{0.45f, 0, true, 1}, {0, 0.2f, true, 1}, {0.35f, 0, false, 0}, {0.05f, 0, false, 0}}},
  };
  struct Way {
    const char* name;
    TAffineVector direction;
  };
  const Way ways[] = {{"straight down", {0, -1, 0}}, {"slanted down", {0.3f, -1, 0.2f}}, {"slanted up", {-0.2f, 1, 0.3f}}};
  const float heights[] = {1e-4f, 1e-5f, 1e-6f, 1e-7f, 1e-9f, 1e-20f, 1e-40f, 0};
  const double distances[] = {5, 1000, 1e5};
  for (const Solid& solid : solids)
    for (float height : heights) {
      const std::unique_ptr<TGLCylinderBase> object = solid.make(height);
      // The wall's plane: the middle of its height.
      const double plane = solid.standsOnBottom ? height / 2.0 : 0.0;
      for (const Way& way : ways)
        for (double distance : distances)
          for (const Target& target : solid.targets) {
            SCOPED_TRACE(testing::Message() << solid.name << ", height " << height << ", " << way.name << " from "
                                            << distance << " onto (" << target.x << ", " << target.z << ")");
            const TAffineVector start{static_cast<float>(target.x - distance * way.direction[0]),
                                      static_cast<float>(plane - distance * way.direction[1]),
                                      static_cast<float>(target.z - distance * way.direction[2])};
            TVector4f point, normal;
            const bool hit =
                object->RayCastIntersect(PointMake(start), VectorMakeFromAffine(way.direction), &point, &normal);
            EXPECT_EQ(hit, target.hit);
            if (!hit || !target.hit) continue;
            // Where the ray as given crosses the wall's plane.
            const double t = (plane - start[1]) / way.direction[1];
            const TAffineVector crossing{static_cast<float>(start[0] + t * way.direction[0]),
                                         static_cast<float>(plane),
                                         static_cast<float>(start[2] + t * way.direction[2])};
            EXPECT_TRUE(NearVector(AffineVectorMake(point), crossing, 1e-4f));
            EXPECT_TRUE(NearVector(AffineVectorMake(normal), {0, target.normalY, 0}, 2e-3f));
          }
    }
}

// Rays of every slope down to none, nearly along the cap planes, meet a
// round wall where it stands. Each expected hit comes from the wall's own
// shape, x^2 + z^2 = r(y)^2 with r straight from the bottom radius to the
// top one, found by halving the stretch of the ray between a point outside
// the wall and one inside it; the normal is that surface's gradient, away
// from the axis (on a hole's wall too).
TEST(RayCast, NearlyLevelRaysMeetTheWallWhereItStands) {
  struct Wall {
    double bottom, top, bottomRadius, topRadius;
    long double RadiusAt(long double y) const {
      return bottomRadius + (topRadius - bottomRadius) * (y - bottom) / (top - bottom);
    }
  };
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TGLCylinderBase>()> make;
    Wall wall;
    // The ray's height where it crosses x = at (for one that starts
    // outside, at x = 5 or further, heading along -x) or where it starts
    // (on the axis, heading out along +x).
    double y, z;
    bool fromAxis;
    double at = 0;
  };
  auto cylinder = [](float height, TCylinderAlignment alignment) {
    return [=] {
      auto c = std::make_unique<TGLCylinder>();
      c->SetHeight(height);
      c->SetAlignment(alignment);
      return std::unique_ptr<TGLCylinderBase>(std::move(c));
    };
  };
  auto cone = [] { return std::unique_ptr<TGLCylinderBase>(std::make_unique<TGLCone>()); };
  auto annulus = [] { return std::unique_ptr<TGLCylinderBase>(std::make_unique<TGLAnnulus>()); };
  auto tapered = [] {
    auto c = std::make_unique<TGLCylinder>();
    c->SetTopRadius(0.1f);
    return std::unique_ptr<TGLCylinderBase>(std::move(c));
  };
  const Case cases[] = {
      {"cylinder", cylinder(1, caCenter), {-0.5, 0.5, 0.5, 0.5}, 0.3, 0, false},
      {"cylinder, off the axis", cylinder(1, caCenter), {-0.5, 0.5, 0.5, 0.5}, 0.3, 0.3, false},
      {"cylinder, just under the top", cylinder(1, caCenter), {-0.5, 0.5, 0.5, 0.5}, 0.49, 0.1, false},
      {"cylinder, from the axis", cylinder(1, caCenter), {-0.5, 0.5, 0.5, 0.5}, -0.3, 0.2, true},
      {"tower of height 20", cylinder(20, caBottom), {0, 20, 0.5, 0.5}, 7, 0.1, false},
      {"thick, of height 1000", cylinder(1000, caCenter), {-500, 500, 0.5, 0.5}, 300, 0, false},
            // Crossing its middle plane at the wall.
      {"thin, of height 1e-6", cylinder(1e-6f, caCenter), {-5e-7, 5e-7, 0.5, 0.5}, 0, 0.2, false, std::sqrt(0.21)},
      {"tapered cylinder", tapered, {-0.5, 0.5, 0.5, 0.1}, 0.25, 0.1, false},
      {"annulus, outer wall", annulus, {-0.5, 0.5, 0.5, 0.5}, 0.3, 0, false},
      {"annulus, outer wall off the axis", annulus, {-0.5, 0.5, 0.5, 0.5}, -0.2, 0.35, false},
      {"annulus, the hole's wall from the axis", annulus, {-0.5, 0.5, 0.3, 0.3}, 0.3, 0, true},
      {"annulus, the hole's wall off the axis", annulus, {-0.5, 0.5, 0.3, 0.3}, -0.4, 0.2, true},
      {"cone, near the apex", cone, {-0.5, 0.5, 0.5, 0}, 0.4, 0, false},
      {"cone, off the axis", cone, {-0.5, 0.5, 0.5, 0}, -0.2, 0.1, false},
      {"cone, from the axis", cone, {-0.5, 0.5, 0.5, 0}, 0.1, 0, true},
  };
  const double slopes[] = {1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 3e-8, 1e-8, 1e-10, 1e-15, 1e-20, 1e-30, 0};
  const double distances[] = {5, 1000};
  using Point = std::array<long double, 3>;
  for (const Case& c : cases) {
    const std::unique_ptr<TGLCylinderBase> object = c.make();
    for (double distance : distances)
      for (double slope : slopes) {
        if (c.fromAxis && distance != distances[0]) continue;
        SCOPED_TRACE(testing::Message() << c.name << ", slope " << slope << ", from " << (c.fromAxis ? 0 : distance));
        // Down along -x from outside, or out along +x from the axis; the
        // start and direction as the cast is given them, in single precision.
        const float x0 = c.fromAxis ? 0.0f : static_cast<float>(distance);
        const float y0 = static_cast<float>(c.fromAxis ? c.y : c.y + slope * (distance - c.at));
        const float z0 = static_cast<float>(c.z);
        const TAffineVector direction{c.fromAxis ? 1.0f : -1.0f, static_cast<float>(-slope), 0};
        auto along = [&](long double t) {
          return Point{x0 + t * direction[0], y0 + t * direction[1], z0 + t * direction[2]};
        };
        // Above zero outside the wall, below it inside.
        auto beyondWall = [&](long double t) {
          const Point p = along(t);
          return std::hypot(p[0], p[2]) - c.wall.RadiusAt(p[1]);
        };
        // Outside at the start, inside on the axis (or the other way round).
        long double outside = c.fromAxis ? 2 : 0, inside = c.fromAxis ? 0 : x0;
        ASSERT_GT(beyondWall(outside), 0);
        ASSERT_LT(beyondWall(inside), 0);
        for (int i = 0; i < 200; ++i) {
          const long double middle = (outside + inside) / 2;
          (beyondWall(middle) > 0 ? outside : inside) = middle;
        }
        const Point expected = along((outside + inside) / 2);
        const long double slant = (c.wall.topRadius - c.wall.bottomRadius) / (c.wall.top - c.wall.bottom);
        const long double across = std::hypot(expected[0], expected[2]);
        const long double gradient[3] = {expected[0] / across, -slant, expected[2] / across};
        const long double length = std::sqrt(gradient[0] * gradient[0] + gradient[1] * gradient[1] + gradient[2] * gradient[2]);
        const TAffineVector expectedNormal{static_cast<float>(gradient[0] / length), static_cast<float>(gradient[1] / length),
                                           static_cast<float>(gradient[2] / length)};

        TVector4f point, normal;
        ASSERT_TRUE(object->RayCastIntersect(PointMake(TAffineVector{x0, y0, z0}), VectorMakeFromAffine(direction),
                                             &point, &normal));
        const TAffineVector wanted{static_cast<float>(expected[0]), static_cast<float>(expected[1]),
                                   static_cast<float>(expected[2])};
        EXPECT_TRUE(NearVector(AffineVectorMake(point), wanted, 1e-5f * std::max(1.0f, std::fabs(wanted[1]))));
        EXPECT_NEAR(VectorLength(normal), 1.0f, 1e-6f);
        EXPECT_TRUE(NearVector(AffineVectorMake(normal), expectedNormal, 1e-5f));
      }
  }
}

TEST(RayCast, Torus) {
  TGLTorus torus;
  // Off the planes of symmetry, parallel to the torus's plane: the ray meets
  // the outside of the tube where the circle about the axis of radius 0.4 +
  // sqrt(0.1^2 - z^2) crosses it.
  const float y = -0.49225f, z = -0.01725f, outer = 0.4f + std::sqrt(0.01f - z * z);
  const TAffineVector across{std::sqrt(outer * outer - y * y), y, z};
  const float ring = 0.4f / std::hypot(across[0], y);
  const TAffineVector acrossNormal = AffineVectorNormalized({across[0] * (1 - ring), y * (1 - ring), z});
  ExpectRays(torus, {
                        {"across the tube off its planes", {2, y, z}, {-1, 0, 0}, across, acrossNormal},
                        {"down onto the tube", {0.4f, 0, 5}, {0, 0, -1}, TAffineVector{0.4f, 0, 0.1f}, {0, 0, 1}},
                        {"onto the outer equator", {2, 0, 0}, {-1, 0, 0}, TAffineVector{0.5f, 0, 0}, {1, 0, 0}},
                        {"from inside the tube", {0, 0.4f, 0}, {0, 1, 0}, TAffineVector{0, 0.5f, 0}, {0, 1, 0}},
                        {"through the hole along z", {0, 0, 5}, {0, 0, -1}, std::nullopt, {}},
                        {"pointing away", {2, 0, 0}, {1, 0, 0}, std::nullopt, {}},
                        {"above it", {-2, 0, 0.2f}, {1, 0, 0}, std::nullopt, {}},
                    },
             // The quartic's roots and the centre line's 1e-6 guard.
             1e-4f);
}

}  // namespace

// Where the surface has no one normal: the points where a torus's tube
// reaches its axis, and a cone's apex. There the normal is the axis, on the
// side the ray comes from (the tube's points by the axis all lean that way,
// as a cone narrows towards its apex). A tube thicker than its ring also
// crosses itself: the part beyond the axis faces away from the far side of
// the ring, as drawn.
TEST(RayCast, TheAxisAtAnApexAndWhereATubeMeetsIt) {
  auto torus = [](float ring, float tube) {
    return [=] {
      auto t = std::make_unique<TGLTorus>();
      t->SetMajorRadius(ring);
      t->SetMinorRadius(tube);
      return std::unique_ptr<TGLBaseSceneObject>(std::move(t));
    };
  };
  auto cone = [](float radius, float height, TConeParts parts) {
    return [=] {
      auto c = std::make_unique<TGLCone>();
      c->SetBottomRadius(radius);
      c->SetHeight(height);
      c->SetParts(parts);
      return std::unique_ptr<TGLBaseSceneObject>(std::move(c));
    };
  };
  // Widening upwards from a point at its bottom, open at the top.
  auto cup = [](float height, TCylinderAlignment alignment) {
    return [=] {
      auto c = std::make_unique<TGLCylinder>();
      c->SetBottomRadius(0);
      c->SetHeight(height);
      c->SetAlignment(alignment);
      c->SetParts({cySides});
      return std::unique_ptr<TGLBaseSceneObject>(std::move(c));
    };
  };
  // Where the tube of radius r about a ring of radius R meets the axis.
  auto meets = [](float ring, float tube) { return std::sqrt(tube * tube - ring * ring); };
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TGLBaseSceneObject>()> make;
    TAffineVector start, direction;
    std::optional<TAffineVector> point;
    TAffineVector normal;
  };
  const TAffineVector up{0, 1, 0}, down{0, -1, 0}, zUp{0, 0, 1}, zDown{0, 0, -1};
  const Case cases[] = {
      // The tube as thick as the ring touches the axis at the centre only.
      {"torus 0.4 of 0.4, down the axis", torus(0.4f, 0.4f), {0, 0, 5}, zDown, TAffineVector{0, 0, 0}, zUp},
      {"torus 0.4 of 0.4, up the axis", torus(0.4f, 0.4f), {0, 0, -5}, zUp, TAffineVector{0, 0, 0}, zDown},
      {"torus 0.44 of 0.4, down the axis", torus(0.4f, 0.44f), {0, 0, 5}, zDown,
       TAffineVector{0, 0, meets(0.4f, 0.44f)}, zUp},
      {"torus 0.44 of 0.4, up the axis", torus(0.4f, 0.44f), {0, 0, -5}, zUp,
       TAffineVector{0, 0, -meets(0.4f, 0.44f)}, zDown},
      {"torus 0.44 of 0.4, from the centre up the axis", torus(0.4f, 0.44f), {0, 0, 0}, zUp,
       TAffineVector{0, 0, meets(0.4f, 0.44f)}, zUp},
      {"torus 0.8 of 0.4, down the axis", torus(0.4f, 0.8f), {0, 0, 5}, zDown, TAffineVector{0, 0, meets(0.4f, 0.8f)},
       zUp},
      {"torus 0.8 of 0.4, from below the centre down the axis", torus(0.4f, 0.8f), {0, 0, -0.1f}, zDown,
       TAffineVector{0, 0, -meets(0.4f, 0.8f)}, zDown},
      {"torus 0.4 of 0.4, beside the axis", torus(0.4f, 0.4f), {0, 0.6f, 5}, zDown,
       TAffineVector{0, 0.6f, std::sqrt(0.16f - 0.04f)}, AffineVectorNormalized({0, 0.2f, std::sqrt(0.16f - 0.04f)})},
      // The part of the tube beyond the axis: 0.8 from the ring's far side.
      {"torus 0.8 of 0.4, from the centre out", torus(0.4f, 0.8f), {0, 0, 0}, {1, 0, 0}, TAffineVector{0.4f, 0, 0},
       {1, 0, 0}},
      {"torus 0.8 of 0.4, out above the centre", torus(0.4f, 0.8f), {0, 0, 0.3f}, {1, 0, 0},
       TAffineVector{std::sqrt(0.55f) - 0.4f, 0, 0.3f}, {std::sqrt(0.55f) / 0.8f, 0, 0.3f / 0.8f}},
      {"torus 0.8 of -0.4, out above the centre", torus(-0.4f, 0.8f), {0, 0, 0.3f}, {1, 0, 0},
       TAffineVector{std::sqrt(0.55f) - 0.4f, 0, 0.3f}, {std::sqrt(0.55f) / 0.8f, 0, 0.3f / 0.8f}},
      // A ring radius below zero is the same ring.
      {"torus 0.1 of -0.4, from the centre onto the inner equator", torus(-0.4f, 0.1f), {0, 0, 0}, {1, 0, 0},
       TAffineVector{0.3f, 0, 0}, {-1, 0, 0}},
      {"torus 0.8 of 0.4, from inside up onto the part beyond the axis", torus(0.4f, 0.8f), {0.2f, 0, -0.6f}, zUp,
       TAffineVector{0.2f, 0, -std::sqrt(0.64f - 0.36f)}, AffineVectorNormalized({0.6f, 0, -std::sqrt(0.64f - 0.36f)})},
      {"cone, up the axis from inside", cone(0.5f, 1, {coSides, coBottom}), {0, 0, 0}, up, TAffineVector{0, 0.5f, 0},
       up},
      {"cone, up the axis from just under the apex", cone(0.5f, 1, {coSides, coBottom}), {0, 0.49f, 0}, up,
       TAffineVector{0, 0.5f, 0}, up},
      {"cone of sides only, up the axis from below", cone(0.5f, 1, {coSides}), {0, -5, 0}, up,
       TAffineVector{0, 0.5f, 0}, up},
      {"cone of sides only, down the axis from above", cone(0.5f, 1, {coSides}), {0, 5, 0}, down,
       TAffineVector{0, 0.5f, 0}, up},
      {"cone 0.3 by 0.7, up the axis from below", cone(0.3f, 0.7f, {coSides}), {0, -5, 0}, up,
       TAffineVector{0, 0.35f, 0}, up},
      {"cone 0.3 by 0.7, up the axis from inside", cone(0.3f, 0.7f, {coSides, coBottom}), {0, -0.2f, 0}, up,
       TAffineVector{0, 0.35f, 0}, up},
      {"cone 0.3 by 0.7, up the axis onto the base", cone(0.3f, 0.7f, {coSides, coBottom}), {0, -5, 0}, up,
       TAffineVector{0, -0.35f, 0}, down},
      {"cup, down the axis through the open top", cup(1, caCenter), {0, 5, 0}, down, TAffineVector{0, -0.5f, 0}, down},
      {"cup, down the axis from inside", cup(1, caCenter), {0, 0.2f, 0}, down, TAffineVector{0, -0.5f, 0}, down},
      {"cup, up the axis from below", cup(1, caCenter), {0, -5, 0}, up, TAffineVector{0, -0.5f, 0}, down},
      {"cup of height 0.3 standing on its point, down the axis", cup(0.3f, caBottom), {0, 5, 0}, down,
       TAffineVector{0, 0, 0}, down},
      {"cup of height 0.3 hanging from its top, down the axis", cup(0.3f, caTop), {0, 5, 0}, down,
       TAffineVector{0, -0.3f, 0}, down},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TGLBaseSceneObject> object = c.make();
    TVector4f point{9, 9, 9, 9}, normal{9, 9, 9, 9};
    const bool hit = object->RayCastIntersect(PointMake(c.start), VectorMakeFromAffine(c.direction), &point, &normal);
    EXPECT_EQ(hit, c.point.has_value());
    if (!hit || !c.point) continue;
    EXPECT_TRUE(NearVector(AffineVectorMake(point), *c.point, 1e-5f));
    EXPECT_TRUE(NearVector(AffineVectorMake(normal), c.normal, 1e-5f));
  }
}

// A disc far thinner than the distance it is seen from: in double the ray
// reaches both its faces at once. It shows the face towards the ray.
TEST(RayCast, AThinDiscFromAfarShowsTheFaceTowardsTheRay) {
  struct Way {
    const char* name;
    TAffineVector direction;
  };
  const Way ways[] = {{"straight down", {0, -1, 0}},
                      {"slanted down", {0.3f, -1, 0.2f}},
                      {"straight up", {0, 1, 0}},
                      {"slanted up", {-0.2f, 1, 0.3f}}};
  const float heights[] = {1e-10f, 3e-11f, 1e-11f};
  const double distances[] = {5e4, 2e5, 5e5};  // 1e5 to 1e6 times the radius
  const std::array<float, 2> targets[] = {{0, 0}, {0.2f, 0.1f}, {-0.3f, 0.35f}, {0.45f, -0.1f}};
  for (float height : heights) {
    TGLCylinder disc;
    disc.SetHeight(height);
    for (const Way& way : ways)
      for (double distance : distances)
        for (const auto& target : targets) {
          SCOPED_TRACE(testing::Message() << "height " << height << ", " << way.name << " from " << distance
                                          << " onto (" << target[0] << ", " << target[1] << ")");
          const TAffineVector start{static_cast<float>(target[0] - distance * way.direction[0]),
                                    static_cast<float>(-distance * way.direction[1]),
                                    static_cast<float>(target[1] - distance * way.direction[2])};
          TVector4f point, normal;
          ASSERT_TRUE(disc.RayCastIntersect(PointMake(start), VectorMakeFromAffine(way.direction), &point, &normal));
          const float facing = way.direction[1] < 0 ? 1.0f : -1.0f;
          EXPECT_TRUE(NearVector(AffineVectorMake(normal), {0, facing, 0}, 0));
          // Where the ray as given crosses the face it shows.
          const double face = facing * height / 2.0, t = (face - start[1]) / way.direction[1];
          const TAffineVector crossing{static_cast<float>(start[0] + t * way.direction[0]), static_cast<float>(face),
                                       static_cast<float>(start[2] + t * way.direction[2])};
          EXPECT_TRUE(NearVector(AffineVectorMake(point), crossing, 1e-6f));
        }
  }
}

// A torus met from afar, of any size, and by rays that pass within a
// rounding of where its tube crosses the axis (two roots a rounding apart,
// which the quartic's closed forms can lose).
TEST(RayCast, ATorusIsMetWhereItIsFromAfarAndAtAnySize) {
  struct Case {
    const char* name;
    float ring, tube;
    TAffineVector start, direction;
    TAffineVector point;
    std::optional<TAffineVector> normal;  // none where it leans either way
    float tolerance;
  };
  const float meets = std::sqrt(0.44f * 0.44f - 0.4f * 0.4f);
  const Case cases[] = {
      // A double holds the start to 2 there.
      // A double holds the start to 2 there.
      {"a tube of 32768 from 9e15 away", 0.78016663f, 32768.164f, {0, 9007199254740992.0f, 3.0107e-26f},
       {3.0107e-26f, -8.3787e21f, 6.6385e-41f}, {0, 32768.944f, 0}, TAffineVector{0, 1, 0}, 4},
      {"a tube of 1e21, from inside it", 1, 1e21f, {0.5f, 0, 0}, {0, 0, 1}, {0.5f, 0, 1e21f}, TAffineVector{0, 0, 1},
       1e15f},
      {"tube 0.44 of 0.4, from the centre all but down the axis", 0.4f, 0.44f, {0, 0, 0}, {1e-20f, 0, -1},
       {0, 0, -meets}, std::nullopt, 1e-6f},
      {"tube 1.004 of a ring of 3.5e-4, from the centre all but down the axis", 3.5e-4f, 3.514e-4f, {0, 0, 0},
       {1e-20f, 0, -1}, {0, 0, -std::sqrt(3.514e-4f * 3.514e-4f - 3.5e-4f * 3.5e-4f)}, std::nullopt, 1e-9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGLTorus torus;
    torus.SetMajorRadius(c.ring);
    torus.SetMinorRadius(c.tube);
    TVector4f point, normal;
    const bool hit = torus.RayCastIntersect(PointMake(c.start), VectorMakeFromAffine(c.direction), &point, &normal);
    EXPECT_TRUE(hit);
    if (!hit) continue;
    EXPECT_TRUE(NearVector(AffineVectorMake(point), c.point, c.tolerance));
    EXPECT_NEAR(VectorLength(normal), 1.0f, 1e-6f);
    if (c.normal) {
      EXPECT_TRUE(NearVector(AffineVectorMake(normal), *c.normal, 1e-5f));
    }
  }
  // Out of a tube whose outer side lies beyond single precision's range:
  // that hit cannot be given, and is none rather than an infinite point.
  TGLTorus wide;
  wide.SetMajorRadius(3e38f);
  wide.SetMinorRadius(3e38f);
  TVector4f point{9, 9, 9, 9};
  EXPECT_FALSE(wide.RayCastIntersect(PointMake(TAffineVector{3e38f, 0, 0}), VectorMake(1, 0, 0), &point, nullptr));
  EXPECT_EQ(point[0], 9.0f);
}
