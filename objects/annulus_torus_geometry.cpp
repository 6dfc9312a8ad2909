#include "objects/annulus_torus_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/matrix_geometry.h"
#include "engine/vector_geometry.h"

namespace {

// A polynomial of degree 4 at most: p[0] + p[1] u + ... + p[degree] u^degree.
struct Polynomial {
  std::array<double, 5> p{};
  int degree = 0;

  double At(double u) const {
    double value = 0;
    for (int i = degree; i >= 0; --i) value = value * u + p[i];
    return value;
  }
  Polynomial Slope() const {
    Polynomial slope;
    slope.degree = degree - 1;
    for (int i = 1; i <= degree; ++i) slope.p[i - 1] = i * p[i];
    return slope;
  }

  // The root in [a, b], where `value` (this polynomial, or a form of it
  // that rounds less) changes sign from fa at a: Newton's steps, kept
  // within the stretch that holds the root, which each step narrows;
  // halving where a step would leave it.
  template <class Value>
  double RootWithin(double a, double b, double fa, const Value& value) const {
    const Polynomial slope = Slope();
    double u = a + (b - a) / 2;
    for (int step = 0; step < 200; ++step) {
      const double f = value(u);
      if (f == 0) return u;
      ((f < 0) == (fa < 0) ? a : b) = u;
      double next = u - f / slope.At(u);
      if (!(next > a && next < b)) next = a + (b - a) / 2;
      if (next == u || next <= a || next >= b) break;
      u = next;
    }
    return u;
  }

  // Its roots in (from, to), in order, where it changes sign (count
  // returned). Between the roots of its slope it runs one way, so each
  // stretch holds one at most, found to the full precision of a double.
  int Roots(double from, double to, double* roots) const {
    if (degree < 1) return 0;
    double ends[6] = {from};
    int count = 1;
    if (degree > 1) count += Slope().Roots(from, to, ends + 1);
    ends[count++] = to;
    int found = 0;
    for (int i = 0; i + 1 < count; ++i) {
      const double a = ends[i], b = ends[i + 1], fa = At(a), fb = At(b);
      if (i > 0 && fa == 0) roots[found++] = a;
      else if (fa != 0 && fb != 0 && (fa < 0) != (fb < 0))
        roots[found++] = RootWithin(a, b, fa, [this](double u) { return At(u); });
    }
    return found;
  }
};

// The torus about z, as the quartic (|q|^2 + R^2 - r^2)^2 = 4 R^2 (x^2 +
// y^2) has it: the product of (rho - R)^2 + z^2 - r^2, zero on the tube
// about the nearer point of the ring, and (rho + R)^2 + z^2 - r^2, zero on
// the tube about the farther one (reached where a tube thicker than the
// ring crosses the axis). Each factor is formed of terms of its own size
// by its surface, where the expanded quartic's terms, of the size of the
// whole torus, would swamp its sign (beside a point where the surface
// crosses or touches itself, say).
struct TorusSurface {
  double ring, tube;

  double Near(double across, double z) const { return (across - ring) * (across - ring) + (z - tube) * (z + tube); }
  double Far(double across, double z) const { return (across + ring) * (across + ring) + (z - tube) * (z + tube); }
  // (The squares of a float-sized solid's coordinates stay within range.)
  static double Across(const double q[3]) { return std::sqrt(q[0] * q[0] + q[1] * q[1]); }
  double At(const double q[3]) const {
    const double across = Across(q);
    return Near(across, q[2]) * Far(across, q[2]);
  }
  // On it but for rounding.
  bool On(const double q[3]) const {
    const double across = Across(q), z2 = q[2] * q[2] + tube * tube;
    return std::fabs(Near(across, q[2])) <= 1e-14 * ((across - ring) * (across - ring) + z2) ||
           std::fabs(Far(across, q[2])) <= 1e-14 * ((across + ring) * (across + ring) + z2);
  }
};

// The first u in (from, to] where the ray p + u d meets the torus, whose
// quartic in u is the monic c. Its roots are isolated between the points
// where its slope vanishes, not taken from the closed forms, which can
// lose half the digits of a root beside another: enough to take the
// farther of two for the nearer, or to lose both. Where the ray meets the
// surface at such a point but for rounding (a root it only touches, or
// two a rounding apart, as where a tube thicker than the ring crosses the
// axis) that point is the root.
std::optional<double> FirstTorusRoot(const TorusSurface& torus, const double p[3], const double d[3],
                                     const std::array<double, 5>& c, double from, double to) {
  const Polynomial quartic{c, 4};
  auto along = [&](double u, double q[3]) {
    for (int k = 0; k < 3; ++k) q[k] = p[k] + u * d[k];
  };
  auto value = [&](double u) {
    double q[3];
    along(u, q);
    return torus.At(q);
  };
  double ends[5] = {from};
  const int count = 1 + quartic.Slope().Roots(from, to, ends + 1);
  ends[count] = to;
  for (int i = 0; i < count; ++i) {
    const double a = ends[i], b = ends[i + 1];
    double q[3];
    along(a, q);
    if (i > 0 && torus.On(q)) return a;
    const double fa = value(a), fb = value(b);
    if (fb == 0) return b;
    if (fa != 0 && (fa < 0) != (fb < 0)) return quartic.RootWithin(a, b, fa, value);
  }
  return std::nullopt;
}

}  // namespace

GeometryBatches BuildAnnulusGeometry(const AnnulusShape& shape, const QuadricStyle& style) {
  const CylinderBaseShape& b = shape.Base;
  GeometryBatches batches;
  if (shape.Parts.Contains(anOuterSides))
    batches = QuadricCylinder(style, b.BottomRadius, shape.TopRadius, b.Height, b.Slices, b.Stacks);
  if (shape.Parts.Contains(anTop)) {
    GeometryBatches top = QuadricDisk(style, shape.TopInnerRadius, shape.TopRadius, b.Slices, b.Loops);
    TransformBatches(top, CreateTranslationMatrix({0, 0, b.Height}));
    AppendBatches(batches, std::move(top));
  }
  const QuadricStyle inverted = style.Inverted();
  if (shape.Parts.Contains(anBottom))
    AppendBatches(batches, QuadricDisk(inverted, shape.BottomInnerRadius, b.BottomRadius, b.Slices, b.Loops));
  if (shape.Parts.Contains(anInnerSides))
    AppendBatches(batches,
                  QuadricCylinder(inverted, shape.BottomInnerRadius, shape.TopInnerRadius, b.Height, b.Slices, b.Stacks));
  TransformBatches(batches, MatrixMultiply(CreateTranslationMatrix({0, 0, -b.Height / 2}), QuadricZToY()));
  return batches;
}

std::optional<RayHit> AnnulusRayCast(const ObjectFrame& frame, const AnnulusShape& shape, const TVector4f& ray_start,
                                     const TVector4f& ray_vector) {
  const CylinderBaseShape& b = shape.Base;
  RoundSolidOutline outline;
  outline.Bottom = -b.Height / 2;
  outline.Top = b.Height / 2;
  outline.BottomRing = RoundSolidOutline::DrawnRing(shape.Parts.Contains(anBottom), shape.BottomInnerRadius,
                                                    b.BottomRadius, b);
  outline.TopRing = RoundSolidOutline::DrawnRing(shape.Parts.Contains(anTop), shape.TopInnerRadius, shape.TopRadius, b);
  outline.AddDrawnWall(shape.Parts.Contains(anOuterSides), b.BottomRadius, shape.TopRadius, b);
  outline.AddDrawnWall(shape.Parts.Contains(anInnerSides), shape.BottomInnerRadius, shape.TopInnerRadius, b);
  return RoundSolidRayCast(frame, outline, ray_start, ray_vector);
}

GeometryBatches BuildTorusGeometry(const TorusShape& shape) {
  const int rings = std::max(shape.Rings, 2), sides = std::max(shape.Sides, 3);
  const double ringStep = 2 * std::numbers::pi / rings, sideStep = 2 * std::numbers::pi / sides;
  auto vertex = [&](int ring, int side) {
    // The side angle runs backwards so that the strips, walked from the
    // last side down, face out of the tube.
    const double theta = ring * ringStep, phi = -side * sideStep;
    const double ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
    const double distance = shape.MajorRadius + shape.MinorRadius * cp;
    return GeometryVertex{{static_cast<float>(ring) / rings, static_cast<float>(side) / sides},
                          {static_cast<float>(cp * ct), static_cast<float>(cp * st), static_cast<float>(sp)},
                          {static_cast<float>(distance * ct), static_cast<float>(distance * st),
                           static_cast<float>(shape.MinorRadius * sp)}};
  };
  GeometryBatches batches;
  for (int ring = rings - 1; ring >= 0; --ring) {
    GeometryBatch strip{PrimitiveKind::QuadStrip, {}};
    for (int side = sides; side >= 0; --side) {
      strip.Vertices.push_back(vertex(ring, side));
      strip.Vertices.push_back(vertex(ring + 1, side));
    }
    batches.push_back(std::move(strip));
  }
  return batches;
}

std::optional<RayHit> TorusRayCast(const ObjectFrame& frame, const TorusShape& shape, const TVector4f& ray_start,
                                   const TVector4f& ray_vector) {
  const TVector4f p4 = frame.PointToLocal(ray_start);
  const TVector4f v4 = frame.VectorToLocal(ray_vector);
  // Normalised in double: a float direction's rounding, carried from far
  // away, would move the ray off the tube.
  double dx = v4[0], dy = v4[1], dz = v4[2];
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  dx /= length;
  dy /= length;
  dz /= length;
  // A ring radius below zero draws the same ring.
  const double big = std::fabs(shape.MajorRadius), small = std::fabs(shape.MinorRadius);
  // At any distance: a torus wider than 1e20 is met as well.
  double t = std::numeric_limits<double>::infinity();
  if (p4[0] == 0 && p4[1] == 0 && dx == 0 && dy == 0) {
    // Along the axis every point of the ring is as near, and the tube (as
    // thick as the ring is wide or more) meets it where z^2 = r^2 - R^2:
    // there the quartic has a double or fourfold root, which its closed
    // forms blur and a search for a change of sign cannot see.
    const double reach = small * small - big * big;
    if (!(reach >= 0)) return std::nullopt;
    for (double z : {std::sqrt(reach), -std::sqrt(reach)})
      if (const double root = (z - p4[2]) / dz; root > 0 && root < t) t = root;
  } else {
    // The quartic is expanded about the foot of the perpendicular from the
    // centre, where its terms are of the size of the torus (not of the
    // fourth power of the start's distance), and smallest where the ray
    // passes by the centre: a tube as thick as the ring touches itself
    // there. Every root lies on the chord of a sphere round the torus.
    const double along = p4[0] * dx + p4[1] * dy + p4[2] * dz;
    const double px = p4[0] - along * dx, py = p4[1] - along * dy, pz = p4[2] - along * dz;
    const double bound = 1.01 * (big + small);
    const double half2 = bound * bound - (px * px + py * py + pz * pz);
    if (!(half2 >= 0)) return std::nullopt;  // passes by
    // Ahead of the start (t = u - along > 0), on the chord.
    const double half = std::sqrt(half2), from = std::max(along, -half);
    const double pd = px * dx + py * dy + pz * dz;
    const double alpha = px * px + py * py + pz * pz - (big * big + small * small);
    const double r2 = 4 * big * big;
    const std::array<double, 5> c{alpha * alpha - r2 * (small * small - pz * pz), 4 * pd * alpha + 2 * r2 * dz * pz,
                                  r2 * dz * dz + 4 * pd * pd + 2 * alpha, 4 * pd, 1};
    const double p[3] = {px, py, pz}, d[3] = {dx, dy, dz};
    if (from < half)
      if (const std::optional<double> root = FirstTorusRoot({big, small}, p, d, c, from, half)) t = *root - along;
  }
  if (std::isinf(t)) return std::nullopt;
  const double q[3] = {p4[0] + t * dx, p4[1] + t * dy, p4[2] + t * dz};
  // A tube and ring together wider than single precision reaches: a hit
  // there cannot be given (beyond half a step past the largest float, it
  // would round to infinity).
  const double floatLimit = std::numeric_limits<float>::max() + std::ldexp(1.0, 103);
  if (std::max({std::fabs(q[0]), std::fabs(q[1]), std::fabs(q[2])}) >= floatLimit) return std::nullopt;
  // The normal points away from the point of the ring the tube's surface
  // is drawn about there: the nearest one, or, where a tube thicker than the
  // ring has crossed the axis, the farthest. Made unit in double, so that a
  // small torus keeps it.
  const double across = std::hypot(q[0], q[1]);
  std::optional<TAffineVector> normal;
  if (across > 0) {
    const double near = std::fabs(std::hypot(across - big, q[2]) - small);
    const double far = std::fabs(std::hypot(across + big, q[2]) - small);
    const double scale = (far < near ? -big : big) / across;
    normal = UnitNormal(q[0] - q[0] * scale, q[1] - q[1] * scale, q[2]);
  } else {
    // On the axis every point of the ring is as near: the tube's normals
    // about it lean along the axis, away from the torus's plane (towards
    // the ray in that plane itself).
    normal = TAffineVector{0, 0, q[2] > 0 ? 1.0f : q[2] < 0 ? -1.0f : static_cast<float>(dz > 0 ? -1 : 1)};
  }
  const TAffineVector point{static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])};
  return RayHit{frame.PointToAbsolute(PointMake(point)),
                frame.NormalToAbsolute(normal.value_or(TAffineVector{static_cast<float>(-dx), static_cast<float>(-dy),
                                                                     static_cast<float>(-dz)}))};
}
