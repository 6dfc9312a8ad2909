#pragma once
// Linear fog by each vertex's depth in front of the eye, sent as the fog
// coordinate. GL's own fog distance is |z| of the eye taken at the
// vertices and interpolated: over a large triangle that reaches behind the
// eye it is far from the depth of the ground at the eye's feet, and fogs
// it. The depth itself is linear over a triangle, so interpolated it is
// right at every point. Mesa takes the magnitude of a fog coordinate, so
// geometry reaching behind the eye has its depths raised by the deepest one
// behind, and the fog's start and end with them: a linear fog is the same.

#include <cstddef>
#include <vector>

#include "engine/gl_api.h"
#include "engine/vector_lists.h"
#include "engine/vector_types.h"

struct TRenderContextInfo;

struct TFogDepth {
  // Depth of a vertex (x, y, z) of the lists: Plane . (x, y, z, 1).
  TVector4f Plane{};
  // The scene's linear fog.
  float FogStart = 0;
  float FogEnd = 0;
  // What the coordinates sent last were raised by (GL's fog range with them).
  float Offset = 0;
  std::vector<float> Coordinates;

  // GL's fog when it is on, linear and GL takes fog coordinates, outside a
  // display list: the depth plane from the current model-view matrix and
  // the fog's range. False, and nothing read, otherwise.
  bool Read();
  float DepthOf(const float* xyz) const { return Plane[0] * xyz[0] + Plane[1] * xyz[1] + Plane[2] * xyz[2] + Plane[3]; }
  // The coordinates of `count` points (three floats each, `stride` bytes
  // apart from `first`), raised by the deepest one behind the eye; the
  // offset they need.
  float Compute(const float* first, std::size_t count, std::size_t stride);
  // The vertices' coordinates worked out and the fog-coordinate array
  // pointed at them (the caller has made sure GL has the pointer); GL's fog
  // range follows the offset.
  void Send(const TAffineVectorList& vertices);
  // GL's fog range back to the scene's.
  void Restore();
};

// One draw of a drawable that sends its vertices from arrays, fogged by
// their depths where GL's own distance would go wrong: in a linear fog,
// with a vertex behind the eye. Elsewhere GL's distance is the depth
// already and nothing changes. GL's fog and client arrays are as before
// once it goes.
class TFogDepthDraw {
public:
  // Reads GL only when the frame has fog on.
  explicit TFogDepthDraw(const TRenderContextInfo& rci);
  ~TFogDepthDraw();
  TFogDepthDraw(const TFogDepthDraw&) = delete;
  TFogDepthDraw& operator=(const TFogDepthDraw&) = delete;

  // A linear fog that fog coordinates can follow.
  bool Fogged() const { return FFogged; }
  bool Behind(const float* xyz) const { return FFogged && FDepth.DepthOf(xyz) < 0; }
  // When a point lies behind the eye: the points' depths as the fog
  // coordinate array, enabled, and GL's fog taking them; true. Otherwise
  // nothing is set and false. Once only.
  bool Begin(const float* first, std::size_t count, std::size_t stride);

private:
  TFogDepth FDepth;
  bool FFogged = false;
  bool FBegun = false;
  GLint FSource = 0;
};
