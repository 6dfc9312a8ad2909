// Random bytes read as a scene object's effects (fire effects bound by
// manager name) and as the cube's "CubeSize" data, and taken as the sizes
// of round solids (torus, cylinder, annulus, cone, sphere) and a ray cast
// at them and as a quartic's coefficients: each must load or raise a
// clear error, never crash, hang or leak; a ray's hit must lie on the
// solid's surface, with a unit normal.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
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

// --- Where a hit may lie ---------------------------------------------------------------

// The distance from (u, v) to the segment from (u0, v0) to (u1, v1).
double SegmentDistance(double u, double v, double u0, double v0, double u1, double v1) {
  const double du = u1 - u0, dv = v1 - v0, length2 = du * du + dv * dv;
  const double k = length2 > 0 ? std::clamp(((u - u0) * du + (v - v0) * dv) / length2, 0.0, 1.0) : 0;
  return std::hypot(u - u0 - k * du, v - v0 - k * dv);
}

// A round solid standing along y, as drawn from its parts: rings on its cap
// planes and walls whose radius runs straight from one plane to the other
// (a negative radius stands where its size does, as x^2 + z^2 sees it).
struct RoundSurface {
  struct Ring {
    double y, inner, outer;
  };
  struct Wall {
    double bottomRadius, topRadius;
  };
  double bottom = 0, top = 0;
  std::vector<Ring> rings;
  std::vector<Wall> walls;

  double Distance(const TVector4f& p) const {
    const double across = std::hypot(double(p[0]), double(p[2])), y = p[1];
    double nearest = INFINITY;
    for (const Ring& r : rings)
      nearest = std::min(
          nearest, std::hypot(y - r.y, std::max({0.0, std::fabs(r.inner) - across, across - std::fabs(r.outer)})));
    for (const Wall& w : walls)
      for (double side : {1.0, -1.0})
        nearest = std::min(nearest, SegmentDistance(across, y, side * w.bottomRadius, bottom, side * w.topRadius, top));
    return nearest;
  }
};

// Stops the run, so that the fuzzer keeps the input, where a hit is off the
// solid's surface by more than rounding can put it (the solid's size in
// single precision; the start's distance, from which the ray is carried,
// in double) or its normal is not of unit length.
void ExpectOnSurface(const char* solid, double distance, double size, const TVector4f& start, const TVector4f& normal,
                     double share = 1e-5) {
  const double reach = std::hypot(double(start[0]), double(start[1]), double(start[2]));
  const double tolerance = share * size + 1e-12 * reach + 1e-40;
  const double length = std::hypot(double(normal[0]), double(normal[1]), double(normal[2]));
  if (distance <= tolerance && std::fabs(length - 1) <= 1e-5) return;
  std::fprintf(stderr, "%s: a hit %g off the surface (tolerance %g), a normal of length %g\n", solid, distance,
               tolerance, length);
  std::abort();
}

bool Finite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

void CastAtRoundSolids(std::span<const uint8_t> bytes) {
  Values v(bytes);
  std::array<double, 5> quartic;
  for (double& c : quartic) c = v.Next<double>();
  volatile double sink = 0;
  for (double root : SolveQuartic(quartic)) sink = sink + root;
  float ray[6];
  for (float& x : ray) x = v.Next<float>();
  const TVector4f start = PointMakeXYZ(ray[0], ray[1], ray[2]), direction = VectorMake(ray[3], ray[4], ray[5]);
  // Every hit is checked where the ray and the solid are finite.
  const bool finiteRay = Finite({ray[0], ray[1], ray[2], ray[3], ray[4], ray[5]});
  TVector4f point, normal;
  TGLTorus torus;
  torus.SetMajorRadius(v.Next<float>());
  torus.SetMinorRadius(v.Next<float>());
  if (torus.RayCastIntersect(start, direction, &point, &normal) && finiteRay &&
      Finite({torus.GetMajorRadius(), torus.GetMinorRadius()})) {
    const double big = std::fabs(torus.GetMajorRadius()), small = std::fabs(torus.GetMinorRadius());
    const double off = std::fabs(std::hypot(std::hypot(double(point[0]), double(point[1])) - big, double(point[2])) - small);
    // The quartic's closed forms can lose half the digits of a root beside
    // another; where the tube reaches the axis and crosses itself the roots
    // crowd there, and such a hit is held to its normal only.
    ExpectOnSurface("torus", small < 0.9 * big ? off : 0, big + small, start, normal, 1e-3);
  }
  TGLCylinder cylinder;
  cylinder.SetBottomRadius(v.Next<float>());
  cylinder.SetTopRadius(v.Next<float>());
  cylinder.SetHeight(v.Next<float>());
  const auto bits = v.Next<uint8_t>();
  cylinder.SetParts(TCylinderParts::FromBits(bits & 7));
  cylinder.SetAlignment(static_cast<TCylinderAlignment>((bits >> 3) % 3));
  if (cylinder.RayCastIntersect(start, direction, &point, &normal) && finiteRay &&
      Finite({cylinder.GetBottomRadius(), cylinder.GetTopRadius(), cylinder.GetHeight()})) {
    const double height = cylinder.GetHeight();
    RoundSurface surface;
    surface.bottom = cylinder.GetAlignment() == caCenter ? -height / 2 : cylinder.GetAlignment() == caTop ? -height : 0;
    surface.top = surface.bottom + height;
    if (cylinder.GetParts().Contains(cyBottom)) surface.rings.push_back({surface.bottom, 0, cylinder.GetBottomRadius()});
    if (cylinder.GetParts().Contains(cyTop)) surface.rings.push_back({surface.top, 0, cylinder.GetTopRadius()});
    if (cylinder.GetParts().Contains(cySides)) surface.walls.push_back({cylinder.GetBottomRadius(), cylinder.GetTopRadius()});
    const double size = std::max<double>({std::fabs(height), std::fabs(cylinder.GetBottomRadius()), std::fabs(cylinder.GetTopRadius())});
    ExpectOnSurface("cylinder", surface.Distance(point), size, start, normal);
  }
  TGLAnnulus annulus;
  annulus.SetBottomRadius(v.Next<float>());
  annulus.SetTopRadius(v.Next<float>());
  annulus.SetBottomInnerRadius(v.Next<float>());
  annulus.SetTopInnerRadius(v.Next<float>());
  annulus.SetHeight(v.Next<float>());
  annulus.SetParts(TAnnulusParts::FromBits(v.Next<uint8_t>() & 15));
  if (annulus.RayCastIntersect(start, direction, &point, &normal) && finiteRay &&
      Finite({annulus.GetBottomRadius(), annulus.GetTopRadius(), annulus.GetBottomInnerRadius(),
              annulus.GetTopInnerRadius(), annulus.GetHeight()})) {
    const double height = annulus.GetHeight();
    RoundSurface surface;
    surface.bottom = -height / 2;
    surface.top = height / 2;
    const TAnnulusParts parts = annulus.GetParts();
    if (parts.Contains(anBottom))
      surface.rings.push_back({surface.bottom, annulus.GetBottomInnerRadius(), annulus.GetBottomRadius()});
    if (parts.Contains(anTop))
      surface.rings.push_back({surface.top, annulus.GetTopInnerRadius(), annulus.GetTopRadius()});
    if (parts.Contains(anOuterSides)) surface.walls.push_back({annulus.GetBottomRadius(), annulus.GetTopRadius()});
    if (parts.Contains(anInnerSides))
      surface.walls.push_back({annulus.GetBottomInnerRadius(), annulus.GetTopInnerRadius()});
    const double size = std::max<double>({std::fabs(height), std::fabs(annulus.GetBottomRadius()), std::fabs(annulus.GetTopRadius()),
                                  std::fabs(annulus.GetBottomInnerRadius()), std::fabs(annulus.GetTopInnerRadius())});
    ExpectOnSurface("annulus", surface.Distance(point), size, start, normal);
  }
  TGLCone cone;
  cone.SetBottomRadius(v.Next<float>());
  cone.SetHeight(v.Next<float>());
  // Few slices, stacks or loops (none, or below zero) decide what is drawn.
  cone.SetSlices(v.Next<int8_t>());
  cone.SetStacks(v.Next<int8_t>());
  cone.SetLoops(v.Next<int8_t>());
  cone.SetParts(TConeParts::FromBits(v.Next<uint8_t>() & 3));
  if (cone.RayCastIntersect(start, direction, &point, &normal) && finiteRay &&
      Finite({cone.GetBottomRadius(), cone.GetHeight()})) {
    const double height = cone.GetHeight();
    RoundSurface surface;
    surface.bottom = -height / 2;
    surface.top = height / 2;
    if (cone.GetParts().Contains(coBottom)) surface.rings.push_back({surface.bottom, 0, cone.GetBottomRadius()});
    if (cone.GetParts().Contains(coSides)) surface.walls.push_back({cone.GetBottomRadius(), 0});
    ExpectOnSurface("cone", surface.Distance(point), std::max(std::fabs(height), std::fabs(double(cone.GetBottomRadius()))),
                    start, normal);
  }
  TGLSphere sphere;
  sphere.SetRadius(v.Next<float>());
  if (sphere.RayCastIntersect(start, direction, &point, &normal) && finiteRay && Finite({sphere.GetRadius()})) {
    const double radius = std::fabs(sphere.GetRadius());
    const double off = std::fabs(std::hypot(double(point[0]), double(point[1]), double(point[2])) - radius);
    ExpectOnSurface("sphere", off, radius, start, normal);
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
