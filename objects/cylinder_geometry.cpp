#include "objects/cylinder_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "engine/matrix_geometry.h"
#include "engine/vector_geometry.h"
#include "objects/polynomials.h"

namespace {

// The quadric frame turned onto y after moving it along its z by `dz`.
TMatrix Placed(float dz) { return MatrixMultiply(CreateTranslationMatrix({0, 0, dz}), QuadricZToY()); }

// The unit normal at (x, z) of a wall whose radius there is w and changes by
// k for each unit up: away from the axis, leaning by the slope. Made unit in
// double, so that neither a steep slope nor a tiny radius loses it in single
// precision; at the axis itself (a cone's apex, where w is zero but for
// rounding) it points along the axis, to the side the wall narrows towards.
TAffineVector WallNormal(double x, double w, double z, double k) {
  const TAffineVector axis{0, k > 0 ? -1.0f : 1.0f, 0};
  if (x == 0 && z == 0) return axis;
  return UnitNormal(x, -w * k, z).value_or(axis);
}

// Where the ray o + s v (v of unit length) meets the wall x^2 + z^2 =
// (w0 + w1 s)^2, or its mirror beyond an apex. A quarter of the
// discriminant is formed as |w1 O - w0 V|^2 - (O x V)^2, O and V the parts
// of o and v across the axis: that leaves out the terms w0^2 w1^2, which
// cancel and near an apex dwarf the rest, so that rounding would merge two
// roots there and put a hit beside the apex on it. The nearer root comes
// from the product of the two, not from a difference that cancels.
TDoubleArray WallRoots(double ox, double oz, double vx, double vz, double w0, double w1) {
  const double a = vx * vx + vz * vz - w1 * w1;
  const double halfB = ox * vx + oz * vz - w0 * w1;
  const double c = ox * ox + oz * oz - w0 * w0;
  const double ex = w1 * ox - w0 * vx, ez = w1 * oz - w0 * vz, cross = ox * vz - oz * vx;
  const double lift = ex * ex + ez * ez, turn = cross * cross;
  double quarter = lift - turn;
  // A ray that grazes the wall: a double root, however rounding leans.
  if (std::fabs(quarter) <= 1e-14 * (lift + turn)) quarter = 0;
  if (!(quarter >= 0)) return {};
  const double q = -(halfB + std::copysign(std::sqrt(quarter), halfB));
  TDoubleArray roots;
  if (q == 0) {
    if (a != 0 && c == 0) roots.push_back(0);
    return roots;
  }
  if (quarter == 0 && a != 0) return {-halfB / a};
  if (a != 0) roots.push_back(q / a);
  roots.push_back(c / q);
  return roots;
}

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
  const double low = std::min(bottom, top), high = std::max(bottom, top);
  // A unit direction: the quadratic's leading term is judged against an
  // absolute floor, which a short direction would fall below.
  const double length = std::sqrt(double(localVector[0]) * localVector[0] + double(localVector[1]) * localVector[1] +
                                  double(localVector[2]) * localVector[2]);
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  const double vx = localVector[0] / length, vy = localVector[1] / length, vz = localVector[2] / length;
  const double px = localStart[0], py = localStart[1], pz = localStart[2];
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // The part of the ray ahead of the start and between the cap planes.
  double ahead = 0, beyond = kInfinity;
  if (vy == 0) {
    if (!(py >= low && py <= high)) return std::nullopt;
  } else {
    const double tLow = (low - py) / vy, tHigh = (high - py) / vy;
    ahead = std::max(0.0, std::min(tLow, tHigh));
    beyond = std::max(tLow, tHigh);
    if (!(ahead <= beyond)) return std::nullopt;
  }
  // Everything is measured from o, the point of that part nearest the axis
  // (t = t0 + s): from there the hits lie within the solid's size, so no
  // term of the walls' quadratic grows with the start's distance or with a
  // nearly level ray's long run to the middle plane. A thin solid keeps its
  // height: o lies on a cap plane, or between them, exactly.
  const double across = vx * vx + vz * vz;
  double t0 = across > 0 ? -(px * vx + pz * vz) / across : vy != 0 ? ((bottom + top) / 2 - py) / vy : 0;
  double oy;
  if (!(t0 > ahead)) {
    t0 = ahead;
    oy = ahead > 0 ? (vy > 0 ? low : high) : py;
  } else if (t0 >= beyond) {
    t0 = beyond;
    oy = vy > 0 ? high : low;
  } else {
    // A ray along the axis is taken from the middle plane, exactly.
    oy = across > 0 ? std::clamp(py + t0 * vy, low, high) : (bottom + top) / 2;
  }
  const double ox = px + t0 * vx, oz = pz + t0 * vz;
  double sMin = -kInfinity, sMax = kInfinity, sBottom = kInfinity, sTop = kInfinity;
  // Hits are ordered by s: t0 + s can round two faces of a thin solid seen
  // from afar to one distance.
  NearestHit nearest({float(vx), float(vy), float(vz)});
  if (vy != 0) {
    auto cap = [&](const RoundSolidOutline::Ring& ring, double y, float ny) {
      const double s = (y - oy) / vy;
      if (ring.Drawn && t0 + s > 0) {
        const double x = ox + s * vx, z = oz + s * vz;
        const double r2 = x * x + z * z;
        if (double(ring.Inner) * ring.Inner <= r2 && r2 <= double(ring.Outer) * ring.Outer)
          nearest.Offer(s, {float(x), float(y), float(z)}, {0, ny, 0});
      }
      return s;
    };
    sBottom = cap(outline.BottomRing, bottom, -1);
    sTop = cap(outline.TopRing, top, 1);
    sMin = std::min(sBottom, sTop);
    sMax = std::max(sBottom, sTop);
  }
  if (top == bottom) {
    // Of no height a wall of two radii is drawn as a flat ring between
    // them, facing up where it narrows upwards as a low wall would.
    if (vy != 0) {
      const double r2 = ox * ox + oz * oz;
      for (const RoundSolidOutline::Wall& wall : outline.Walls) {
        const double inner = std::min(wall.BottomRadius, wall.TopRadius),
                     outer = std::max(wall.BottomRadius, wall.TopRadius);
        if (inner * inner <= r2 && r2 <= outer * outer)
          nearest.Offer(0, {float(ox), float(bottom), float(oz)},
                        {0, wall.BottomRadius > wall.TopRadius ? 1.0f : -1.0f, 0});
      }
    }
    return nearest.ToAbsolute(frame);
  }
  for (const RoundSolidOutline::Wall& wall : outline.Walls) {
    // x^2 + z^2 = w(s)^2 with the radius w = w0 + w1 s along the ray.
    const double k = (static_cast<double>(wall.TopRadius) - wall.BottomRadius) / (top - bottom);
    const double w0 = wall.BottomRadius + k * (oy - bottom), w1 = k * vy;
    for (double s : WallRoots(ox, oz, vx, vz, w0, w1)) {
      // Through an open end the ray can meet the inside of a wall.
      if (!(t0 + s >= 0 && s >= sMin && s <= sMax)) continue;
      const double x = ox + s * vx, z = oz + s * vz;
      // (Beside an apex rounding can take the radius below zero.)
      nearest.Offer(s, {float(x), float(oy + s * vy), float(z)}, WallNormal(x, std::fabs(w0 + w1 * s), z, k));
    }
    // A ray through a wall's rim but for rounding meets it there: above all
    // through a cone's apex, where the wall's root and the plane's fall on
    // either side of it by their different roundings.
    for (const auto& [plane, s, radius] : {std::tuple{bottom, sBottom, double(wall.BottomRadius)},
                                           std::tuple{top, sTop, double(wall.TopRadius)}}) {
      if (!std::isfinite(s) || !(t0 + s >= 0)) continue;
      const double x = ox + s * vx, z = oz + s * vz;
      const double rounding = 1e-14 * (std::fabs(ox) + std::fabs(oz) + std::fabs(s) * std::sqrt(across) +
                                       std::fabs(wall.BottomRadius) + std::fabs(wall.TopRadius));
      const double fromAxis = std::sqrt(x * x + z * z);
      if (std::fabs(fromAxis - radius) <= rounding)
        nearest.Offer(s, {float(x), float(plane), float(z)}, WallNormal(x, fromAxis, z, k));
    }
  }
  return nearest.ToAbsolute(frame);
}

RoundSolidOutline::Ring RoundSolidOutline::DrawnRing(bool part, float inner, float outer,
                                                     const CylinderBaseShape& base) {
  return {part && QuadricDiskDrawn(inner, outer, base.Slices, base.Loops), inner, outer};
}

void RoundSolidOutline::AddDrawnWall(bool part, float bottomRadius, float topRadius, const CylinderBaseShape& base) {
  if (part && QuadricCylinderDrawn(bottomRadius, topRadius, base.Height, base.Slices, base.Stacks) &&
      (bottomRadius != 0 || topRadius != 0))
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
