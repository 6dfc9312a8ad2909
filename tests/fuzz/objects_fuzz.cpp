// Random bytes read as a scene object's effects (fire effects bound by
// manager name) and as the cube's "CubeSize" data, and taken as the sizes
// of round solids (torus, cylinder, annulus, cone, sphere) and a ray cast
// at them and as a quartic's coefficients: each must load or raise a
// clear error, never crash, hang or leak. Each ray cast must agree with a
// reference nearest hit worked out here apart from the casts, wherever
// the answer does not turn on less than rounding can move.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "engine/binary_filer.h"
#include "engine/streams.h"
#include "engine/vector_geometry.h"
#include "objects/annulus.h"
#include "objects/cube.h"
#include "objects/cylinder.h"
#include "objects/dummy_cube.h"
#include "objects/fire_effect.h"
#include "objects/polynomials.h"
#include "objects/sphere.h"
#include "objects/torus.h"
#include "platform/base/exception.h"

namespace {

// The bytes read in turn as values of type T, zero past their end.
class Values {
public:
  explicit Values(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  template <class T>
  T Next() {
    std::array<uint8_t, sizeof(T)> raw{};
    for (uint8_t& b : raw) b = at_ < bytes_.size() ? bytes_[at_++] : 0;
    T value;
    std::memcpy(&value, raw.data(), sizeof(T));
    return value;
  }

private:
  std::span<const uint8_t> bytes_;
  std::size_t at_ = 0;
};

// --- A reference nearest hit -----------------------------------------------------------
//
// Worked out in long double from each solid's own equation along the ray:
// the real roots of a polynomial are isolated between the roots of its
// derivative, where it runs one way, and found by halving. The ray is taken
// from its point nearest the solid's centre, so that no term grows with
// the start's distance.

using Real = long double;

struct Vec {
  Real x = 0, y = 0, z = 0;
};
Vec operator+(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(const Vec& a, Real k) { return {a.x * k, a.y * k, a.z * k}; }
Real Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Real Length(const Vec& a) { return std::sqrt(Dot(a, a)); }
Vec Unit(const Vec& a) { return a * (1 / Length(a)); }

struct Ray {
  Vec start, direction;  // a unit direction
};

struct Hit {
  Real t;  // along the ray
  Vec point, normal;
  // False where long double cannot tell which of two faces comes first.
  bool sure = true;
  int part = 0;  // of the solid's parts, where it has several
};

// A solid's nearest hit along a ray, how far a point is from its surface,
// and whether the hit along a ray's direction lies within a distance of
// where rounding may as well lead the ray elsewhere (an edge, another
// part; always false where none is given).
struct Reference {
  std::function<std::optional<Hit>(const Ray&)> nearest;
  std::function<Real(const Vec&)> distance;
  std::function<bool(const Hit&, const Vec&, Real)> crowded = {};
};

// The first hit offered ahead of the start, at t = shift + u; of two
// faces at one place, the one turned towards the ray. Hits are ordered by
// u, measured from a point near the solid: t can round two faces of a
// thin solid seen from afar to one. Where another face lies within
// `resolution` (what rounding can blur) of the first, or a part was too
// thin to search or met where rounding hides it, the hit is not sure.
class Nearest {
public:
  // `origin` is the ray's point at u = 0.
  Nearest(const Vec& origin, const Vec& direction, Real shift, Real resolution = 0)
      : origin_(origin), direction_(direction), shift_(shift), resolution_(resolution) {}
  void Offer(Real u, const Vec& normal, int part = 0) {
    if (shift_ + u > 0) offers_.push_back({u, normal, part});
  }
  void Unsure() { sure_ = false; }
  std::optional<Hit> Get() const {
    const Candidate* best = nullptr;
    for (const Candidate& o : offers_)
      if (!best || o.u < best->u ||
          (o.u == best->u && Dot(o.normal, direction_) < 0 && Dot(best->normal, direction_) >= 0))
        best = &o;
    if (!best) return std::nullopt;
    bool sure = sure_;
    for (const Candidate& o : offers_)
      if (std::fabs(o.u - best->u) <= resolution_ && Length(o.normal - best->normal) > 1e-6L) sure = false;
    return Hit{shift_ + best->u, origin_ + direction_ * best->u, best->normal, sure, best->part};
  }

private:
  struct Candidate {
    Real u;
    Vec normal;
    int part;
  };
  Vec origin_, direction_;
  Real shift_, resolution_;
  bool sure_ = true;
  std::vector<Candidate> offers_;
};

// c[0] + c[1] x + c[2] x^2 + ...
Real Value(const std::vector<Real>& c, Real x) {
  Real v = 0;
  for (std::size_t i = c.size(); i-- > 0;) v = v * x + c[i];
  return v;
}

// The roots in [lo, hi], in order, where the polynomial vanishes or
// changes sign (a root it only touches is not found); its value is taken
// from `value` where one is given (a form that does not cancel where the
// coefficients would).
std::vector<Real> Roots(std::vector<Real> c, Real lo, Real hi, const std::function<Real(Real)>& value = {}) {
  while (!c.empty() && c.back() == 0) c.pop_back();
  if (c.size() < 2 || !(lo <= hi)) return {};
  auto at = [&](Real x) { return value ? value(x) : Value(c, x); };
  std::vector<Real> ends{lo};
  if (c.size() > 2) {
    std::vector<Real> slope;
    for (std::size_t i = 1; i < c.size(); ++i) slope.push_back(c[i] * Real(i));
    for (Real x : Roots(slope, lo, hi)) ends.push_back(x);
  }
  ends.push_back(hi);
  std::vector<Real> roots;
  auto add = [&](Real x) {
    if (roots.empty() || roots.back() != x) roots.push_back(x);
  };
  for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
    Real a = ends[i], b = ends[i + 1];
    const Real fa = at(a), fb = at(b);
    if (fa == 0) add(a);
    if (fb == 0) add(b);
    if (fa == 0 || fb == 0 || (fa < 0) == (fb < 0)) continue;
    for (int k = 0; k < 20000; ++k) {
      const Real m = (a + b) / 2;
      if (m == a || m == b) break;
      const Real fm = at(m);
      if (fm == 0) a = b = m;
      else if ((fm < 0) == (fa < 0)) a = m;
      else b = m;
    }
    add((a + b) / 2);
  }
  return roots;
}

// The ray from its point nearest `centre`: t = shift + u. That point is
// taken as the part of start - centre across the direction, each of its
// coordinates formed so that none is the difference of two far larger
// ones (the start's and the way back from it).
struct Rebased {
  Real shift;
  Vec origin;
};
Rebased FromNearest(const Ray& ray, const Vec& centre) {
  const Vec p = ray.start - centre, d = ray.direction;
  const Vec across{p.x * (d.y * d.y + d.z * d.z) - d.x * (p.y * d.y + p.z * d.z),
                   p.y * (d.x * d.x + d.z * d.z) - d.y * (p.x * d.x + p.z * d.z),
                   p.z * (d.x * d.x + d.y * d.y) - d.z * (p.x * d.x + p.y * d.y)};
  return {-Dot(p, d), centre + across};
}

bool OnAxisY(const Ray& ray) {
  return ray.start.x == 0 && ray.start.z == 0 && ray.direction.x == 0 && ray.direction.z == 0;
}

// The torus about z: the points at `tube` from the ring of radius `ring`
// in the xy plane, as the quartic (|q|^2 + R^2 - r^2)^2 = 4 R^2 (x^2 + y^2)
// has them (where a tube thicker than the ring crosses the axis, also the
// part beyond it). The quartic is the product of (rho - R)^2 + z^2 - r^2
// and (rho + R)^2 + z^2 - r^2; the normal is the gradient of the factor
// that vanishes there (the one nearer zero, for its distance), turned away
// from its point of the ring; on the axis, the axis, away from the torus's
// plane.
Real TorusDistance(Real ring, Real tube, const Vec& p) {
  const Real across = std::hypot(p.x, p.y);
  return std::min(std::fabs(std::hypot(across - ring, p.z) - tube), std::fabs(std::hypot(across + ring, p.z) - tube));
}

std::optional<Hit> TorusReference(Real ring, Real tube, const Ray& ray) {
  const Vec& d = ray.direction;
  auto normalAt = [&](const Vec& q) {
    if (q.x == 0 && q.y == 0) return Vec{0, 0, q.z > 0 ? 1.0L : q.z < 0 ? -1.0L : d.z > 0 ? -1.0L : 1.0L};
    const Real across = std::hypot(q.x, q.y);
    const Real nearer = std::fabs(std::hypot(across - ring, q.z) - tube);
    const Real farther = std::fabs(std::hypot(across + ring, q.z) - tube);
    const Real reach = (farther < nearer ? across + ring : across - ring) / across;
    return Unit({q.x * reach, q.y * reach, q.z});
  };
  if (ray.start.x == 0 && ray.start.y == 0 && d.x == 0 && d.y == 0) {
    const Real reach = tube * tube - ring * ring;
    if (reach < 0) return std::nullopt;
    Nearest nearest(ray.start, d, 0);
    for (Real z : {std::sqrt(reach), -std::sqrt(reach)}) nearest.Offer((z - ray.start.z) / d.z, normalAt({0, 0, z}));
    return nearest.Get();
  }
  const Rebased rebased = FromNearest(ray, {});
  const Real shift = rebased.shift;
  const Vec o = rebased.origin;
  Nearest nearest(o, d, shift);
  const Real bound = (ring + tube) * 1.001L;
  if (Dot(o, o) > bound * bound) return std::nullopt;
  // q = o + u d with o . d = 0.
  const Real m = Dot(o, o) + ring * ring - tube * tube, r2 = 4 * ring * ring;
  const Real across = d.x * d.x + d.y * d.y, turn = o.x * d.x + o.y * d.y, off = o.x * o.x + o.y * o.y;
  for (Real u : Roots({m * m - r2 * off, -2 * r2 * turn, 2 * m - r2 * across, 0, 1}, -bound, bound)) {
    if (shift + u <= 0) continue;
    nearest.Offer(u, normalAt(o + d * u));
    break;
  }
  return nearest.Get();
}

// A round solid along y as drawn: rings on its two planes and walls whose
// radius runs straight from the bottom plane to the top one (of no height,
// the flat ring between the two radii, facing up where the wall narrows
// upwards). A wall's normal is the gradient of x^2 + z^2 - w(y)^2; at an
// apex on the axis, the axis towards the narrow end.
struct RoundOutline {
  struct Ring {
    bool drawn = false;
    Real inner = 0, outer = 0;
  };
  struct Wall {
    Real bottomRadius, topRadius;
  };
  Real bottom = 0, top = 0;
  Ring bottomRing, topRing;
  std::vector<Wall> walls;

  // In the plane through the axis and p the rings and walls are segments:
  // from p to the nearest point of each drawn part (parts 0 and 1 the
  // bottom and top rings, 2 on the walls) and to its two ends, in space,
  // each end told apart as an edge of the part or not (a disc's centre, a
  // cone's apex).
  struct Offsets {
    Vec nearest, ends[2];
    bool edges[2];
  };
  template <class Visit>
  void ToParts(const Vec& p, const Visit& visit) const {
    const Real across = std::hypot(p.x, p.z);
    const Real cx = across > 0 ? p.x / across : 1, cz = across > 0 ? p.z / across : 0;
    auto offset = [&](Real u, Real v) { return Vec{(u - across) * cx, v - p.y, (u - across) * cz}; };
    auto segment = [&](int part, Real u0, Real v0, Real u1, Real v1) {
      const Real du = u1 - u0, dv = v1 - v0, length2 = du * du + dv * dv;
      const Real k = length2 > 0 ? std::clamp(((across - u0) * du + (p.y - v0) * dv) / length2, 0.0L, 1.0L) : 0;
      visit(part, Offsets{offset(u0 + k * du, v0 + k * dv), {offset(u0, v0), offset(u1, v1)}, {u0 > 0, u1 > 0}});
    };
    if (bottomRing.drawn) segment(0, bottomRing.inner, bottom, bottomRing.outer, bottom);
    if (topRing.drawn) segment(1, topRing.inner, top, topRing.outer, top);
    for (std::size_t i = 0; i < walls.size(); ++i)
      segment(int(2 + i), walls[i].bottomRadius, bottom, walls[i].topRadius, top);
  }

  Real Distance(const Vec& p) const {
    Real nearest = INFINITY;
    ToParts(p, [&](int, const Offsets& to) { nearest = std::min(nearest, Length(to.nearest)); });
    return nearest;
  }

  // Whether an edge of the part hit, or another part not ahead along the
  // ray, lies within `within` of the hit: there rounding may as well lead
  // the ray past the edge, or to the other part.
  bool Crowded(const Hit& hit, const Vec& direction, Real within) const {
    bool crowded = false;
    ToParts(hit.point, [&](int part, const Offsets& to) {
      if (part == hit.part) {
        for (int end = 0; end < 2; ++end)
          if (to.edges[end] && Length(to.ends[end]) <= within) crowded = true;
        return;
      }
      const Real length = Length(to.nearest);
      if (length <= within && Dot(to.nearest, direction) <= 0.5L * length) crowded = true;
    });
    return crowded;
  }

  Real Size() const {
    Real size = std::fabs(top - bottom);
    for (const Ring* r : {&bottomRing, &topRing}) size = std::max({size, r->inner, r->outer});
    for (const Wall& w : walls) size = std::max({size, w.bottomRadius, w.topRadius});
    return size;
  }
};

std::optional<Hit> RoundReference(const RoundOutline& solid, const Ray& ray) {
  const Vec& d = ray.direction;
  const Real middle = (solid.bottom + solid.top) / 2;
  const Rebased rebased = FromNearest(ray, {0, middle, 0});
  const Real shift = rebased.shift;
  const Vec o = rebased.origin;
  const Real bound = 2 * solid.Size();
  if (Dot(o - Vec{0, middle, 0}, o - Vec{0, middle, 0}) > bound * bound) return std::nullopt;
  const Real resolution = 1e-17L * (std::fabs(o.x) + std::fabs(o.y) + std::fabs(o.z) + solid.Size());
  Nearest nearest(o, d, shift, resolution);
  auto ring = [&](int part, Real y, Real inner, Real outer, Real normalY) {
    if (d.y == 0) return;
    const Real u = (y - o.y) / d.y;
    const Vec q = o + d * u;
    const Real r2 = q.x * q.x + q.z * q.z;
    if (inner * inner <= r2 && r2 <= outer * outer) {
      if (outer - inner <= resolution) nearest.Unsure();  // too narrow to place the ray on
      nearest.Offer(u, {0, normalY, 0}, part);
    }
  };
  if (solid.bottomRing.drawn) ring(0, solid.bottom, solid.bottomRing.inner, solid.bottomRing.outer, -1);
  if (solid.topRing.drawn) ring(1, solid.top, solid.topRing.inner, solid.topRing.outer, 1);
  const Real low = std::min(solid.bottom, solid.top), high = std::max(solid.bottom, solid.top);
  for (std::size_t i = 0; i < solid.walls.size(); ++i) {
    const RoundOutline::Wall& wall = solid.walls[i];
    const int part = int(2 + i);
    if (solid.top == solid.bottom) {
      ring(part, solid.bottom, std::min(wall.bottomRadius, wall.topRadius),
           std::max(wall.bottomRadius, wall.topRadius), wall.bottomRadius > wall.topRadius ? 1 : -1);
      continue;
    }
    const Real k = (wall.topRadius - wall.bottomRadius) / (solid.top - solid.bottom);
    const Vec axis{0, k < 0 ? 1.0L : -1.0L, 0};
    if (OnAxisY(ray)) {
      // Along the axis a wall is met only where it closes to a point.
      if (wall.bottomRadius == 0) nearest.Offer((solid.bottom - o.y) / d.y, axis, part);
      if (wall.topRadius == 0) nearest.Offer((solid.top - o.y) / d.y, axis, part);
      continue;
    }
    Real from = -bound, to = bound;
    if (d.y != 0) {
      from = (low - o.y) / d.y;
      to = (high - o.y) / d.y;
      if (from > to) std::swap(from, to);
      if (to - from <= resolution) nearest.Unsure();
      // Within the sphere round the solid.
      from = std::max(from, -bound);
      to = std::min(to, bound);
    } else if (o.y < low || o.y > high) {
      continue;
    }
    // x^2 + z^2 - (w0 + w1 u)^2 along the ray.
    const Real w0 = wall.bottomRadius + k * (o.y - solid.bottom), w1 = k * d.y;
    const std::vector<Real> c{o.x * o.x + o.z * o.z - w0 * w0, 2 * (o.x * d.x + o.z * d.z - w0 * w1),
                              d.x * d.x + d.z * d.z - w1 * w1};
    auto beyond = [&](Real u) {
      const Vec q = o + d * u;
      const Real w = w0 + w1 * u;
      return q.x * q.x + q.z * q.z - w * w;
    };
    for (Real u : Roots(c, from, to, beyond)) {
      if (shift + u <= 0) continue;
      const Vec q = o + d * u;
      const Real w = w0 + w1 * u;
      // A radius there below the rounding of its terms, or narrower than
      // rounding can place the ray: where the ray meets the wall, if it
      // does, is lost to rounding.
      if (std::fabs(w) <= 1e-16L * (std::fabs(w0) + std::fabs(w1 * u)) || std::fabs(w) <= resolution)
        nearest.Unsure();
      nearest.Offer(u, q.x == 0 && q.z == 0 ? axis : Unit(Vec{q.x, -w * k, q.z}), part);
      break;
    }
  }
  return nearest.Get();
}

std::optional<Hit> SphereReference(Real radius, const Ray& ray) {
  const Rebased rebased = FromNearest(ray, {});
  const Real shift = rebased.shift;
  const Vec o = rebased.origin;
  const Real half2 = radius * radius - Dot(o, o);
  if (!(half2 >= 0) || radius == 0) return std::nullopt;
  Nearest nearest(o, ray.direction, shift);
  for (Real u : {-std::sqrt(half2), std::sqrt(half2)}) nearest.Offer(u, Unit(o + ray.direction * u));
  return nearest.Get();
}

// --- The comparison --------------------------------------------------------------------

[[noreturn]] void Fail(const char* solid, const char* what, const Ray& ray, Real detail) {
  std::fprintf(stderr, "%s: %s (%Lg); ray from (%Lg, %Lg, %Lg) along (%Lg, %Lg, %Lg)\n", solid, what, detail,
               ray.start.x, ray.start.y, ray.start.z, ray.direction.x, ray.direction.y, ray.direction.z);
  std::abort();
}

// Stops the run, so that the fuzzer keeps the input, where the cast's
// answer differs from the reference's beyond what moving the ray by
// `slack` (far more than rounding can: a millionth of the solid's size, a
// trillionth of the start's distance) can change. A hit must lie on the ray and on
// the surface. Where the ray and its six shifts by `slack` along the axes
// all hit, the cast must hit too, no farther than the farthest of theirs,
// and where their normals agree, with that normal. On the solid's axis
// (`axis`) itself, where the normal has no neighbours to agree with, it
// is the axis, and at the reference's hit the reference's.
void Compare(const char* solid, const Reference& reference, Real size, const TVector4f& start4,
             const TVector4f& direction4, int axis, bool onAxis, bool hit, const TVector4f& point4,
             const TVector4f& normal4) {
  const Vec direction{direction4[0], direction4[1], direction4[2]};
  if (!(Length(direction) > 0)) return;
  const Ray ray{{start4[0], start4[1], start4[2]}, Unit(direction)};
  // (A hit is given in single precision: no finer than its denormals.)
  const Real slack = 1e-6L * size + 1e-12L * Length(ray.start) + 1e-44L;
  std::vector<std::optional<Hit>> hits{reference.nearest(ray)};
  for (int k = 0; k < 3; ++k)
    for (Real sign : {-1.0L, 1.0L}) {
      Ray shifted = ray;
      (k == 0 ? shifted.start.x : k == 1 ? shifted.start.y : shifted.start.z) += sign * slack;
      hits.push_back(reference.nearest(shifted));
    }
  // All hit, where the reference can tell and a float can hold the point.
  auto inRange = [](const Vec& p) {
    return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}) <= std::numeric_limits<float>::max();
  };
  const bool allHit = std::all_of(hits.begin(), hits.end(), [&](const auto& h) {
    return h && h->t > 2 * slack && h->sure && inRange(h->point);
  });
  const bool crowded = hits[0] && reference.crowded && reference.crowded(*hits[0], ray.direction, 4 * slack);
  if (!hit) {
    if (allHit && !crowded) Fail(solid, "a hit missed", ray, hits[0]->t);
    return;
  }
  const Vec point{point4[0], point4[1], point4[2]}, normal{normal4[0], normal4[1], normal4[2]};
  const Real t = Dot(point - ray.start, ray.direction);
  const Real aside = Length(point - ray.start - ray.direction * t);
  if (aside > 4 * slack) Fail(solid, "a hit off the ray", ray, aside);
  const Real off = reference.distance(point);
  if (!(off <= 4 * slack)) Fail(solid, "a hit off the surface", ray, off);
  if (std::fabs(Length(normal) - 1) > 1e-5L) Fail(solid, "a normal not of unit length", ray, Length(normal));
  if (!allHit) return;
  Real last = -INFINITY;
  for (const auto& h : hits) last = std::max(last, h->t);
  // (One before them lies on the surface within `slack`: the ray passes
  // that close to a point of it, where shifted rays may not.)
  if (t > last + 2 * slack && (onAxis || !crowded)) Fail(solid, "a hit beyond the nearest", ray, t - last);
  const Vec expected = hits[0]->normal;
  if (onAxis) {
    // Every face a ray along the axis meets there faces along it; where the
    // hit is the reference's, as the reference's does.
    const bool same = Length(point - hits[0]->point) <= 1e-5L * Length(hits[0]->point) + 1e-44L;
    const Real along = std::fabs(axis == 1 ? normal.y : normal.z);
    if (same ? Length(normal - expected) > 1e-5L : along < 1 - 1e-5L)
      Fail(solid, "a normal off the axis", ray, Length(normal - expected));
    return;
  }
  // A hit elsewhere than the reference's (one the ray only touches, before
  // it, or on another part that rounding may as well have led it to) has a
  // normal of its own.
  if (std::fabs(t - hits[0]->t) > 4 * slack || crowded) return;
  Real spread = 0;
  for (const auto& h : hits) spread = std::max(spread, Length(h->normal - expected));
  if (spread <= 0.01L && Length(normal - expected) > 2 * spread + 1e-4L)
    Fail(solid, "a normal not the surface's", ray, Length(normal - expected));
}

// The ray the bytes give, for a solid about the given axis and of the
// given size: as read, or aimed from `distance` back along it through the
// start read (so that rays from afar meet small solids), or through a
// point within the solid's size instead (the fractions of the start's
// coordinates, times the size), on the axis itself, or several of these.
struct RayBytes {
  float start[3], direction[3], distance;
  uint8_t mode;
};

std::pair<TVector4f, TVector4f> MakeRay(const RayBytes& bytes, int axis, Real size) {
  float s[3], v[3];
  for (int k = 0; k < 3; ++k) {
    const bool off = (bytes.mode & 2) && k != axis;
    s[k] = off ? 0 : bytes.start[k];
    v[k] = off ? 0 : bytes.direction[k];
    if ((bytes.mode & 4) && std::isfinite(s[k])) s[k] = static_cast<float>(std::fmod(double(s[k]), 1.0) * size);
  }
  if (bytes.mode & 1) {
    const double length = std::hypot(double(v[0]), double(v[1]), double(v[2]));
    if (length > 0 && std::isfinite(length))
      for (int k = 0; k < 3; ++k) s[k] = static_cast<float>(s[k] - double(bytes.distance) * v[k] / length);
  }
  return {PointMakeXYZ(s[0], s[1], s[2]), VectorMake(v[0], v[1], v[2])};
}

bool Finite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

bool FiniteRay(const std::pair<TVector4f, TVector4f>& ray) {
  return Finite({ray.first[0], ray.first[1], ray.first[2], ray.second[0], ray.second[1], ray.second[2]});
}

bool OnAxis(const std::pair<TVector4f, TVector4f>& ray, int axis) {
  for (int k = 0; k < 3; ++k)
    if (k != axis && (ray.first[k] != 0 || ray.second[k] != 0)) return false;
  return true;
}

// Casts the ray the bytes give at the object, and compares.
template <class Solid>
void CastAndCompare(const char* name, Solid& solid, const RayBytes& bytes, int axis, bool finiteSizes, Real size,
                    const Reference& reference) {
  const auto ray = MakeRay(bytes, axis, size);
  TVector4f point{}, normal{};
  const bool hit = solid.RayCastIntersect(ray.first, ray.second, &point, &normal);
  if (finiteSizes && FiniteRay(ray))
    Compare(name, reference, size, ray.first, ray.second, axis, OnAxis(ray, axis), hit, point, normal);
}

RoundOutline::Ring DrawnRing(bool part, float inner, float outer, const CylinderBaseShape& base) {
  return {part && QuadricDiskDrawn(inner, outer, base.Slices, base.Loops), inner, outer};
}

// (A wall of no radius at either end is drawn as a line: nothing to meet.)
void AddDrawnWall(RoundOutline& solid, bool part, float bottomRadius, float topRadius, const CylinderBaseShape& base) {
  if (part && QuadricCylinderDrawn(bottomRadius, topRadius, base.Height, base.Slices, base.Stacks) &&
      (bottomRadius != 0 || topRadius != 0))
    solid.walls.push_back({bottomRadius, topRadius});
}

void CastAtRoundSolids(std::span<const uint8_t> bytes) {
  Values v(bytes);
  std::array<double, 5> quartic;
  for (double& c : quartic) c = v.Next<double>();
  volatile double sink = 0;
  for (double root : SolveQuartic(quartic)) sink = sink + root;
  RayBytes ray;
  for (float& x : ray.start) x = v.Next<float>();
  for (float& x : ray.direction) x = v.Next<float>();
  ray.distance = v.Next<float>();
  ray.mode = v.Next<uint8_t>();

  TGLTorus torus;
  torus.SetMajorRadius(v.Next<float>());
  torus.SetMinorRadius(v.Next<float>());
  {
    const Real ring = std::fabs(torus.GetMajorRadius()), tube = std::fabs(torus.GetMinorRadius());
    CastAndCompare("torus", torus, ray, 2, Finite({torus.GetMajorRadius(), torus.GetMinorRadius()}), ring + tube,
                   {[&](const Ray& r) { return TorusReference(ring, tube, r); },
                    [&](const Vec& p) { return TorusDistance(ring, tube, p); },
                    // Where the tube reaches the axis it meets itself: the
                    // normals of both parts, and the axis's, are at hand.
                    [&](const Hit& h, const Vec&, Real within) {
                      return tube >= ring && std::hypot(h.point.x, h.point.y) <= within;
                    }});
  }

  TGLCylinder cylinder;
  cylinder.SetBottomRadius(v.Next<float>());
  cylinder.SetTopRadius(v.Next<float>());
  cylinder.SetHeight(v.Next<float>());
  const auto bits = v.Next<uint8_t>();
  cylinder.SetParts(TCylinderParts::FromBits(bits & 7));
  cylinder.SetAlignment(static_cast<TCylinderAlignment>((bits >> 3) % 3));
  {
    const CylinderShape shape = cylinder.Shape();
    const CylinderBaseShape& base = shape.Base;
    RoundOutline solid;
    solid.bottom = shape.Alignment == caCenter ? -base.Height / 2 : shape.Alignment == caTop ? -base.Height : 0.0f;
    solid.top = solid.bottom + base.Height;
    solid.bottomRing = DrawnRing(shape.Parts.Contains(cyBottom), 0, base.BottomRadius, base);
    solid.topRing = DrawnRing(shape.Parts.Contains(cyTop), 0, shape.TopRadius, base);
    AddDrawnWall(solid, shape.Parts.Contains(cySides), base.BottomRadius, shape.TopRadius, base);
    CastAndCompare("cylinder", cylinder, ray, 1,
                   Finite({base.BottomRadius, shape.TopRadius, base.Height, static_cast<float>(solid.top)}),
                   solid.Size(), {[&](const Ray& r) { return RoundReference(solid, r); },
                    [&](const Vec& p) { return solid.Distance(p); },
                    [&](const Hit& h, const Vec& d, Real within) { return solid.Crowded(h, d, within); }});
  }

  TGLAnnulus annulus;
  annulus.SetBottomRadius(v.Next<float>());
  annulus.SetTopRadius(v.Next<float>());
  annulus.SetBottomInnerRadius(v.Next<float>());
  annulus.SetTopInnerRadius(v.Next<float>());
  annulus.SetHeight(v.Next<float>());
  annulus.SetParts(TAnnulusParts::FromBits(v.Next<uint8_t>() & 15));
  {
    const AnnulusShape shape = annulus.Shape();
    const CylinderBaseShape& base = shape.Base;
    RoundOutline solid;
    solid.bottom = -base.Height / 2;
    solid.top = base.Height / 2;
    solid.bottomRing = DrawnRing(shape.Parts.Contains(anBottom), shape.BottomInnerRadius, base.BottomRadius, base);
    solid.topRing = DrawnRing(shape.Parts.Contains(anTop), shape.TopInnerRadius, shape.TopRadius, base);
    AddDrawnWall(solid, shape.Parts.Contains(anOuterSides), base.BottomRadius, shape.TopRadius, base);
    AddDrawnWall(solid, shape.Parts.Contains(anInnerSides), shape.BottomInnerRadius, shape.TopInnerRadius, base);
    CastAndCompare("annulus", annulus, ray, 1,
                   Finite({base.BottomRadius, shape.TopRadius, shape.BottomInnerRadius, shape.TopInnerRadius,
                           base.Height}),
                   solid.Size(), {[&](const Ray& r) { return RoundReference(solid, r); },
                    [&](const Vec& p) { return solid.Distance(p); },
                    [&](const Hit& h, const Vec& d, Real within) { return solid.Crowded(h, d, within); }});
  }

  TGLCone cone;
  cone.SetBottomRadius(v.Next<float>());
  cone.SetHeight(v.Next<float>());
  // Few slices, stacks or loops (none, or below zero) decide what is drawn.
  cone.SetSlices(v.Next<int8_t>());
  cone.SetStacks(v.Next<int8_t>());
  cone.SetLoops(v.Next<int8_t>());
  cone.SetParts(TConeParts::FromBits(v.Next<uint8_t>() & 3));
  {
    const ConeShape shape = cone.Shape();
    const CylinderBaseShape& base = shape.Base;
    RoundOutline solid;
    solid.bottom = -base.Height / 2;
    solid.top = base.Height / 2;
    solid.bottomRing = DrawnRing(shape.Parts.Contains(coBottom), 0, base.BottomRadius, base);
    AddDrawnWall(solid, shape.Parts.Contains(coSides), base.BottomRadius, 0, base);
    CastAndCompare("cone", cone, ray, 1, Finite({base.BottomRadius, base.Height}), solid.Size(),
                   {[&](const Ray& r) { return RoundReference(solid, r); },
                    [&](const Vec& p) { return solid.Distance(p); },
                    [&](const Hit& h, const Vec& d, Real within) { return solid.Crowded(h, d, within); }});
  }

  TGLSphere sphere;
  sphere.SetRadius(v.Next<float>());
  {
    const Real radius = std::fabs(sphere.GetRadius());
    CastAndCompare("sphere", sphere, ray, 1, Finite({sphere.GetRadius()}), radius,
                   {[&](const Ray& r) { return SphereReference(radius, r); },
                    [&](const Vec& p) { return std::fabs(Length(p) - radius); }});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A manager the effects can find by name, for the whole run.
  static TGLFireFXManager manager;
  manager.SetName("FireManager");
  {
    TGLDummyCube object;
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    try {
      TBinaryReader reader(stream);
      object.GetEffects()->ReadFromFiler(reader);
      for (int i = 0; i < object.GetEffects()->GetCount(); ++i) object.GetEffects()->GetItems(i)->Loaded();
    } catch (const Exception&) {
    }
  }
  TGLCube cube;
  cube.ReadCubeSizeData(std::span<const uint8_t>(data, size));
  CastAtRoundSolids(std::span<const uint8_t>(data, size));
  return 0;
}
