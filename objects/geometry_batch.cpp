/*
 * Converts between an object's local and absolute coordinates and finishes its ray casts.
 * FromMatrix stores the matrix with its inverse; rays go into local space through the inverse, and
 * NearestHit::ToAbsolute brings the kept hit back through PointToAbsolute and NormalToAbsolute.
 * UnitNormal makes normals unit in double, and ReportRayHit copies a hit into whichever outputs
 * the caller passed.
 */
#include "objects/geometry_batch.h"

#include <algorithm>
#include <cmath>

#include "engine/matrix_geometry.h"
#include "engine/vector_geometry.h"

ObjectFrame ObjectFrame::FromMatrix(const TMatrix& local_to_absolute) {
  ObjectFrame frame;
  frame.LocalToAbsolute = local_to_absolute;
  // Both matrices must agree, since the conversions to local space and NormalToAbsolute read only
  // the inverse.
  frame.AbsoluteToLocal = MatrixInvert(local_to_absolute);
  return frame;
}

TVector4f ObjectFrame::PointToLocal(const TVector4f& p) const {
  return VectorTransform(TVector4f{p[0], p[1], p[2], 1.0f}, AbsoluteToLocal);
}

TVector4f ObjectFrame::VectorToLocal(const TVector4f& v) const {
  return VectorTransform(TVector4f{v[0], v[1], v[2], 0.0f}, AbsoluteToLocal);
}

TVector4f ObjectFrame::PointToAbsolute(const TVector4f& p) const {
  return VectorTransform(TVector4f{p[0], p[1], p[2], 1.0f}, LocalToAbsolute);
}

TVector4f ObjectFrame::NormalToAbsolute(const TAffineVector& n) const {
  // Row vectors: a normal goes through the transpose of the inverse, that is
  // n'[j] = sum over i of inverse[j][i] * n[i].
  TAffineVector r;
  // Example: scaling x by 2 gives an inverse entry of 0.5, so (1, 1, 0) becomes (0.5, 1, 0) before
  // normalising.
  for (int j = 0; j < 3; ++j)
    r[j] = AbsoluteToLocal[j][0] * n[0] + AbsoluteToLocal[j][1] * n[1] + AbsoluteToLocal[j][2] * n[2];
  NormalizeAffineVector(r);
  return VectorMakeFromAffine(r, 0.0f);
}

TVector4f ObjectFrame::AbsoluteDirection() const {
  TAffineVector z = AffineVectorMake(LocalToAbsolute[2]);
  NormalizeAffineVector(z);
  return VectorMakeFromAffine(z, 0.0f);
}

std::optional<TAffineVector> UnitNormal(double x, double y, double z) {
  double n[3] = {x, y, z};
  const double largest = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
  // Written as !(largest > 0) so that NaN fails too; a zero or non-finite vector gives nothing.
  if (!(largest > 0) || !std::isfinite(largest)) return std::nullopt;
  // Example: (3e200, 4e200, 0) becomes (0.75, 1, 0), length 1.25, giving (0.6, 0.8, 0); squaring
  // the raw parts would overflow to infinity.
  for (double& c : n) c /= largest;
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  return TAffineVector{float(n[0] / length), float(n[1] / length), float(n[2] / length)};
}

bool ReportRayHit(const std::optional<RayHit>& hit, TVector4f* intersectPoint, TVector4f* intersectNormal) {
  if (!hit) return false;
  if (intersectPoint) *intersectPoint = hit->Point;
  if (intersectNormal) *intersectNormal = hit->Normal;
  return true;
}

std::optional<RayHit> NearestHit::ToAbsolute(const ObjectFrame& frame) const {
  // With no hit offered, ReportRayHit then writes nothing and returns false.
  if (!t_) return std::nullopt;
  return RayHit{frame.PointToAbsolute(PointMake(point_)), frame.NormalToAbsolute(normal_)};
}
