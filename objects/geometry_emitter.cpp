/*
 * Sends batches of generated vertices to GL. EmitGeometryBatch draws one batch between glBegin and
 * glEnd, and EmitGeometry does that for each batch in turn. EmitGeometryInFog takes the immediate
 * path unless the fog applies and some vertex lies behind the eye. In that case EmitArrays copies
 * every batch into one vertex array and a parallel colour array, and lets the fog object begin
 * over those positions. It then draws each batch as its own range with glDrawArrays and finally
 * resets GL's current colour, normal and texture point to what the immediate path would leave.
 */
#include "objects/geometry_emitter.h"

#include <cstddef>
#include <vector>

#include "engine/multitexture.h"
#include "engine/vector_geometry.h"
#include "objects/fog_depth.h"

GLenum PrimitiveKindToGL(PrimitiveKind kind) {
  switch (kind) {
    case PrimitiveKind::Quads:
      return GL_QUADS;
    case PrimitiveKind::QuadStrip:
      return GL_QUAD_STRIP;
    case PrimitiveKind::Triangles:
      return GL_TRIANGLES;
    case PrimitiveKind::TriangleStrip:
      return GL_TRIANGLE_STRIP;
    case PrimitiveKind::TriangleFan:
      return GL_TRIANGLE_FAN;
    case PrimitiveKind::Lines:
      return GL_LINES;
    case PrimitiveKind::LineStrip:
      return GL_LINE_STRIP;
  }
  // Reached only for a kind not listed above; such a batch is drawn as points.
  return GL_POINTS;
}

void EmitGeometryBatch(const GeometryBatch& batch, EmitOptions options) {
  const GLApi& gl = GL();
  gl.glBegin(PrimitiveKindToGL(batch.Kind));
  const TAffineVector* lastNormal = nullptr;
  // Colours are sent only when there is exactly one per vertex; otherwise the batch leaves GL's
  // current colour unchanged.
  const bool colors = batch.Colors.size() == batch.Vertices.size();
  for (std::size_t i = 0; i < batch.Vertices.size(); ++i) {
    const GeometryVertex& v = batch.Vertices[i];
    if (colors) gl.glColor4fv(batch.Colors[i].V);
    // The first vertex of a batch always sends its normal; later vertices send one only when it
    // differs from the last one sent. lastNormal points into the batch's own storage, which stays
    // valid for the whole loop.
    if (options.Normals && (!lastNormal || !AffineVectorEquals(*lastNormal, v.Normal))) {
      gl.glNormal3fv(v.Normal.V);
      lastNormal = &v.Normal;
    }
    if (options.TexCoords) xgl::TexCoord2f(v.Tex.S, v.Tex.T);
    gl.glVertex3fv(v.Position.V);
  }
  gl.glEnd();
}

void EmitGeometry(std::span<const GeometryBatch> batches, EmitOptions options) {
  for (const GeometryBatch& batch : batches) EmitGeometryBatch(batch, options);
}

namespace {

bool AnyBehind(std::span<const GeometryBatch> batches, const TFogDepthDraw& fog) {
  for (const GeometryBatch& batch : batches)
    for (const GeometryVertex& v : batch.Vertices)
      if (fog.Behind(v.Position.V)) return true;
  return false;
}

void EmitArrays(std::span<const GeometryBatch> batches, TFogDepthDraw& fog, EmitOptions options) {
  // One array for all batches, so that one offset raises all their depths.
  std::vector<GeometryVertex> vertices;
  std::vector<TVector4f> colours;
  bool coloured = false;
  // If any batch has colours, the colour array must line up with the vertex array index for index.
  for (const GeometryBatch& batch : batches) coloured |= !batch.Colors.empty();
  for (const GeometryBatch& batch : batches) {
    vertices.insert(vertices.end(), batch.Vertices.begin(), batch.Vertices.end());
    if (!coloured) continue;
    // A batch without a full colour set is padded with default-constructed entries so that later
    // batches stay aligned; its colour array is switched off when it is drawn.
    if (batch.Colors.size() == batch.Vertices.size())
      colours.insert(colours.end(), batch.Colors.begin(), batch.Colors.end());
    else
      colours.resize(vertices.size());
  }
  // With no vertices there is no front() to hand to the fog or to GL.
  if (vertices.empty()) return;
  constexpr GLsizei stride = sizeof(GeometryVertex);
  // The fog object gets the first position, the vertex count and the stride. When it declines, the
  // batches fall back to immediate mode with no fog coordinates.
  if (!fog.Begin(vertices.front().Position.V, vertices.size(), stride)) {
    EmitGeometry(batches, options);
    return;
  }
  const GLApi& gl = GL();
  gl.glVertexPointer(3, GL_FLOAT, stride, vertices.front().Position.V);
  gl.glEnableClientState(GL_VERTEX_ARRAY);
  if (options.Normals) {
    gl.glNormalPointer(GL_FLOAT, stride, vertices.front().Normal.V);
    gl.glEnableClientState(GL_NORMAL_ARRAY);
  }
  if (options.TexCoords) {
    xgl::TexCoordPointer(2, GL_FLOAT, stride, &vertices.front().Tex);
    xgl::EnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  // A stride of 0 means the colours are tightly packed, one TVector4f per vertex.
  if (coloured) gl.glColorPointer(4, GL_FLOAT, 0, colours.front().V);
  // first is the offset of the current batch's range in the combined array. Empty batches are
  // skipped without moving it, because they added no vertices.
  GLint first = 0;
  const GeometryBatch* lastColoured = nullptr;
  for (const GeometryBatch& batch : batches) {
    const auto count = static_cast<GLsizei>(batch.Vertices.size());
    if (count == 0) continue;
    // This local shadows the outer colours vector. It only decides whether this batch draws with
    // the colour array.
    const bool colours = batch.Colors.size() == batch.Vertices.size();
    if (colours) {
      gl.glEnableClientState(GL_COLOR_ARRAY);
      lastColoured = &batch;
    } else {
      gl.glDisableClientState(GL_COLOR_ARRAY);
    }
    gl.glDrawArrays(PrimitiveKindToGL(batch.Kind), first, count);
    first += count;
  }
  // After a draw from arrays GL's current values are unsettled: set them
  // as the immediate calls would have left them.
  const GeometryVertex& last = vertices.back();
  // The colour comes from the last batch that had colours, because in immediate mode a batch
  // without colours does not change the current colour. The normal and texture point come from the
  // very last vertex.
  if (lastColoured) gl.glColor4fv(lastColoured->Colors.back().V);
  if (options.Normals) gl.glNormal3fv(last.Normal.V);
  if (options.TexCoords) xgl::TexCoord2f(last.Tex.S, last.Tex.T);
}

}  // namespace

void EmitGeometryInFog(std::span<const GeometryBatch> batches, const TRenderContextInfo& rci, EmitOptions options) {
  TFogDepthDraw fog(rci);
  // Only fogged geometry with at least one point behind the eye needs per-point fog depths;
  // everything else is drawn in immediate mode.
  if (fog.Fogged() && AnyBehind(batches, fog)) {
    EmitArrays(batches, fog, options);
    return;
  }
  EmitGeometry(batches, options);
}
