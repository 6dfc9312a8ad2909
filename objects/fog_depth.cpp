#include "objects/fog_depth.h"

#include <algorithm>

#include "engine/gl_api.h"
#include "engine/render_context_info.h"

bool TFogDepth::Read() {
  const GLApi& gl = GL();
  if (!gl.Extensions.EXT_fog_coord || !gl.glFogCoordPointerEXT || !gl.glIsEnabled(GL_FOG)) return false;
  GLint mode = 0;
  gl.glGetIntegerv(GL_FOG_MODE, &mode);
  if (mode != GL_LINEAR) return false;
  // A display list would keep this view's depths for every later one.
  GLint list = 0;
  gl.glGetIntegerv(GL_LIST_INDEX, &list);
  if (list != 0) return false;
  // The third row of the model-view matrix, negated, gives the depth in
  // front of the eye of a point in the coordinates drawn.
  float m[16] = {};
  gl.glGetFloatv(GL_MODELVIEW_MATRIX, m);
  Plane = TVector4f{-m[2], -m[6], -m[10], -m[14]};
  gl.glGetFloatv(GL_FOG_START, &FogStart);
  gl.glGetFloatv(GL_FOG_END, &FogEnd);
  Offset = 0;
  return true;
}

float TFogDepth::Compute(const float* first, std::size_t count, std::size_t stride) {
  Coordinates.resize(count);
  const auto* bytes = reinterpret_cast<const unsigned char*>(first);
  float nearest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Coordinates[i] = DepthOf(reinterpret_cast<const float*>(bytes + i * stride));
    nearest = std::min(nearest, Coordinates[i]);
  }
  const float offset = -nearest;
  if (offset != 0)
    for (float& c : Coordinates) c += offset;
  return offset;
}

void TFogDepth::Send(const TAffineVectorList& vertices) {
  const GLApi& gl = GL();
  const float offset =
      Compute(vertices.List()->V, std::size_t(std::max(vertices.GetCount(), 0)), sizeof(TAffineVector));
  if (offset != Offset) {
    Offset = offset;
    gl.glFogf(GL_FOG_START, FogStart + offset);
    gl.glFogf(GL_FOG_END, FogEnd + offset);
  }
  gl.glFogCoordPointerEXT(GL_FLOAT, 0, Coordinates.data());
}

void TFogDepth::Restore() {
  if (Offset == 0) return;
  Offset = 0;
  GL().glFogf(GL_FOG_START, FogStart);
  GL().glFogf(GL_FOG_END, FogEnd);
}

TFogDepthDraw::TFogDepthDraw(const TRenderContextInfo& rci) {
  // A material that ignores fog has taken it off for its drawing.
  FFogged = rci.GLStates.Contains(stFog) && FDepth.Read();
}

TFogDepthDraw::~TFogDepthDraw() {
  if (!FBegun) return;
  const GLApi& gl = GL();
  gl.glPopClientAttrib();
  gl.glPopAttrib();
  // Mesa's fog attributes leave the coordinate source out.
  gl.glFogi(GL_FOG_COORDINATE_SOURCE_EXT, FSource);
}

bool TFogDepthDraw::Begin(const float* first, std::size_t count, std::size_t stride) {
  if (!FFogged || FBegun || count == 0) return false;
  const float offset = FDepth.Compute(first, count, stride);
  if (offset <= 0) return false;
  FBegun = true;
  const GLApi& gl = GL();
  // The fog's range and source, and the arrays, come back at the end.
  gl.glGetIntegerv(GL_FOG_COORDINATE_SOURCE_EXT, &FSource);
  gl.glPushAttrib(GL_FOG_BIT);
  gl.glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  gl.glFogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FOG_COORDINATE_EXT);
  gl.glFogf(GL_FOG_START, FDepth.FogStart + offset);
  gl.glFogf(GL_FOG_END, FDepth.FogEnd + offset);
  gl.glFogCoordPointerEXT(GL_FLOAT, 0, FDepth.Coordinates.data());
  gl.glEnableClientState(GL_FOG_COORDINATE_ARRAY_EXT);
  return true;
}
