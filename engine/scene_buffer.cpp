/*
 * Renders a scene through a camera into a GL context, picks the objects under a rectangle with GL
 * selection mode, and renders into an off-screen picture. TGL3DSceneBuffer owns the context and
 * keeps a cache of GL capability states (FGLStates), which SetupRenderingContext forces back into
 * step with GL each frame. It also caches the projection and model-view matrices that the scene
 * reads while drawing. Each render, pick or picture runs inside a RenderScope, which activates the
 * context, marks the buffer as rendering and, on an exception, unwinds the GL stacks to their
 * depth at entry. Selection hits are decoded into a pick list that is kept sorted by its sort
 * type. TGLNonVisualViewer and TGLMemoryViewer wrap a buffer and destroy its context when the size
 * or a structural option changes, so that the memory viewer's next Render creates a new one.
 */
#include "engine/scene_buffer.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/gl_api.h"
#include "engine/gl_state_cache.h"
#include "engine/multitexture.h"
#include "engine/scene.h"
#include "engine/scene_node.h"
#include "platform/base/assertion.h"

CLIENT_DEFINE_CLASS(TGL3DSceneBuffer, TGLUpdateAbleObject)
CLIENT_DEFINE_CLASS(TGLNonVisualViewer, TComponent)
CLIENT_DEFINE_CLASS(TGLMemoryViewer, TGLNonVisualViewer)
CLIENT_REGISTER_CLASS(TGLMemoryViewer);

namespace {

// Case-insensitive for the ASCII letters only; other bytes compare as unsigned values, and a
// prefix sorts first. "Ab" against "aB" gives 0, "ab" against "abc" gives -1, and "Z" against "a"
// gives 1.
int CompareTextAscii(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : static_cast<unsigned char>(c); };
    if (lower(a[i]) != lower(b[i])) return lower(a[i]) < lower(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The largest selection buffer tried before picking gives up (words).
constexpr std::size_t kMaxSelectionWords = std::size_t{1} << 24;

}  // namespace

// --- Pick list -----------------------------------------------------------------

void TGLPickList::AddHit(TPickRecord record) {
  // The whole list is sorted again after each hit. stable_sort keeps hits with equal keys in the
  // order they were added, and the default case keeps plain arrival order.
  FHits.push_back(std::move(record));
  switch (FSortType) {
    case psName:
      std::stable_sort(FHits.begin(), FHits.end(), [](const TPickRecord& a, const TPickRecord& b) {
        return CompareTextAscii(a.AObject->GetName(), b.AObject->GetName()) < 0;
      });
      break;
    case psMinDepth:
      std::stable_sort(FHits.begin(), FHits.end(),
                       [](const TPickRecord& a, const TPickRecord& b) { return a.ZNear < b.ZNear; });
      break;
    // For hits from DecodeSelectionBuffer the depths lie in [0, 1], so the rounded span is 0 or 1
    // (a span of 0.5 already rounds to 1). Hits inside each of these two groups stay in arrival
    // order.
    case psMaxDepth:
      std::stable_sort(FHits.begin(), FHits.end(), [](const TPickRecord& a, const TPickRecord& b) {
        return std::lround(a.ZFar - a.ZNear) < std::lround(b.ZFar - b.ZNear);
      });
      break;
    default:
      break;
  }
}

// Each record is a name count, the minimum and maximum window depth, then that many names. The
// first name is looked up as an object's pick id and the rest become its sub-objects: {2, zMin,
// zMax, 7, 3} gives the object with pick id 7 and sub-objects {3}. Decoding stops at the first
// record that does not fit in size words. Records with no names or an unknown id are skipped, but
// they are still stepped over.
void DecodeSelectionBuffer(const GLuint* buffer, std::size_t size, int hits, TGLPickList& list) {
  list.Clear();
  list.SetCapacity(hits);
  std::size_t at = 0;
  for (int hit = 0; hit < hits; ++hit) {
    if (at + 3 > size) break;
    const GLuint names = buffer[at];
    // Since at + 3 <= size here, size - at - 3 cannot wrap below zero.
    if (names > size - at - 3) break;  // a record that runs past the buffer
    const GLuint zMin = buffer[at + 1];
    const GLuint zMax = buffer[at + 2];
    const GLuint* name = buffer + at + 3;
    at += 3 + names;
    // A hit drawn before any object loaded its name has no object.
    if (names == 0) continue;
    TGLBaseSceneObject* object = TGLBaseSceneObject::FindByPickId(name[0]);
    if (!object) continue;
    TPickRecord record;
    record.AObject = object;
    record.SubObjects.assign(name + 1, name + names);
    // Shifting right by one leaves at most 2147483647, so the quotient maps the unsigned depth
    // range onto [0, 1].
    record.ZNear = static_cast<float>((zMin >> 1) / 2147483647.0);
    record.ZFar = static_cast<float>((zMax >> 1) / 2147483647.0);
    list.AddHit(std::move(record));
  }
}

// --- Scene buffer ------------------------------------------------------------------

namespace {

// The rendering flag and the context's activation for one render; what a
// failure half-way leaves is undone here, so that the next frame starts
// where this one did.
class RenderScope {
public:
  // exceptions_ records the exceptions already in flight, so the destructor recovers only from one
  // thrown during this scope. The stack depths are read after activation because they belong to
  // the context that was just made current.
  RenderScope(bool& rendering, TGLContext& context, std::vector<TMatrix>& stack)
      : rendering_(rendering), context_(context), stack_(stack), exceptions_(std::uncaught_exceptions()) {
    context_.Activate();
    // Set after Activate: if Activate throws, the constructor does not finish, no destructor runs
    // and the flag stays false.
    rendering_ = true;
    const GLApi& gl = GL();
    gl.glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelViewDepth_);
    gl.glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth_);
    gl.glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attribDepth_);
  }
  // Recovery runs first, while the context is still current; only then is the flag cleared and the
  // context deactivated.
  ~RenderScope() {
    if (std::uncaught_exceptions() > exceptions_) Recover();
    rendering_ = false;
    context_.Deactivate();
  }
  RenderScope(const RenderScope&) = delete;
  RenderScope& operator=(const RenderScope&) = delete;

private:
  // Mid-frame failure: close a primitive left open, leave selection mode,
  // pop what the frame pushed and drop the errors all this raises.
  void Recover() {
    const GLApi& gl = GL();
    // Most GL calls are errors between glBegin and glEnd, so an open primitive is closed before
    // the queries below. The error that glEnd raises when no primitive was open is dropped right
    // after.
    gl.glEnd();
    DropErrors();
    GLint mode = GL_RENDER;
    gl.glGetIntegerv(GL_RENDER_MODE, &mode);
    if (mode != GL_RENDER) gl.glRenderMode(GL_RENDER);
    PopTo(GL_ATTRIB_STACK_DEPTH, attribDepth_, [] { GL().glPopAttrib(); });
    gl.glMatrixMode(GL_PROJECTION);
    PopTo(GL_PROJECTION_STACK_DEPTH, projectionDepth_, [] { GL().glPopMatrix(); });
    gl.glMatrixMode(GL_MODELVIEW);
    PopTo(GL_MODELVIEW_STACK_DEPTH, modelViewDepth_, [] { GL().glPopMatrix(); });
    DropErrors();
    // The buffer's own model-view stack is emptied as well, so the next frame's pushes start from
    // nothing.
    stack_.clear();
  }
  template <class Pop>
  static void PopTo(GLenum depthName, GLint depth, Pop pop) {
    GLint now = depth;
    GL().glGetIntegerv(depthName, &now);
    for (; now > depth; --now) pop();
  }
  static void DropErrors() {
    // At most eight reads, so the loop ends even if the context keeps reporting errors.
    for (int i = 0; i < 8 && GL().glGetError() != GL_NO_ERROR; ++i) {
    }
  }

  bool& rendering_;
  TGLContext& context_;
  std::vector<TMatrix>& stack_;
  int exceptions_;
  GLint modelViewDepth_ = 1, projectionDepth_ = 1, attribDepth_ = 0;
};

// GL's own start values of the cached capabilities: only dithering is on.
TGLStates FreshContextStates() {
  TGLStates states;
  states.Include(stDither);
  return states;
}

// Issues the GL call whatever the cache holds, then sets the cache to match.
void ForceGLState(TGLStates& states, TGLState state, bool on) {
  if (on) {
    GL().glEnable(GLStateToEnum(state));
    states.Include(state);
  } else {
    GL().glDisable(GLStateToEnum(state));
    states.Exclude(state);
  }
}

}  // namespace

// The ambient light starts at clrGray20; SetupRenderingContext sends it to GL each frame.
TGL3DSceneBuffer::TGL3DSceneBuffer(TPersistent* owner)
    : TGLUpdateAbleObject(owner),
      FAmbientColor(std::make_unique<TGLColor>(this, clrGray20)),
      FFogEnvironment(std::make_unique<TGLFogEnvironment>(this)) {}

TGL3DSceneBuffer::~TGL3DSceneBuffer() {
  // Walks a copy, so the loop is unaffected if a scene's UnregisterBuffer changes FScenes.
  for (TGL3DScene* scene : std::vector<TGL3DScene*>(FScenes)) scene->UnregisterBuffer(this);
  if (FCamera) FCamera->DetachViewer(this);
  FCamera = nullptr;
  DestroyRenderingContext();
}

int TGL3DSceneBuffer::RequestedDepthBits() const {
  // The precision's ordinal picks the bits: 0 and 2 request 24, 1 requests 16 and 3 requests 32.
  const int bits[] = {24, 16, 24, 32};
  return bits[FDepthPrecision];
}

int TGL3DSceneBuffer::RequestedStencilBits() const { return (FContextOptions & roStencilBuffer) ? 8 : 0; }

void TGL3DSceneBuffer::ApplyContextOptions(TGLContext& context) const {
  TGLRCOptions options = 0;
  if (FContextOptions & roDoubleBuffer) options |= rcoDoubleBuffered;
  if (FContextOptions & roStereo) options |= rcoStereo;
  context.SetOptions(options);
  int colorBits = 24;
  // A context without a colour buffer gets 0 colour bits whatever FColorDepth says; otherwise it
  // gets 24, unless 8 or 16 bits are chosen.
  if (FContextOptions & roNoColorBuffer)
    colorBits = 0;
  else if (FColorDepth == cd8bits)
    colorBits = 8;
  else if (FColorDepth == cd16bits)
    colorBits = 16;
  context.SetColorBits(colorBits);
  context.SetDepthBits(RequestedDepthBits());
  context.SetStencilBits(RequestedStencilBits());
  context.SetAlphaBits((FContextOptions & roDestinationAlpha) ? 8 : 0);
  context.SetAccumBits(0);
  context.SetAuxBuffers(0);
  context.SetAntiAliasing(FAntiAliasing);
}

// Any previous context is destroyed first. OnPrepareGLContext runs after the options are applied,
// so a handler can change them before the context is made. A memory context takes the current
// viewport size. The new context reaches FRenderingContext only at the end: if creation or the
// version check throws, the buffer is left without a context and the unique_ptr frees the new one.
void TGL3DSceneBuffer::CreateRenderingContext(TGLOutputDevice device, bool memory, TGLContext* sharePartner) {
  DestroyRenderingContext();
  TGLContextManager* manager = GLContextManager();
  std::unique_ptr<TGLContext> context = manager ? manager->CreateContext() : nullptr;
  if (!context) throw EGLContext("Failed to create RenderingContext.");
  ApplyContextOptions(*context);
  if (OnPrepareGLContext) OnPrepareGLContext(*context);
  if (memory)
    context->CreateMemoryContext(device, FViewport.Width, FViewport.Height, 1, sharePartner);
  else
    context->CreateContext(device, sharePartner);
  context->Activate();
  // Holds the context object itself, not the pointer, so it still deactivates that context after
  // ownership moves into FRenderingContext. On a throw it runs before the context is freed.
  struct Deactivate {
    TGLContext& c;
    ~Deactivate() { c.Deactivate(); }
  } deactivate{*context};
  const GLApi& gl = GL();
  if (gl.VersionMajor < 1 || (gl.VersionMajor == 1 && gl.VersionMinor < 1))
    throw EOpenGLError("Need at least OpenGL version 1.1");
  gl.glViewport(0, 0, FViewport.Width, FViewport.Height);
  // A new context starts with GL's defaults, so the state cache is reset to them before
  // SetupRenderingContext forces the states it wants.
  FGLStates = FreshContextStates();
  SetupRenderingContext();
  const TVector4f bg = ConvertWinColor(FBackgroundColor, 1.0f);
  gl.glClearColor(bg[0], bg[1], bg[2], 1.0f);
  FRenderingContext = std::move(context);
}

void TGL3DSceneBuffer::DestroyRenderingContext() {
  if (!FRenderingContext) return;
  // The buffer leaves its camera's scene before its context goes.
  if (FCamera && FCamera->GetScene()) FCamera->GetScene()->UnregisterBuffer(this);
  FRenderingContext->DestroyContext();
  FRenderingContext.reset();
}

// Sizes are clamped to at least 1, so Resize(0, 480) gives 1 x 480. The GL viewport is set only
// when a context exists, and no change notification is sent, unlike SetViewPort.
void TGL3DSceneBuffer::Resize(int width, int height) {
  FViewport.Width = std::max(width, 1);
  FViewport.Height = std::max(height, 1);
  if (FRenderingContext) {
    FRenderingContext->Activate();
    GL().glViewport(0, 0, FViewport.Width, FViewport.Height);
    FRenderingContext->Deactivate();
  }
}

void TGL3DSceneBuffer::SetViewPort(int x, int y, int width, int height) {
  FViewport = {x, y, width, height};
  NotifyChange(this);
}

// Called when a context is created, at the start of each Render, and for the picture that
// RenderToBitmap draws.
void TGL3DSceneBuffer::SetupRenderingContext() {
  const GLApi& gl = GL();
  gl.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, FAmbientColor->GetAsAddress());
  gl.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, (FContextOptions & roTwoSideLighting) ? 1 : 0);
  // Sent whatever the cache thinks: this is where the cache and GL are
  // brought back into step once per frame.
  ForceGLState(FGLStates, stNormalize, true);
  ForceGLState(FGLStates, stDepthTest, FDepthTest);
  ForceGLState(FGLStates, stCullFace, FFaceCulling);
  ForceGLState(FGLStates, stLighting, FLighting);
  ForceGLState(FGLStates, stFog, FFogEnable);
  GLint blueBits = 8;
  gl.glGetIntegerv(GL_BLUE_BITS, &blueBits);
  // Dithering is on only for colour buffers with fewer than 8 blue bits; the default of 8 stands
  // if the query writes nothing.
  ForceGLState(FGLStates, stDither, blueBits < 8);
  // What every scene pass leaves behind, and so what the next one starts
  // from; a fresh context (a bitmap's, a view's first frame) starts from it
  // too, or a blending material writes the depth of its clear texels.
  ForceGLState(FGLStates, stBlend, false);
  ForceGLState(FGLStates, stTexture2D, false);
  ForceGLState(FGLStates, stAlphaTest, true);
  gl.glAlphaFunc(GL_GREATER, 0.0f);
  gl.glDepthFunc(GL_LEQUAL);
  gl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  switch (FShadeModel) {
    case smDefault:
    case smSmooth:
      gl.glShadeModel(GL_SMOOTH);
      break;
    case smFlat:
      gl.glShadeModel(GL_FLAT);
      break;
    default:
      CLIENT_ASSERT(false, "Unknown shade model");
  }
}

void TGL3DSceneBuffer::ClearBuffers() {
  GLbitfield mask = 0;
  // Either option leaves the colour buffer uncleared; the stencil buffer is cleared whenever one
  // was requested.
  if (FContextOptions & (roNoColorBuffer | roNoColorBufferClear))
    mask = GL_DEPTH_BUFFER_BIT;
  else
    mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
  if (FContextOptions & roStencilBuffer) mask |= GL_STENCIL_BUFFER_BIT;
  GL().glClear(mask);
}

TMatrix TGL3DSceneBuffer::ReadMatrix(GLenum which) const {
  TMatrix m;
  // The 16 floats are written from m[0].V onward, in GL's column-major order.
  GL().glGetFloatv(which, m[0].V);
  return m;
}

// The projection is identity, narrowed to pickRect when picking, and kept as
// FBaseProjectionMatrix. The camera's projection goes on top and is kept as FProjectionMatrix,
// which equals the base without a camera. The model-view is the camera's view, kept as
// FModelViewMatrix; the camera first becomes its scene's current camera.
void TGL3DSceneBuffer::SetupViewMatrices(const TRectangle& viewport, int DPI, const TGLRect* pickRect) {
  const GLApi& gl = GL();
  gl.glMatrixMode(GL_PROJECTION);
  gl.glLoadIdentity();
  if (pickRect) {
    const GLint view[4] = {0, 0, viewport.Width, viewport.Height};
    const int cx = (pickRect->Left + pickRect->Right) / 2;
    // Pick rectangles use top-down window coordinates, while GL's run bottom-up. With a 600-pixel
    // viewport, Top 99 and Bottom 101, the centre row is 600 - 100 = 500.
    const int cy = viewport.Height - (pickRect->Top + pickRect->Bottom) / 2;
    gl.gluPickMatrix(cx, cy, std::abs(pickRect->Right - pickRect->Left), std::abs(pickRect->Bottom - pickRect->Top),
                     const_cast<GLint*>(view));
  }
  FBaseProjectionMatrix = ReadMatrix(GL_PROJECTION_MATRIX);
  if (FCamera) {
    FCamera->ApplyProjection(viewport, viewport.Width, viewport.Height, DPI);
    FProjectionMatrix = ReadMatrix(GL_PROJECTION_MATRIX);
  } else {
    FProjectionMatrix = FBaseProjectionMatrix;
  }
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glLoadIdentity();
  if (FCamera) {
    if (FCamera->GetScene()) FCamera->GetScene()->SetCurrentCamera(FCamera);
    FCamera->Apply();
    FCameraAbsolutePosition = FCamera->GetAbsolutePosition();
  }
  FModelViewMatrix = ReadMatrix(GL_MODELVIEW_MATRIX);
}

// Runs ViewerBeforeRender, BeforeRender, the scene pass and PostRender, in that order. Without a
// camera or a scene, only the events fire.
void TGL3DSceneBuffer::RenderPass(TDrawState drawState, TGLBaseSceneObject* baseObject) {
  SetupViewMatrices(FViewport, FRenderDPI, nullptr);
  xgl::MapTexCoordToMain();
  if (ViewerBeforeRender) ViewerBeforeRender(this);
  if (BeforeRender) BeforeRender(this);
  TGL3DScene* scene = FCamera ? FCamera->GetScene() : nullptr;
  if (scene) {
    GLint maxLights = 8;
    GL().glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    // The scene gets the number of lights GL offers, or 8 if the query writes nothing.
    scene->SetupLights(maxLights);
    if (FFogEnable) {
      SetGLState(FGLStates, stFog);
      // Into the context this pass draws in: a bitmap's has a fog state of
      // its own.
      FFogEnvironment->ApplyFog(CurrentGLContext());
    } else {
      UnSetGLState(FGLStates, stFog);
    }
    scene->RenderPass(*this, FViewport.Width, FViewport.Height, drawState, baseObject);
  }
  if (PostRender) PostRender(this);
  // Every PushModelViewMatrix of the pass must be popped. An unbalanced stack is emptied before
  // the assertion, so the next pass starts clean.
  if (!FModelViewMatrixStack.empty()) {
    FModelViewMatrixStack.clear();
    RaiseAssertion("Unbalance Push/PopModelViewMatrix.", __FILE__, __LINE__);
  }
}

// Does nothing while a render, pick or picture is already in progress, or without a context. The
// buffer registers with its camera's scene each frame.
void TGL3DSceneBuffer::Render(TGLBaseSceneObject* baseObject) {
  if (FRendering || !FRenderingContext) return;
  if (FCamera && FCamera->GetScene()) {
    FCamera->GetAbsoluteMatrix();
    FCamera->GetScene()->RegisterBuffer(this);
  }
  {
    RenderScope scope(FRendering, *FRenderingContext, FModelViewMatrixStack);
    if (FFrameCount == 0) FFirstFrameTime = std::chrono::steady_clock::now();
    FRenderDPI = 96;
    ClearGLError();
    SetupRenderingContext();
    const TVector4f bg = ConvertWinColor(FBackgroundColor, FBackgroundAlpha);
    GL().glClearColor(bg[0], bg[1], bg[2], bg[3]);
    ClearBuffers();
    RaiseOnGLError();
    RenderPass(rdsRendering, baseObject);
    RaiseOnGLError();
    FRenderingContext->SwapBuffers();
    ++FFrameCount;
    // The frame rate counts the frames since the first frame after a reset: 120 frames over 2.0 s
    // give 60.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - FFirstFrameTime).count();
    if (elapsed > 0) FFramesPerSecond = static_cast<float>(FFrameCount / elapsed);
    RaiseOnGLError();
  }
  // Fires after the scope has ended, so the scope has already deactivated the context.
  if (AfterRender) AfterRender(this);
}

// With the count at 0, the next Render restarts the clock.
void TGL3DSceneBuffer::ResetPerformanceMonitor() {
  FFrameCount = 0;
  FFirstFrameTime = {};
}

// Returns without touching the list when there is no camera or no context. Selection uses the same
// context and cached matrices as rendering; the GL projection and the cached projection matrices
// are put back afterwards.
void TGL3DSceneBuffer::PickInRectangle(const TGLRect& rect, TGLPickList& pickList, int objectCountGuess) {
  if (!FCamera) return;
  CLIENT_ASSERT(!FRendering, "Already rendering");
  if (!FRenderingContext) return;
  TGL3DScene* scene = FCamera->GetScene();
  RenderScope scope(FRendering, *FRenderingContext, FModelViewMatrixStack);
  const GLApi& gl = GL();
  const TMatrix projection = ReadMatrix(GL_PROJECTION_MATRIX);
  const TMatrix savedProjection = FProjectionMatrix, savedBase = FBaseProjectionMatrix;
  struct RestoreProjection {
    TGL3DSceneBuffer& buffer;
    const TMatrix& gl;
    const TMatrix& projection;
    const TMatrix& base;
    ~RestoreProjection() {
      GL().glMatrixMode(GL_PROJECTION);
      GL().glLoadMatrixf(gl[0].V);
      GL().glMatrixMode(GL_MODELVIEW);
      buffer.FProjectionMatrix = projection;
      buffer.FBaseProjectionMatrix = base;
    }
  } restore{*this, projection, savedProjection, savedBase};
  xgl::MapTexCoordToMain();
  SetupViewMatrices(FViewport, FRenderDPI, &rect);
  // The buffer grows until GL reports no overflow, which it signals with a negative hit count. A
  // guess of 64 first gives GL 4 x 128 = 512 words, then 1024, and so on. The assertion stops
  // growth past 2^24 words, and the vector holds 32 words more than GL is told.
  std::size_t n = static_cast<std::size_t>(std::max(8, objectCountGuess));
  std::vector<GLuint> selection;
  GLint hits = -1;
  do {
    n *= 2;
    const std::size_t words = 4 * n + 32;  // n x 16 + 128 bytes
    CLIENT_ASSERT(words <= kMaxSelectionWords, "Selection buffer overflow");
    selection.assign(words, 0);
    gl.glSelectBuffer(static_cast<GLsizei>(4 * n), selection.data());
    gl.glRenderMode(GL_SELECT);
    gl.glInitNames();
    gl.glPushName(0);
    FRenderDPI = 96;
    // Without a scene GL records nothing, and the loop ends with no hits.
    if (scene) scene->RenderPass(*this, FViewport.Width, FViewport.Height, rdsPicking, nullptr);
    gl.glFlush();
    hits = gl.glRenderMode(GL_RENDER);
  } while (hits < 0);
  // Decoded only within the words GL was given.
  DecodeSelectionBuffer(selection.data(), 4 * n, hits, pickList);
}

std::unique_ptr<TGLPickList> TGL3DSceneBuffer::PickListInRectangle(const TGLRect& rect, int objectCountGuess) {
  // Sorted nearest first, so Hit(0) is the closest object.
  auto list = std::make_unique<TGLPickList>(psMinDepth);
  PickInRectangle(rect, *list, objectCountGuess);
  return list;
}

TGLBaseSceneObject* TGL3DSceneBuffer::GetPickedObject(int x, int y) {
  // A 2 x 2 pixel rectangle around the point.
  auto list = PickListInRectangle({x - 1, y - 1, x + 1, y + 1}, 64);
  return list->GetCount() > 0 ? list->Hit(0) : nullptr;
}

// Draws into a new off-screen context of the picture's size (at least 1 x 1): single-buffered, 32
// colour and 8 alpha bits, no anti-aliasing. It then reads the result back as top-down BGRA, 4
// bytes a pixel. A DPI of 0 or less means 96. The buffer's state cache and viewport are restored
// afterwards, also on a throw.
void TGL3DSceneBuffer::RenderToBitmap(RasterBuffer& bitmap, int DPI) {
  CLIENT_ASSERT(!FRendering, "Already rendering");
  const int width = std::max(bitmap.Width, 1), height = std::max(bitmap.Height, 1);
  TGLContextManager* manager = GLContextManager();
  std::unique_ptr<TGLContext> context = manager ? manager->CreateContext() : nullptr;
  if (!context) throw EGLContext("Failed to create RenderingContext.");
  ApplyContextOptions(*context);
  context->SetOptions(context->GetOptions() & static_cast<TGLRCOptions>(~rcoDoubleBuffered));
  context->SetColorBits(32);
  context->SetAlphaBits(8);
  context->SetAntiAliasing(aaNone);
  // Sharing with the buffer's own context keeps the display lists valid in
  // both, so nothing has to be purged and rebuilt around the picture.
  context->CreateMemoryContext(0, width, height, 1, FRenderingContext.get());
  struct FreeContext {
    std::unique_ptr<TGLContext>& c;
    ~FreeContext() {
      if (c->GetActive()) c->SetActive(false);
      c->DestroyContext();
    }
  } freeContext{context};
  // The bitmap context starts from GL's defaults; the buffer's own
  // context keeps the states it has.
  struct KeepStates {
    TGLStates& states;
    TGLStates saved;
    ~KeepStates() { states = saved; }
  } keepStates{FGLStates, FGLStates};
  FGLStates = FreshContextStates();
  {
    RenderScope scope(FRendering, *context, FModelViewMatrixStack);
    const GLApi& gl = GL();
    SetupRenderingContext();
    const TVector4f bg = ConvertWinColor(FBackgroundColor, 1.0f);
    gl.glClearColor(bg[0], bg[1], bg[2], 1.0f);
    gl.glViewport(0, 0, width, height);
    ClearBuffers();
    // The context is new, so the caches for polygon mode, material colours and texture bindings
    // are reset.
    ResetGLPolygonModeCache();
    ResetGLMaterialColors();
    ResetGLTextureBindings();
    FRenderDPI = DPI > 0 ? DPI : 96;
    const TRectangle saved = FViewport;
    struct RestoreViewport {
      TRectangle& viewport;
      TRectangle saved;
      ~RestoreViewport() { viewport = saved; }
    } restoreViewport{FViewport, saved};
    FViewport = {0, 0, width, height};
    // The bitmap context has its own fog state.
    FFogEnvironment->NotifyChange(this);
    RenderPass(rdsBitmap, nullptr);
    gl.glFinish();
    bitmap.Width = width;
    bitmap.Height = height;
    bitmap.Pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    std::vector<std::uint8_t> rows(bitmap.Pixels.size());
    // Rows are read packed, width x 4 bytes each, which matches the stride used below.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    // GL's rows run bottom-up; the picture's top-down.
    const size_t stride = static_cast<size_t>(width) * 4;
    // For a height of 3, picture row 0 comes from GL row 2, and row 2 from GL row 0.
    for (int y = 0; y < height; ++y)
      std::copy_n(rows.data() + static_cast<size_t>(height - 1 - y) * stride, stride,
                  bitmap.Pixels.data() + static_cast<size_t>(y) * stride);
    RaiseOnGLError();
  }
  // Fog goes to the real context again at its next frame.
  FFogEnvironment->NotifyChange(this);
  if (AfterRender) AfterRender(this);
}

// The current matrix is saved and m takes its place; RenderPass requires each push to be popped
// before the pass ends.
void TGL3DSceneBuffer::PushModelViewMatrix(const TMatrix& m) {
  FModelViewMatrixStack.push_back(FModelViewMatrix);
  FModelViewMatrix = m;
}

void TGL3DSceneBuffer::PopModelViewMatrix() {
  CLIENT_ASSERT(!FModelViewMatrixStack.empty(), "Unbalanced PopModelViewMatrix");
  FModelViewMatrix = FModelViewMatrixStack.back();
  FModelViewMatrixStack.pop_back();
}

// Only a camera that is in a scene is kept; any other leaves the buffer without a camera. The old
// camera's scene drops the buffer first, and the old camera detaches it. A change notification
// follows whenever the camera differs.
void TGL3DSceneBuffer::SetCamera(TGLCamera* camera) {
  if (camera == FCamera) return;
  if (FCamera) {
    if (FCamera->GetScene()) FCamera->GetScene()->UnregisterBuffer(this);
    FCamera->DetachViewer(this);
  }
  FCamera = nullptr;
  if (camera && camera->GetScene()) {
    FCamera = camera;
    FCamera->AttachViewer(this);
    if (!FCamera->IsDestroying()) FCamera->TransformationChanged();
  }
  NotifyChange(this);
}

// The camera is dropped only if it belongs to the scene that goes.
void TGL3DSceneBuffer::SceneDestroyed(TGL3DScene* scene) {
  if (FCamera && FCamera->GetScene() == scene) {
    FCamera->DetachViewer(this);
    FCamera = nullptr;
  }
  RegisteredWith(scene, false);
}

void TGL3DSceneBuffer::RegisteredWith(TGL3DScene* scene, bool registered) {
  // Removes every entry for the scene, then adds one if registered, so each scene appears at most
  // once.
  FScenes.erase(std::remove(FScenes.begin(), FScenes.end(), scene), FScenes.end());
  if (registered) FScenes.push_back(scene);
}

// Setters for what SetupRenderingContext and Render apply each frame: an equal value is ignored,
// and any other fires OnChange through NotifyChange.
#define CLIENT_BUFFER_SETTER(Name, Field, Type) \
  void TGL3DSceneBuffer::Set##Name(Type value) { \
    if (value == Field) return;                  \
    Field = value;                               \
    NotifyChange(this);                          \
  }
CLIENT_BUFFER_SETTER(BackgroundColor, FBackgroundColor, TColor)
CLIENT_BUFFER_SETTER(BackgroundAlpha, FBackgroundAlpha, float)
CLIENT_BUFFER_SETTER(FaceCulling, FFaceCulling, bool)
CLIENT_BUFFER_SETTER(FogEnable, FFogEnable, bool)
CLIENT_BUFFER_SETTER(Lighting, FLighting, bool)
CLIENT_BUFFER_SETTER(DepthTest, FDepthTest, bool)
CLIENT_BUFFER_SETTER(ShadeModel, FShadeModel, TGLShadeModel)
#undef CLIENT_BUFFER_SETTER

#define CLIENT_BUFFER_STRUCTURAL_SETTER(Name, Field, Type) \
  void TGL3DSceneBuffer::Set##Name(Type value) {            \
    if (value == Field) return;                             \
    Field = value;                                          \
    if (OnStructuralChange) OnStructuralChange(this);       \
  }
CLIENT_BUFFER_STRUCTURAL_SETTER(ContextOptions, FContextOptions, TContextOptions)
CLIENT_BUFFER_STRUCTURAL_SETTER(AntiAliasing, FAntiAliasing, TGLAntiAliasing)
CLIENT_BUFFER_STRUCTURAL_SETTER(DepthPrecision, FDepthPrecision, TGLDepthPrecision)
CLIENT_BUFFER_STRUCTURAL_SETTER(ColorDepth, FColorDepth, TGLColorDepth)
#undef CLIENT_BUFFER_STRUCTURAL_SETTER

void TGL3DSceneBuffer::SetAmbientColor(const TGLColor* color) {
  // A null colour is ignored; otherwise its values are copied.
  if (color) FAmbientColor->Assign(color);
}

void TGL3DSceneBuffer::SetFogEnvironment(const TGLFogEnvironment* fog) {
  if (fog) FFogEnvironment->Assign(fog);
}

// The sender is ignored; OnChange always receives the buffer.
void TGL3DSceneBuffer::NotifyChange(TObject* sender) {
  if (OnChange) OnChange(this);
}

// --- Memory viewer --------------------------------------------------------------------

TGLNonVisualViewer::TGLNonVisualViewer(TComponent* owner)
    : TComponent(owner), FBuffer(std::make_unique<TGL3DSceneBuffer>(this)) {
  // The buffer starts at the viewer's width and height, and its events are routed to the viewer's
  // handlers.
  FBuffer->Resize(FWidth, FHeight);
  FBuffer->OnChange = [this](TObject*) { DoBufferChange(); };
  FBuffer->OnStructuralChange = [this](TObject*) { DoBufferStructuralChange(); };
  FBuffer->OnPrepareGLContext = [this](TGLContext& context) { DoPrepareGLContext(context); };
}

TGLNonVisualViewer::~TGLNonVisualViewer() {
  // The buffer outlives nothing of ours that its events would reach.
  FBuffer->OnChange = nullptr;
  FBuffer->OnStructuralChange = nullptr;
  FBuffer->OnPrepareGLContext = nullptr;
}

// Sizes below 1 become 1. A changed size destroys the context, which was made at the old size, so
// the next memory render makes one at the new size.
void TGLNonVisualViewer::SetWidth(int value) {
  value = std::max(value, 1);
  if (value == FWidth) return;
  FWidth = value;
  FBuffer->DestroyRenderingContext();
  FBuffer->Resize(FWidth, FHeight);
}

void TGLNonVisualViewer::SetHeight(int value) {
  value = std::max(value, 1);
  if (value == FHeight) return;
  FHeight = value;
  FBuffer->DestroyRenderingContext();
  FBuffer->Resize(FWidth, FHeight);
}

// Context options, anti-aliasing, depth precision and colour depth are fixed when a context is
// created, so a change destroys the context for the memory viewer's next Render to recreate.
void TGLNonVisualViewer::DoBufferStructuralChange() { FBuffer->DestroyRenderingContext(); }

TGLMemoryViewer::TGLMemoryViewer(TComponent* owner) : TGLNonVisualViewer(owner) {}

TGLMemoryViewer::~TGLMemoryViewer() = default;

// The off-screen context is made, at the viewer's size, on the first render or after it was
// destroyed.
void TGLMemoryViewer::Render(TGLBaseSceneObject* baseObject) {
  TGL3DSceneBuffer* buffer = GetBuffer();
  if (!buffer->HasRenderingContext()) {
    buffer->Resize(GetWidth(), GetHeight());
    buffer->CreateRenderingContext(0, true);
  }
  buffer->Render(baseObject);
}

// Copies a rectangle of the buffer's colour buffer, from (xSrc, ySrc), into the texture bound as
// target on unit 0, at (xDest, yDest). Does nothing without a context.
void TGLMemoryViewer::CopyColorBufferToTexture(GLuint textureName, GLenum target, int xSrc, int ySrc, int width,
                                               int height, int xDest, int yDest) {
  TGLContext* context = GetBuffer()->GetRenderingContext();
  if (!context) return;
  context->Activate();
  struct Deactivate {
    TGLContext* c;
    ~Deactivate() { c->Deactivate(); }
  } deactivate{context};
  SetGLCurrentTexture(0, target, textureName);
  GL().glCopyTexSubImage2D(target, 0, xDest, yDest, xSrc, ySrc, width, height);
}
