// Random bytes read as a scene object's effects (fire effects bound by
// manager name) and as the cube's "CubeSize" data, and taken as the sizes
// of round solids (torus, cylinder, annulus, cone, sphere) and a ray cast
// at them and as a quartic's coefficients: each must load or raise a
// clear error, never crash, hang or leak.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

void CastAtRoundSolids(std::span<const uint8_t> bytes) {
  Values v(bytes);
  std::array<double, 5> quartic;
  for (double& c : quartic) c = v.Next<double>();
  volatile double sink = 0;
  for (double root : SolveQuartic(quartic)) sink = sink + root;
  float ray[6];
  for (float& x : ray) x = v.Next<float>();
  const TVector4f start = PointMakeXYZ(ray[0], ray[1], ray[2]), direction = VectorMake(ray[3], ray[4], ray[5]);
  TVector4f point, normal;
  TGLTorus torus;
  torus.SetMajorRadius(v.Next<float>());
  torus.SetMinorRadius(v.Next<float>());
  torus.RayCastIntersect(start, direction, &point, &normal);
  TGLCylinder cylinder;
  cylinder.SetBottomRadius(v.Next<float>());
  cylinder.SetTopRadius(v.Next<float>());
  cylinder.SetHeight(v.Next<float>());
  const auto bits = v.Next<uint8_t>();
  cylinder.SetParts(TCylinderParts::FromBits(bits & 7));
  cylinder.SetAlignment(static_cast<TCylinderAlignment>((bits >> 3) % 3));
  cylinder.RayCastIntersect(start, direction, &point, &normal);
  TGLAnnulus annulus;
  annulus.SetBottomRadius(v.Next<float>());
  annulus.SetTopRadius(v.Next<float>());
  annulus.SetBottomInnerRadius(v.Next<float>());
  annulus.SetTopInnerRadius(v.Next<float>());
  annulus.SetHeight(v.Next<float>());
  annulus.SetParts(TAnnulusParts::FromBits(v.Next<uint8_t>() & 15));
  annulus.RayCastIntersect(start, direction, &point, &normal);
  TGLCone cone;
  cone.SetBottomRadius(v.Next<float>());
  cone.SetHeight(v.Next<float>());
  // Few slices, stacks or loops (none, or below zero) decide what is drawn.
  cone.SetSlices(v.Next<int8_t>());
  cone.SetStacks(v.Next<int8_t>());
  cone.SetLoops(v.Next<int8_t>());
  cone.SetParts(TConeParts::FromBits(v.Next<uint8_t>() & 3));
  cone.RayCastIntersect(start, direction, &point, &normal);
  TGLSphere sphere;
  sphere.SetRadius(v.Next<float>());
  sphere.RayCastIntersect(start, direction, &point, &normal);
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
