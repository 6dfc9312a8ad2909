#pragma once
// Sends generated geometry to GL in immediate mode: one glBegin/glEnd per
// batch, a normal only where it changes, texture coordinates through the
// multitexture mapping so that every mapped unit receives them.

#include <span>

#include "engine/gl_api.h"
#include "objects/geometry_batch.h"

struct TRenderContextInfo;

struct EmitOptions {
  bool Normals = true;
  bool TexCoords = true;
};

GLenum PrimitiveKindToGL(PrimitiveKind kind);

void EmitGeometry(std::span<const GeometryBatch> batches, EmitOptions options = {});
void EmitGeometryBatch(const GeometryBatch& batch, EmitOptions options = {});

// As EmitGeometry, but geometry that reaches behind the eye in a linear fog
// is fogged by each point's depth (TFogDepthDraw): sent from arrays with
// the depths as fog coordinates, leaving GL's current normal, colour and
// texture point as the batches' last, as EmitGeometry does.
void EmitGeometryInFog(std::span<const GeometryBatch> batches, const TRenderContextInfo& rci, EmitOptions options = {});
