#include "objects/cylinder_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/matrix_geometry.h"
#include "engine/vector_geometry.h"
#include "objects/polynomials.h"

namespace {

// The quadric frame turned onto y after moving it along its z by `dz`.
TMatrix Placed(float dz) { return MatrixMultiply(CreateTranslationMatrix({0, 0, dz}), QuadricZToY()); }

}  // namespace

GeometryBatches BuildConeGeometry(const ConeShape& shape, const QuadricStyle& style) {
  const CylinderBaseShape& b = shape.Base;
  GeometryBatches batches;
  if (shape.Parts.Contains(coSides)) batches = QuadricCylinder(style, b.BottomRadius, 0, b.Height, b.Slices, b.Stacks);
  if (shape.Parts.Contains(coBottom))
    AppendBatches(batches, QuadricDisk(style.Inverted(), 0, b.BottomRadius, b.Slices, b.Loops));
  TransformBatches(batches, Placed(-b.Height / 2));
  return batches;
}

GeometryBatches BuildCylinderGeometry(const CylinderShape& shape, const QuadricStyle& style) {
  const CylinderBaseShape& b = shape.Base;
  GeometryBatches batches;
  if (shape.Parts.Contains(cySides))
    batches = QuadricCylinder(style, b.BottomRadius, shape.TopRadius, b.Height, b.Slices, b.Stacks);
  if (shape.Parts.Contains(cyTop)) {
    GeometryBatches top = QuadricDisk(style, 0, shape.TopRadius, b.Slices, b.Loops);
    TransformBatches(top, CreateTranslationMatrix({0, 0, b.Height}));
    AppendBatches(batches, std::move(top));
  }
  if (shape.Parts.Contains(cyBottom))
    AppendBatches(batches, QuadricDisk(style.Inverted(), 0, b.BottomRadius, b.Slices, b.Loops));
  const float dz = shape.Alignment == caCenter ? -b.Height / 2 : shape.Alignment == caTop ? -b.Height : 0.0f;
  TransformBatches(batches, Placed(dz));
  return batches;
}

std::vector<std::array<TAffineVector, 3>> CylinderSilhouetteTriangles(float bottomRadius, float topRadius,
                                                                      float height, int slices) {
  const int n = std::max(slices, 3);
  const float h = height / 2;
  const TAffineVector bottomCentre{0, -h, 0}, topCentre{0, h, 0};
  std::vector<std::array<TAffineVector, 3>> triangles;
  for (int i = 0; i < n; ++i) {
    const double a0 = 2 * std::numbers::pi * i / n, a1 = 2 * std::numbers::pi * (i + 1) / n;
    auto ring = [](float r, double a, float y) {
      return TAffineVector{static_cast<float>(r * std::sin(a)), y, static_cast<float>(r * std::cos(a))};
    };
    const TAffineVector b0 = ring(bottomRadius, a0, -h), b1 = ring(bottomRadius, a1, -h);
    const TAffineVector t0 = ring(topRadius, a0, h), t1 = ring(topRadius, a1, h);
    triangles.push_back({b0, b1, t1});
    triangles.push_back({b0, t1, t0});
    triangles.push_back({bottomCentre, b1, b0});
    triangles.push_back({topCentre, t0, t1});
  }
  return triangles;
}

std::optional<RayHit> RoundSolidRayCast(const ObjectFrame& frame, const RoundSolidOutline& outline,
                                        const TVector4f& ray_start, const TVector4f& ray_vector) {
  const TVector4f localStart = frame.PointToLocal(ray_start);
  const TVector4f localVector = frame.VectorToLocal(ray_vector);
  const double bottom = outline.Bottom, top = outline.Top;
  const double vx = localVector[0], vy = localVector[1], vz = localVector[2];
  // The ray is taken from o, where it crosses the middle plane of the
  // solid, and s counts from there (t = t0 + s): a solid thinner than the
  // start's distance would otherwise lose its height, and its walls, in
  // the rounding of every distance measured from the start.
  double t0 = 0, ox = localStart[0], oy = localStart[1], oz = localStart[2];
  double sMin = -std::numeric_limits<double>::infinity(), sMax = std::numeric_limits<double>::infinity();
  NearestHit nearest;
  if (vy == 0) {
    if (oy < std::min(bottom, top) || oy > std::max(bottom, top)) return std::nullopt;
  } else {
    const double middle = (bottom + top) / 2;
    t0 = (middle - oy) / vy;
    ox += t0 * vx;
    oy = middle;
    oz += t0 * vz;
    auto cap = [&](const RoundSolidOutline::Ring& ring, double y, float ny) {
      const double s = (y - oy) / vy;
      if (ring.Drawn && t0 + s > 0) {
        const double x = ox + s * vx, z = oz + s * vz;
        const double r2 = x * x + z * z;
        if (double(ring.Inner) * ring.Inner <= r2 && r2 <= double(ring.Outer) * ring.Outer)
          nearest.Offer(t0 + s, {float(x), float(y), float(z)}, {0, ny, 0});
      }
      return s;
    };
    const double sBottom = cap(outline.BottomRing, bottom, -1), sTop = cap(outline.TopRing, top, 1);
    sMin = std::min(sBottom, sTop);
    sMax = std::max(sBottom, sTop);
  }
  if (top == bottom) {
    // Of no height a wall of two radii is drawn as a flat ring between
    // them, facing up where it narrows upwards as a low wall would.
    if (vy != 0 && t0 >= 0) {
      const double r2 = ox * ox + oz * oz;
      for (const RoundSolidOutline::Wall& wall : outline.Walls) {
        const double inner = std::min(wall.BottomRadius, wall.TopRadius),
                     outer = std::max(wall.BottomRadius, wall.TopRadius);
        if (inner * inner <= r2 && r2 <= outer * outer)
          nearest.Offer(t0, {float(ox), float(bottom), float(oz)},
                        {0, wall.BottomRadius > wall.TopRadius ? 1.0f : -1.0f, 0});
      }
    }
    return nearest.ToAbsolute(frame);
  }
  for (const RoundSolidOutline::Wall& wall : outline.Walls) {
    // x^2 + z^2 = w(s)^2 with the radius w = w0 + w1 s along the ray.
    const double k = (static_cast<double>(wall.TopRadius) - wall.BottomRadius) / (top - bottom);
    const double w0 = wall.BottomRadius + k * (oy - bottom), w1 = k * vy;
    const double a = vx * vx + vz * vz - w1 * w1;
    const double b = 2 * (ox * vx + oz * vz - w0 * w1);
    const double c = ox * ox + oz * oz - w0 * w0;
    for (double s : SolveQuadratic({c, b, a})) {
      // Through an open end the ray can meet the inside of a wall.
      if (!(t0 + s >= 0 && s >= sMin && s < sMax)) continue;
      const double x = ox + s * vx, z = oz + s * vz;
      // The normal leans by the slope k; only its direction counts, so a
      // steep one is shortened to keep it in single precision.
      const double shorten = std::max(1.0, std::fabs(k));
      nearest.Offer(t0 + s, {float(x), float(oy + s * vy), float(z)},
                    {float(x / shorten), float(-(w0 + w1 * s) * k / shorten), float(z / shorten)});
    }
  }
  return nearest.ToAbsolute(frame);
}

RoundSolidOutline::Ring RoundSolidOutline::DrawnRing(bool part, float inner, float outer,
                                                     const CylinderBaseShape& base) {
  return {part && QuadricDiskDrawn(inner, outer, base.Slices, base.Loops), inner, outer};
}

void RoundSolidOutline::AddDrawnWall(bool part, float bottomRadius, float topRadius, const CylinderBaseShape& base) {
  if (part && QuadricCylinderDrawn(bottomRadius, topRadius, base.Height, base.Slices, base.Stacks))
    Walls.push_back({bottomRadius, topRadius});
}

std::optional<RayHit> ConeRayCast(const ObjectFrame& frame, const ConeShape& shape, const TVector4f& ray_start,
                                  const TVector4f& ray_vector) {
  const CylinderBaseShape& b = shape.Base;
  RoundSolidOutline outline;
  outline.Bottom = -b.Height / 2;
  outline.Top = b.Height / 2;
  outline.BottomRing = RoundSolidOutline::DrawnRing(shape.Parts.Contains(coBottom), 0, b.BottomRadius, b);
  outline.AddDrawnWall(shape.Parts.Contains(coSides), b.BottomRadius, 0, b);
  return RoundSolidRayCast(frame, outline, ray_start, ray_vector);
}

std::optional<RayHit> CylinderRayCast(const ObjectFrame& frame, const CylinderShape& shape,
                                      const TVector4f& ray_start, const TVector4f& ray_vector) {
  const CylinderBaseShape& b = shape.Base;
  RoundSolidOutline outline;
  outline.Bottom = shape.Alignment == caCenter ? -b.Height / 2 : shape.Alignment == caTop ? -b.Height : 0.0f;
  outline.Top = outline.Bottom + b.Height;
  outline.BottomRing = RoundSolidOutline::DrawnRing(shape.Parts.Contains(cyBottom), 0, b.BottomRadius, b);
  outline.TopRing = RoundSolidOutline::DrawnRing(shape.Parts.Contains(cyTop), 0, shape.TopRadius, b);
  outline.AddDrawnWall(shape.Parts.Contains(cySides), b.BottomRadius, shape.TopRadius, b);
  return RoundSolidRayCast(frame, outline, ray_start, ray_vector);
}
