/*
 * Draws a vertex list as one OpenGL primitive on every frame. The list, the primitive mode and the
 * vertex layout are set through the setters or Assign, and each change, including one the list
 * reports through OnNotifyChange, calls StructureChanged. BuildList saves the enable, polygon,
 * current and client-array state, points OpenGL at the vertex records for the vertex mode, shows
 * the fog helper the positions, draws, and then restores the state in reverse order.
 */
#include "objects/mesh.h"

#include "engine/gl_api.h"
#include "engine/gl_state_cache.h"
#include "objects/fog_depth.h"
#include "platform/base/assertion.h"

CLIENT_DEFINE_CLASS(TGLMesh, TGL3DSceneObject)
CLIENT_REGISTER_CLASS(TGLMesh);

// A value outside the six listed modes trips the assertion, and with assertions off it draws
// points.
GLenum MeshModeToGL(TMeshMode mode) {
  switch (mode) {
    case mmTriangleStrip:
      return GL_TRIANGLE_STRIP;
    case mmTriangleFan:
      return GL_TRIANGLE_FAN;
    case mmTriangles:
      return GL_TRIANGLES;
    case mmQuadStrip:
      return GL_QUAD_STRIP;
    case mmQuads:
      return GL_QUADS;
    case mmPolygon:
      return GL_POLYGON;
  }
  CLIENT_ASSERT(false);
  return GL_POINTS;
}

// A new mesh already holds one triangle through (1,0,0), (0,1,0) and (0,0,1), facing +Z.
TGLMesh::TGLMesh(TComponent* owner) : TGL3DSceneObject(owner), FVertices(std::make_unique<TVertexList>(this)) {
  const TAffineVector normal{0, 0, 1};
  FVertices->AddVertex({1, 0, 0}, normal, {0, 0, 0, 0}, {0, 0});
  FVertices->AddVertex({0, 1, 0}, normal, {0, 0, 0, 0}, {0, 0});
  FVertices->AddVertex({0, 0, 1}, normal, {0, 0, 0, 0}, {0, 0});
  FVertices->OnNotifyChange = [this](TObject*) { StructureChanged(); };
  // Drawn each frame from its arrays, not from a compiled list: a mesh that
  // reaches behind the eye in a fog sends the depths of this view.
  FObjectStyle |= sosDirectDraw;
}

TGLMesh::~TGLMesh() {
  // The list must not call back into a mesh that is going.
  FVertices->OnNotifyChange = nullptr;
}

void TGLMesh::SetVertices(const TVertexList* value) {
  FVertices->Assign(value);
  StructureChanged();
}

void TGLMesh::SetMode(TMeshMode value) {
  if (value == FMode) return;
  FMode = value;
  StructureChanged();
}

void TGLMesh::SetVertexMode(TVertexMode value) {
  if (value == FVertexMode) return;
  FVertexMode = value;
  StructureChanged();
}

void TGLMesh::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TGLMesh*>(source)) {
    FVertices->Assign(other->FVertices.get());
    FMode = other->FMode;
    FVertexMode = other->FVertexMode;
    StructureChanged();
    return;
  }
  TGL3DSceneObject::Assign(source);
}

void TGLMesh::BuildList(TRenderContextInfo& rci) {
  const GLApi& gl = GL();
  const GLenum primitive = MeshModeToGL(FMode);
  // Enable, polygon and current groups (0x2009), and the client arrays.
  gl.glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
  gl.glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  const TVertexList& v = *FVertices;
  constexpr GLsizei stride = sizeof(TVertexData);
  // Each interleaved format starts at the first field it names and steps one whole TVertexData
  // record, so those fields must sit in TVertexData in the order the format lists them.
  switch (FVertexMode) {
    case vmV:
      gl.glInterleavedArrays(GL_V3F, stride, v.FirstVertex());
      break;
    case vmVN:
      gl.glInterleavedArrays(GL_N3F_V3F, stride, v.FirstNormal());
      break;
    case vmVNC:
      gl.glInterleavedArrays(GL_C4F_N3F_V3F, stride, v.FirstColor());
      break;
    // Both modes send texture coordinates, colours, normals and positions from the start of the
    // data; stride 0 lets OpenGL take the format's own record size. Only vmVNCT turns colour
    // material on below.
    case vmVNCT:
    case vmVNT:
      gl.glInterleavedArrays(GL_T2F_C4F_N3F_V3F, 0, v.GetData());
      break;
    case vmVT:
      // The two pointers skip the normals and colours in each record; the client attribute pop
      // turns these arrays off again.
      gl.glTexCoordPointer(2, GL_FLOAT, stride, v.FirstTexPoint());
      gl.glVertexPointer(3, GL_FLOAT, stride, v.FirstVertex());
      gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      gl.glEnableClientState(GL_VERTEX_ARRAY);
      break;
  }
  if (FVertexMode == vmVNC || FVertexMode == vmVNCT) {
    // The vertex colours drive the ambient and diffuse material colours.
    gl.glEnable(GL_COLOR_MATERIAL);
    gl.glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    ResetGLMaterialColors();
  }
  {
    // Begin receives the first position, the count and the record stride, which are the same
    // positions glDrawArrays reads. The block ends the helper before the attribute pops.
    TFogDepthDraw fog(rci);
    if (fog.Fogged())
      fog.Begin(static_cast<const float*>(v.FirstVertex()), static_cast<std::size_t>(v.GetCount()), stride);
    gl.glDrawArrays(primitive, 0, v.GetCount());
  }
  gl.glPopClientAttrib();
  gl.glPopAttrib();
}
