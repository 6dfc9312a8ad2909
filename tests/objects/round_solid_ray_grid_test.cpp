// Ray casts of the round solids over grids of rays, not only along their
// planes of symmetry: the torus against its tube (found by marching along
// each ray) and its drawn triangles, from near and from afar; cylinders,
// cones and annuli, of negative, zero and tiny sizes too, against what GLU's
// quadrics draw for them, both ways: every hit on a drawn triangle and
// every ray through one a hit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/vector_geometry.h"
#include "objects/annulus.h"
#include "objects/cylinder.h"
#include "objects/torus.h"
#include "tests/objects/batch_measure.h"
#include "tests/objects/geometry_expect.h"

namespace {

using Vec = std::array<double, 3>;

Vec Along(const Vec& start, const Vec& direction, double t) {
  return {start[0] + t * direction[0], start[1] + t * direction[1], start[2] + t * direction[2]};
}

TAffineVector ToAffine(const Vec& v) {
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// --- Torus --------------------------------------------------------------------------------

// How far the point is from the tube's surface, negative inside.
double TubeDistance(const TorusShape& shape, const Vec& q) {
  return std::hypot(std::hypot(q[0], q[1]) - shape.MajorRadius, q[2]) - shape.MinorRadius;
}

enum class Crossing { Miss, Hit, Tangent };

struct TubeCrossing {
  Crossing kind = Crossing::Miss;
  double t = 0;  // where the ray enters, for a hit
};

// Where the ray (a unit direction) first enters the tube. It steps by the
// distance to the tube, which never passes the surface, until it is within
// `margin`; then in small steps: a ray that goes `margin` deep enters, one
// that comes out again without doing so only touches the tube (tangent).
TubeCrossing MarchIntoTube(const TorusShape& shape, const Vec& start, const Vec& direction, double length,
                           double margin) {
  double t = 0;
  while (t < length) {
    const double g = TubeDistance(shape, Along(start, direction, t));
    if (g > margin) {
      t += g;
      continue;
    }
    const double step = margin / 4;
    double before = t;
    for (double s = t + step; s < t + 10 * shape.MinorRadius; s += step) {
      const double gs = TubeDistance(shape, Along(start, direction, s));
      if (gs < -margin) {
        // Bisect from the last point outside to this one.
        double low = before, high = s;
        for (int i = 0; i < 60; ++i) {
          const double mid = (low + high) / 2;
          (TubeDistance(shape, Along(start, direction, mid)) > 0 ? low : high) = mid;
        }
        return {Crossing::Hit, (low + high) / 2};
      }
      if (gs > margin) return {Crossing::Tangent, 0};
      if (gs >= 0) before = s;
    }
    return {Crossing::Tangent, 0};
  }
  return {Crossing::Miss, 0};
}

// A family of parallel rays: from the points start + u side + v up, with u
// and v on an n x n grid of cell centres over [-1, 1], along `direction`.
struct RayGrid {
  const char* name;
  Vec start, side, up, direction;
  int n;
};

Vec GridStart(const RayGrid& grid, int i, int j) {
  const double u = -1 + (i + 0.5) * 2 / grid.n, v = -1 + (j + 0.5) * 2 / grid.n;
  return {grid.start[0] + u * grid.side[0] + v * grid.up[0], grid.start[1] + u * grid.side[1] + v * grid.up[1],
          grid.start[2] + u * grid.side[2] + v * grid.up[2]};
}

// Each coordinate through a volatile float: GCC 12's vectoriser, at -O2
// and above, drops a narrowing to float that is widened again at once.
Vec Rounded(const Vec& v) {
  Vec out;
  for (int k = 0; k < 3; ++k) {
    const volatile float narrowed = static_cast<float>(v[k]);
    out[k] = narrowed;
  }
  return out;
}

Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec Normalised(const Vec& v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / length, v[1] / length, v[2] / length};
}

std::string Describe(const Vec& start, const Vec& direction) {
  std::ostringstream text;
  text << "from (" << start[0] << ", " << start[1] << ", " << start[2] << ") along (" << direction[0] << ", "
       << direction[1] << ", " << direction[2] << ")";
  return text.str();
}

// A torus of the default size and one a thousand times smaller, and tori
// whose tube is 0.9, 1.1 and 2 times as thick as their ring is wide (the
// last two crossing the axis), each with its grids (and the margin of a
// touch) scaled to its size.
TEST(TorusRayGrid, EveryRayThatCrossesTheTubeHitsItWhereItEnters) {
  const Vec tilted = Normalised({-1, 0.35, -0.5});
  // Two directions across the tilted one, each 0.6 long.
  const Vec side = Normalised(Cross(tilted, {0, 0, 1})), up = Cross(side, tilted);
  const Vec tiltedSide{0.6 * side[0], 0.6 * side[1], 0.6 * side[2]}, tiltedUp{0.6 * up[0], 0.6 * up[1], 0.6 * up[2]};
  auto from = [&](double distance) { return Vec{-distance * tilted[0], -distance * tilted[1], -distance * tilted[2]}; };
  const RayGrid grids[] = {
      // Across the torus's plane, as the tube is seen from its side.
      {"along -x", {2, 0, 0}, {0, 0.55, 0}, {0, 0, 0.15}, {-1, 0, 0}, 200},
      {"down onto the plane", {0, 0, 2}, {0.55, 0, 0}, {0, 0.55, 0}, {0, 0, -1}, 100},
      {"tilted", from(2), tiltedSide, tiltedUp, tilted, 100},
      // From afar, where the tube is small beside the start's distance.
      {"along -x from 200", {200, 0, 0}, {0, 0.55, 0}, {0, 0, 0.15}, {-1, 0, 0}, 100},
      {"along -x from 1000", {1000, 0, 0}, {0, 0.55, 0}, {0, 0, 0.15}, {-1, 0, 0}, 100},
      {"down onto the plane from 1000", {0, 0, 1000}, {0.55, 0, 0}, {0, 0.55, 0}, {0, 0, -1}, 100},
      {"tilted from 1000", from(1000), tiltedSide, tiltedUp, tilted, 100},
  };
  auto scaled = [](const Vec& v, double k) { return Vec{k * v[0], k * v[1], k * v[2]}; };
  struct Torus {
    double ring, tube;
  };
  for (const Torus& t : {Torus{0.4, 0.1}, Torus{0.0004, 0.0001}, Torus{0.4, 0.36}, Torus{0.4, 0.44}, Torus{0.4, 0.8}}) {
    SCOPED_TRACE("ring " + std::to_string(t.ring) + ", tube " + std::to_string(t.tube));
    // The grids are laid out for the default torus, half as wide as this.
    const double size = (t.ring + t.tube) / 0.5;
    TGLTorus torus;
    torus.SetMajorRadius(static_cast<float>(t.ring));
    torus.SetMinorRadius(static_cast<float>(t.tube));
    const TorusShape& shape = torus.Shape();
    // Within this of the surface a ray only touches the tube.
    const double margin = 1e-4 * size;
    for (const RayGrid& unscaled : grids) {
      SCOPED_TRACE(unscaled.name);
      RayGrid grid = unscaled;
      grid.start = scaled(grid.start, size);
      grid.side = scaled(grid.side, size);
      grid.up = scaled(grid.up, size);
      int hits = 0, misses = 0, tangent = 0, wrong = 0;
      std::string first;
      for (int i = 0; i < grid.n; ++i)
        for (int j = 0; j < grid.n; ++j) {
          // The ray exactly as the cast is given it, in single precision.
          const Vec start = Rounded(GridStart(grid, i, j)), ray = Rounded(grid.direction), direction = Normalised(ray);
          const double length = std::sqrt(start[0] * start[0] + start[1] * start[1] + start[2] * start[2]) + 2 * size;
          const TubeCrossing expected = MarchIntoTube(shape, start, direction, length, margin);
          if (expected.kind == Crossing::Tangent) {
            ++tangent;
            continue;
          }
          TVector4f point, normal;
          const bool hit =
              torus.RayCastIntersect(PointMake(ToAffine(start)), VectorMakeFromAffine(ToAffine(ray)), &point, &normal);
          bool right = hit == (expected.kind == Crossing::Hit);
          if (right && hit) {
            ++hits;
            right = NearVector(AffineVectorMake(point), ToAffine(Along(start, direction, expected.t)),
                               static_cast<float>(1e-5 * size));
          } else if (right) {
            ++misses;
          }
          if (!right && wrong++ == 0)
            first = Describe(start, direction) + (hit ? ": a hit" : ": no hit") + ", expected " +
                    (expected.kind == Crossing::Hit ? "one at t = " + std::to_string(expected.t) : "none");
        }
      EXPECT_EQ(wrong, 0) << "first: " << first;
      // The grids cross the tube mostly, and graze it seldom.
      EXPECT_GT(hits, grid.n * grid.n / 4);
      EXPECT_GT(misses, 0);
      EXPECT_LT(tangent, grid.n * grid.n / 50);
    }
  }
}

TEST(TorusRayGrid, ARayThatMeetsADrawnTriangleInsideTheTubeHitsTheTorus) {
  TGLTorus torus;
  const TorusShape& shape = torus.Shape();
  // The drawn rings, each with its bounds, so that a ray tries few triangles.
  struct Ring {
    std::vector<MeasuredTriangle> triangles;
    TAffineVector low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
  };
  std::vector<Ring> rings;
  for (const GeometryBatch& batch : BuildTorusGeometry(shape)) {
    Ring ring;
    ring.triangles = TrianglesOf({batch});
    for (const GeometryVertex& v : batch.Vertices)
      for (int k = 0; k < 3; ++k) {
        ring.low[k] = std::min(ring.low[k], v.Position[k]);
        ring.high[k] = std::max(ring.high[k], v.Position[k]);
      }
    rings.push_back(std::move(ring));
  }
  const RayGrid grid{"along -x", {2, 0, 0}, {0, 0.55, 0}, {0, 0, 0.15}, {-1, 0, 0}, 200};
  int drawn = 0, unreported = 0;
  std::string first;
  for (int i = 0; i < grid.n; ++i)
    for (int j = 0; j < grid.n; ++j) {
      const Vec start = GridStart(grid, i, j);
      // Rays along -x: a ring's bounds in y and z tell whether it can be met.
      std::optional<double> nearest;
      for (const Ring& ring : rings) {
        if (start[1] < ring.low[1] || start[1] > ring.high[1] || start[2] < ring.low[2] || start[2] > ring.high[2])
          continue;
        const std::optional<double> t = RayTrianglesHit(ToAffine(start), ToAffine(grid.direction), ring.triangles);
        if (t && (!nearest || *t < *nearest)) nearest = t;
      }
      // The strips cut across the hole's rim, outside the tube: only a
      // triangle met inside the tube says that the ray crosses it.
      if (!nearest || TubeDistance(shape, Along(start, grid.direction, *nearest)) > -1e-4) continue;
      ++drawn;
      if (!torus.RayCastIntersect(PointMake(ToAffine(start)), VectorMakeFromAffine(ToAffine(grid.direction))) &&
          unreported++ == 0)
        first = Describe(start, grid.direction);
    }
  EXPECT_GT(drawn, grid.n * grid.n / 4);
  EXPECT_EQ(unreported, 0) << "first: " << first;
}

// --- Cylinders, cones and annuli --------------------------------------------------------

// A solid and the triangles it draws.
struct DrawnSolid {
  std::unique_ptr<TGLCylinderBase> object;
  std::vector<MeasuredTriangle> triangles;
};

template <class T>
DrawnSolid Made(const std::function<void(T&)>& set) {
  auto solid = std::make_unique<T>();
  set(*solid);
  GeometryBatches batches;
  if constexpr (std::is_same_v<T, TGLCylinder>)
    batches = BuildCylinderGeometry(solid->Shape(), solid->Style());
  else if constexpr (std::is_same_v<T, TGLCone>)
    batches = BuildConeGeometry(solid->Shape(), solid->Style());
  else
    batches = BuildAnnulusGeometry(solid->Shape(), solid->Style());
  return {std::move(solid), TrianglesOf(batches)};
}

using Segment = std::array<TAffineVector, 2>;

// The edges of the drawn surface: those of one triangle only (vertices a
// hundred-thousandth apart taken as one).
std::vector<Segment> BoundaryEdges(const std::vector<MeasuredTriangle>& triangles) {
  using Key = std::array<long, 3>;
  auto key = [](const TAffineVector& v) {
    return Key{std::lround(v[0] * 1e5), std::lround(v[1] * 1e5), std::lround(v[2] * 1e5)};
  };
  std::map<std::pair<Key, Key>, std::pair<int, Segment>> edges;
  for (const MeasuredTriangle& t : triangles) {
    const TAffineVector corners[] = {t.a.Position, t.b.Position, t.c.Position};
    for (int k = 0; k < 3; ++k) {
      const TAffineVector &a = corners[k], &b = corners[(k + 1) % 3];
      const Key ka = key(a), kb = key(b);
      if (ka == kb) continue;
      auto& entry = edges[ka < kb ? std::pair{ka, kb} : std::pair{kb, ka}];
      entry = {entry.first + 1, {a, b}};
    }
  }
  std::vector<Segment> boundary;
  for (const auto& [ends, entry] : edges)
    if (entry.first == 1) boundary.push_back(entry.second);
  return boundary;
}

double DistanceToSegments(const Vec& point, const std::vector<Segment>& segments) {
  double nearest = INFINITY;
  for (const Segment& segment : segments) {
    Vec a, ab, ap;
    for (int k = 0; k < 3; ++k) {
      a[k] = segment[0][k];
      ab[k] = static_cast<double>(segment[1][k]) - a[k];
      ap[k] = point[k] - a[k];
    }
    const double length2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    const double k = length2 > 0 ? std::clamp((ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / length2, 0.0, 1.0) : 0;
    nearest = std::min(nearest, std::hypot(ap[0] - k * ab[0], ap[1] - k * ab[1], ap[2] - k * ab[2]));
  }
  return nearest;
}

TEST(RoundSolidRayGrid, EveryHitLiesOnWhatIsDrawn) {
  struct Case {
    const char* name;
    std::function<DrawnSolid()> make;
  };
  const Case cases[] = {
      {"cylinder", [] { return Made<TGLCylinder>([](TGLCylinder&) {}); }},
      {"cylinder, top radius below zero",
       [] { return Made<TGLCylinder>([](TGLCylinder& c) { c.SetTopRadius(-0.2f); }); }},
      {"cylinder, height below zero", [] { return Made<TGLCylinder>([](TGLCylinder& c) { c.SetHeight(-1); }); }},
      {"cylinder on its top, height below zero", [] {
         return Made<TGLCylinder>([](TGLCylinder& c) {
           c.SetHeight(-1);
           c.SetAlignment(caTop);
         });
       }},
      {"cylinder, bottom radius below zero",
       [] { return Made<TGLCylinder>([](TGLCylinder& c) { c.SetBottomRadius(-0.5f); }); }},
      {"cone", [] { return Made<TGLCone>([](TGLCone&) {}); }},
      {"cone, height below zero", [] { return Made<TGLCone>([](TGLCone& c) { c.SetHeight(-1); }); }},
      {"cone, radius below zero", [] { return Made<TGLCone>([](TGLCone& c) { c.SetBottomRadius(-0.5f); }); }},
      {"annulus", [] { return Made<TGLAnnulus>([](TGLAnnulus&) {}); }},
      {"annulus, height below zero", [] { return Made<TGLAnnulus>([](TGLAnnulus& a) { a.SetHeight(-1); }); }},
      {"annulus, top radius below zero", [] { return Made<TGLAnnulus>([](TGLAnnulus& a) { a.SetTopRadius(-0.5f); }); }},
      {"annulus, bottom inner radius below zero",
       [] { return Made<TGLAnnulus>([](TGLAnnulus& a) { a.SetBottomInnerRadius(-0.2f); }); }},
      // Of no height, GLU draws a wall of two radii as a flat ring.
      {"flat cylinder, sides only", [] {
         return Made<TGLCylinder>([](TGLCylinder& c) {
           c.SetHeight(0);
           c.SetTopRadius(0.2f);
           c.SetParts({cySides});
         });
       }},
      {"flat cylinder widening upwards, sides only", [] {
         return Made<TGLCylinder>([](TGLCylinder& c) {
           c.SetHeight(0);
           c.SetBottomRadius(0.2f);
           c.SetParts({cySides});
         });
       }},
      {"flat cone, sides only", [] {
         return Made<TGLCone>([](TGLCone& c) {
           c.SetHeight(0);
           c.SetParts({coSides});
         });
       }},
      {"flat annulus, walls only", [] {
         return Made<TGLAnnulus>([](TGLAnnulus& a) {
           a.SetHeight(0);
           a.SetTopRadius(0.4f);
           a.SetTopInnerRadius(0.1f);
           a.SetParts({anInnerSides, anOuterSides});
         });
       }},
      // Too thin for single precision, as the flat ones are.
      {"thin cylinder, sides only", [] {
         return Made<TGLCylinder>([](TGLCylinder& c) {
           c.SetHeight(1e-7f);
           c.SetTopRadius(0.2f);
           c.SetParts({cySides});
         });
       }},
      {"thin annulus, walls only", [] {
         return Made<TGLAnnulus>([](TGLAnnulus& a) {
           a.SetHeight(1e-7f);
           a.SetTopRadius(0.4f);
           a.SetTopInnerRadius(0.1f);
           a.SetParts({anInnerSides, anOuterSides});
         });
       }},
  };
  const Vec tilted = Normalised({1, -0.6, 0.45});
  const Vec tiltedSide = Normalised(Cross(tilted, {0, 1, 0})), tiltedUp = Cross(tiltedSide, tilted);
  auto scaled = [](const Vec& v, double k) { return Vec{k * v[0], k * v[1], k * v[2]}; };
  const RayGrid grids[] = {
      {"along +x", {-3, 0, 0}, {0, 0, 0.8}, {0, 0.8, 0}, {1, 0, 0}, 30},
      {"down", {0, 3, 0}, {0.8, 0, 0}, {0, 0, 0.8}, {0, -1, 0}, 30},
      {"up", {0, -3, 0}, {0.8, 0, 0}, {0, 0, 0.8}, {0, 1, 0}, 30},
      {"tilted", scaled(tilted, -3), scaled(tiltedSide, 0.8), scaled(tiltedUp, 0.8), tilted, 30},
  };
  // A hit on the round surface lies this far at most from the flat faces
  // GLU draws of it (16 slices of radius 0.5).
  const double chord = 0.5 * (1 - std::cos(std::numbers::pi / 16)) + 1e-4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DrawnSolid solid = c.make();
    const std::vector<Segment> rim = BoundaryEdges(solid.triangles);
    int hits = 0, phantoms = 0, drawn = 0, missed = 0;
    std::string firstPhantom, firstMissed;
    for (const RayGrid& grid : grids)
      for (int i = 0; i < grid.n; ++i)
        for (int j = 0; j < grid.n; ++j) {
          const Vec start = GridStart(grid, i, j);
          TVector4f point;
          const TVector4f direction = VectorMakeFromAffine(ToAffine(grid.direction));
          const bool hit = solid.object->RayCastIntersect(PointMake(ToAffine(start)), direction, &point);
          // Past the rim of what is drawn the round surface may end a chord
          // sooner (at a hole's edge, say).
          if (const std::optional<double> t = RayTrianglesHit(ToAffine(start), ToAffine(grid.direction), solid.triangles);
              t && DistanceToSegments(Along(start, grid.direction, *t), rim) > chord) {
            ++drawn;
            if (!hit && missed++ == 0) firstMissed = Describe(start, grid.direction);
          }
          if (!hit) continue;
          ++hits;
          const double off = DistanceToTriangles(AffineVectorMake(point), solid.triangles);
          if (off > chord && phantoms++ == 0)
            firstPhantom = Describe(start, grid.direction) + " hits " + std::to_string(off) + " away from what is drawn";
        }
    EXPECT_EQ(phantoms, 0) << "of " << hits << " hits; first: " << firstPhantom;
    // Every ray that meets a drawn triangle meets the solid.
    EXPECT_EQ(missed, 0) << "of " << drawn << " rays that meet what is drawn; first: " << firstMissed;
    EXPECT_EQ(drawn > 0, !solid.triangles.empty());
  }
}

}  // namespace
