/*
 * Builds sphere meshes, casts rays against a sphere, and builds a silhouette ring.
 * BuildSphereGeometry turns the shape's latitude and longitude range into one triangle-strip batch
 * per stack, plus an optional fan batch for each cap. SphereRayCast moves the ray into the
 * object's local frame, solves it in double precision and maps the hit back to absolute space.
 * SphereSilhouette lays a ring of points in the plane perpendicular to the viewing direction, with
 * an optional centre vertex for capping.
 */
#include "objects/sphere_geometry.h"

#include <algorithm>
#include <cmath>

#include "engine/plane_geometry.h"
#include "engine/vector_geometry.h"
#include "platform/base/assertion.h"

namespace {

// Y is up and longitude runs from +z toward +x: (0, 0) gives (0, 0, 1) and latitude π/2 gives (0,
// 1, 0).
TAffineVector UnitPoint(float latitude, float longitude) {
  const float c = std::cos(latitude);
  return {c * std::sin(longitude), std::sin(latitude), c * std::cos(longitude)};
}

TAffineVector Scaled(const TAffineVector& v, float f) { return {v[0] * f, v[1] * f, v[2] * f}; }

// u - (u . p) p: the pole direction made tangent at the rim point.
TAffineVector CentreCapNormal(const TAffineVector& u, const TAffineVector& p) {
  return VectorAddScaled(u, p, -AffineVectorDot(u, p));
}

}  // namespace

GeometryBatches BuildSphereGeometry(const SphereShape& shape) {
  // Counts below 1 become 1, so the step divisions below never divide by zero.
  const int slices = std::max(shape.Slices, 1);
  const int stacks = std::max(shape.Stacks, 1);
  const bool inside = shape.NormalDirection == ndInside;
  // Inside-facing spheres negate every normal but keep the positions.
  const float flip = inside ? -1.0f : 1.0f;
  const float r = shape.Radius;
  const float aTop = DegToRad(static_cast<float>(shape.Top));
  const float aBottom = DegToRad(static_cast<float>(shape.Bottom));
  const float aStart = DegToRad(static_cast<float>(shape.Start));
  const float aStop = DegToRad(static_cast<float>(shape.Stop));
  // Example: Start 0, Stop 360 and 4 slices give stepH = π/2; Top 90, Bottom -90 and 2 stacks give
  // stepV = π/2, with stacks walked downward from the top.
  const float stepH = (aStop - aStart) / static_cast<float>(slices);
  const float stepV = (aTop - aBottom) / static_cast<float>(stacks);
  GeometryBatches batches;

  auto cap = [&](bool top) {
    const TCapType type = top ? shape.TopCap : shape.BottomCap;
    const float angle = top ? aTop : aBottom;
    const TAffineVector pole{0, top ? 1.0f : -1.0f, 0};
    const TAffineVector centreNormal = Scaled(pole, flip);
    GeometryBatch fan{PrimitiveKind::TriangleFan, {}};
    // A ctCenter cap meets at the sphere's centre, making a cone; otherwise the centre sits at the
    // cap's own height, making a flat disc.
    const TAffineVector centre = type == ctCenter ? TAffineVector{0, 0, 0} : TAffineVector{0, std::sin(angle) * r, 0};
    // The rim's texture coordinates trace a circle of radius 0.5 around this centre coordinate.
    fan.Vertices.push_back({{0.5f, 0.5f}, centreNormal, centre});
    for (int i = 0; i <= slices; ++i) {
      // The bottom rim runs backwards, which keeps the fan's winding outward.
      const float theta = top ? aStart + static_cast<float>(i) * stepH : aStop - static_cast<float>(i) * stepH;
      const TAffineVector p = UnitPoint(angle, theta);
      // Flat caps give every rim vertex the centre's normal; centre caps tilt each rim normal from
      // the pole direction so it lies tangent to the sphere at that rim point.
      const TAffineVector n = type == ctFlat ? centreNormal : Scaled(CentreCapNormal(pole, p), flip);
      fan.Vertices.push_back({{std::sin(theta) * 0.5f + 0.5f, std::cos(theta) * 0.5f + 0.5f}, n, Scaled(p, r)});
    }
    batches.push_back(std::move(fan));
  };

  // A cap is added only when the range stops short of the pole, since at 90 degrees the rim
  // shrinks to a single point.
  if (shape.Top < 90 && (shape.TopCap == ctCenter || shape.TopCap == ctFlat)) cap(true);
  for (int j = 0; j < stacks; ++j) {
    const float phi1 = aTop - static_cast<float>(j) * stepV;
    const float phi2 = phi1 - stepV;
    // The t coordinate runs from 1 at the top to 0 at the bottom: with 2 stacks, stack 0 spans t
    // from 1 to 0.5.
    const float t1 = 1.0f - static_cast<float>(j) / static_cast<float>(stacks);
    const float t2 = 1.0f - static_cast<float>(j + 1) / static_cast<float>(stacks);
    GeometryBatch strip{PrimitiveKind::TriangleStrip, {}};
    // Each stack has slices + 1 columns of two vertices, so the last column repeats the seam angle
    // with s = 1.
    strip.Vertices.reserve(2 * (static_cast<std::size_t>(slices) + 1));
    for (int i = 0; i <= slices; ++i) {
      const float theta = aStart + static_cast<float>(i) * stepH;
      const float s = static_cast<float>(i) / static_cast<float>(slices);
      const TAffineVector p1 = UnitPoint(phi1, theta);
      const TAffineVector p2 = UnitPoint(phi2, theta);
      strip.Vertices.push_back({{s, t1}, Scaled(p1, flip), Scaled(p1, r)});
      strip.Vertices.push_back({{s, t2}, Scaled(p2, flip), Scaled(p2, r)});
    }
    batches.push_back(std::move(strip));
  }
  if (shape.Bottom > -90 && (shape.BottomCap == ctCenter || shape.BottomCap == ctFlat)) cap(false);
  return batches;
}

std::optional<RayHit> SphereRayCast(const ObjectFrame& frame, float radius, const TVector4f& ray_start,
                                    const TVector4f& ray_vector) {
  const TVector4f start = frame.PointToLocal(ray_start);
  const TVector4f vector = frame.VectorToLocal(ray_vector);
  // In double: in single precision the squares of a small sphere, or of
  // one seen from afar, are lost to rounding or fall below its range.
  double d[3] = {vector[0], vector[1], vector[2]};
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero, NaN or infinite direction yields no hit.
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  for (double& c : d) c /= length;
  // From the foot of the perpendicular from the centre, `along` ahead of
  // the start, the ray meets the sphere `half` before and after it.
  const double along = -(start[0] * d[0] + start[1] * d[1] + start[2] * d[2]);
  double foot[3];
  for (int k = 0; k < 3; ++k) foot[k] = start[k] + along * d[k];
  const double half2 = double(radius) * radius - (foot[0] * foot[0] + foot[1] * foot[1] + foot[2] * foot[2]);
  // With the squared half-chord negative, the ray misses; a grazing touch at or behind the start
  // also counts as a miss.
  if (!(half2 >= 0) || (half2 == 0 && along <= 0)) return std::nullopt;
  const double half = std::sqrt(half2);
  double s;
  // s is measured from the foot, not the start. Example: start (0, 0, -5), direction +z, radius 1
  // give along 5 and half 1, so s = -1 and the hit is (0, 0, -1). Starting at the centre gives
  // along 0, so s = +1 and the hit is the exit point; a sphere wholly behind the start gives along
  // + half < 0 and no hit.
  if (along >= half)
    s = -half;
  else if (along + half >= 0)
    s = half;  // from inside, where it leaves
  else
    return std::nullopt;
  double point[3];
  for (int k = 0; k < 3; ++k) point[k] = foot[k] + s * d[k];
  // A sphere of no size faces the ray.
  const TAffineVector normal =
      UnitNormal(point[0], point[1], point[2]).value_or(TAffineVector{float(-d[0]), float(-d[1]), float(-d[2])});
  RayHit hit;
  hit.Point = frame.PointToAbsolute(PointMakeXYZ(float(point[0]), float(point[1]), float(point[2])));
  hit.Normal = frame.NormalToAbsolute(normal);
  return hit;
}

SilhouetteGeometry SphereSilhouette(const TAffineVector& seen_from, SilhouetteLightStyle style, bool capping,
                                    int slices, int stacks, float extent_radius) {
  // Even with both counts at or below zero the ring keeps at least one point.
  const int n = std::max({slices, stacks, 1});
  const float r0 = extent_radius;
  const float d = AffineVectorLength(seen_from);
  float r;
  switch (style) {
    case SilhouetteLightStyle::Omni:
      // From inside the bounding sphere there is no tangent cone.
      r = d > r0 ? SphereVisibleRadius(d, r0) : r0;
      break;
    case SilhouetteLightStyle::Parallel:
      r = r0;
      break;
    default:
      CLIENT_ASSERT(false);
      r = r0;
  }
  // a and b span the plane perpendicular to seen_from; when seen_from lies almost along X, its
  // cross with X is too short to use, so Y is used instead.
  TAffineVector a = AffineVectorCross(seen_from, XVector);
  if (AffineVectorLength(a) < 0.001f) a = AffineVectorCross(seen_from, YVector);
  TAffineVector b = AffineVectorCross(seen_from, a);
  NormalizeAffineVector(a);
  NormalizeAffineVector(b);
  SilhouetteGeometry s;
  const float rr = 0.98f * r;
  for (int i = 0; i < n; ++i) {
    const float theta = static_cast<float>(i) * c2PI / static_cast<float>(n);
    const float sn = std::sin(theta) * rr, cs = std::cos(theta) * rr;
    s.Vertices.push_back({sn * a[0] + cs * b[0], sn * a[1] + cs * b[1], sn * a[2] + cs * b[2], 1.0f});
    // The edges (i, i+1 mod n) close the loop: with n = 4 they are 0-1, 1-2, 2-3 and 3-0.
    s.Indices.push_back(i);
    s.Indices.push_back((i + 1) % n);
    if (capping) {
      // Cap triangles fan from index n, the centre vertex appended after the loop.
      s.CapIndices.push_back(n);
      s.CapIndices.push_back(i);
      s.CapIndices.push_back((i + 1) % n);
    }
  }
  if (capping) s.Vertices.push_back({0, 0, 0, 1});
  return s;
}
