/*
 * Holds the scene graph node and the scene root. Each node owns its children as raw pointers in
 * FChildren and keeps its local transform as position, direction, up, scaling and rotation
 * coordinates, from which the local, absolute and inverse absolute matrices are rebuilt lazily
 * under the FChanges flags. Coordinate edits go through CoordinateChanged to
 * TransformationChanged, which flags the subtree's matrices stale and tells the scene. Per-frame
 * progress reaches only subtrees whose FProgressingCount is above zero: counts are summed up the
 * parent chain, and each parent caches a list of its progressing children. A global pick-id table
 * maps 32-bit ids to live nodes, and DoProgress also uses it to spot children freed during a step.
 */
#include "engine/scene_node.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/behaviour.h"
#include "engine/binary_filer.h"
#include "engine/camera.h"
#include "engine/effects.h"
#include "engine/light_source.h"
#include "engine/matrix_geometry.h"
#include "engine/plane_geometry.h"
#include "engine/geometry_bb.h"
#include "engine/scene.h"
#include "engine/silhouette.h"
#include "engine/streams.h"
#include "engine/vector_geometry.h"
#include "platform/base/assertion.h"

CLIENT_DEFINE_CLASS(TGLBaseSceneObject, TGLUpdateAbleComponent)
CLIENT_DEFINE_CLASS(TGL3DSceneRootObject, TGLBaseSceneObject)

namespace {

// Pick ids: a GL name is 32 bits, an address is not.
struct PickIds {
  // Id to node; an entry is added in the node constructor and erased in its destructor.
  std::unordered_map<std::uint32_t, TGLBaseSceneObject*> objects;
  // Next candidate id. Zero is skipped so that zero can mean no object, as FindByPickId treats it.
  std::uint32_t next = 1;

  // Walks past zero and ids still held, so after the counter wraps a live node's id is not handed
  // out again; e.g. with next at 5 and 5 in use, 6 is returned and next becomes 7.
  std::uint32_t Take(TGLBaseSceneObject* object) {
    while (next == 0 || objects.count(next)) ++next;
    const std::uint32_t id = next++;
    objects.emplace(id, object);
    return id;
  }
};

// Function-local static, built on first use by the first node constructor.
PickIds& Picks() {
  static PickIds ids;
  return ids;
}

// Case-insensitive match folding only ASCII A to Z; other bytes must be equal. Different lengths
// fail at once.
bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Yields nothing for a missing or empty collection, so no data is written for it; otherwise the
// collection's binary filer bytes as a string.
std::optional<std::string> CollectionData(const TXCollection* collection) {
  if (!collection || collection->GetCount() == 0) return std::nullopt;
  TStringStream stream;
  TBinaryWriter writer(stream);
  collection->WriteToFiler(writer);
  return stream.DataString();
}

// Read into a fresh collection so that damaged data leaves the old one.
template <class Collection>
std::unique_ptr<Collection> CollectionFromData(TGLBaseSceneObject* owner, const std::string& data) {
  auto fresh = std::make_unique<Collection>(owner);
  TStringStream stream(data);
  TBinaryReader reader(stream);
  // The caller swaps its collection only by assigning the returned pointer after this returns.
  fresh->ReadFromFiler(reader);
  return fresh;
}

// Drops the w component.
TAffineVector Affine(const TVector4f& v) { return {v[0], v[1], v[2]}; }

// The pitch or turn angle of a direction, folded into -180..180 as the
// stored rotation angles expect.
float FoldAngle(float r, const TVector4f& direction) {
  // r comes from atan2 against a non-negative length, so it lies in -90..90; a negative x mirrors
  // it, e.g. r = 30 with x and y negative gives 150.
  if (direction[0] < 0) r = direction[1] < 0 ? 180.0f - r : -180.0f - r;
  return r;
}

}  // namespace

// Assigning a handler re-evaluates whether the node progresses, so it joins or leaves its
// ancestors' progressing counts.
NodeProgressEvent& NodeProgressEvent::operator=(TGLProgressEvent handler) {
  FHandler = std::move(handler);
  FNode.ProgressChanged();
  return *this;
}

// Defaults: position at the origin as a point, direction +Z, up +Y, scaling 1 on each axis,
// rotation zero; the pick id is taken last.
TGLBaseSceneObject::TGLBaseSceneObject(TComponent* owner)
    : TGLUpdateAbleComponent(owner),
      FPosition(std::make_unique<TGLCoordinates>(this, NullHmgPoint, csPoint)),
      FDirection(std::make_unique<TGLCoordinates>(this, ZHmgVector, csVector)),
      FUp(std::make_unique<TGLCoordinates>(this, YHmgVector, csVector)),
      FScaling(std::make_unique<TGLCoordinates>(this, XYZHmgVector, csVector)),
      FRotation(std::make_unique<TGLCoordinates>(this, NullHmgVector, csVector)) {
  FPickId = Picks().Take(this);
}

TGLBaseSceneObject::~TGLBaseSceneObject() {
  // The watcher hears Gone first and is then cleared, before children and collections are torn
  // down.
  TellWatcher(TSceneObjectChange::Gone);
  FWatcher = nullptr;
  // From here ProgressChanged returns at once, so tearing down collections does not touch
  // progressing counts.
  MarkDestroying();
  // Cameras below this node are removed first; their own children move up and are freed with the
  // rest.
  FreeCameraDescendants();
  FListHandle.reset();
  FEffects.reset();
  FBehaviours.reset();
  if (FParent) {
    // Someone freed a node that still has a parent: the parent lets go of
    // it without freeing it again.
    std::unique_ptr<TGLBaseSceneObject> self = FParent->Remove(this, false);
    self.release();
  }
  // Children are freed recursively; the pick id goes last, so FindByPickId returns null for this
  // id afterwards.
  DeleteChildren();
  Picks().objects.erase(FPickId);
}

// --- Hierarchy ---------------------------------------------------------------

TGLBaseSceneObject* TGLBaseSceneObject::AddNewChild(const TClassInfo& objectClass) {
  auto child = CreateInstanceAs<TGLBaseSceneObject>(objectClass);
  child->SetOwnerComponent(this);
  return AddChild(std::move(child));
}

// Same as AddNewChild but puts the child first through Insert.
TGLBaseSceneObject* TGLBaseSceneObject::AddNewChildFirst(const TClassInfo& objectClass) {
  auto child = CreateInstanceAs<TGLBaseSceneObject>(objectClass);
  child->SetOwnerComponent(this);
  return Insert(0, std::move(child));
}

// Takes ownership of child and puts it at index among this node's children; returns the raw
// pointer now held in FChildren.
TGLBaseSceneObject* TGLBaseSceneObject::AttachChild(int index, std::unique_ptr<TGLBaseSceneObject> child,
                                                    bool transformSelf) {
  CLIENT_ASSERT(child != nullptr);
  CLIENT_ASSERT(child.get() != this);
  if (child->FParent) {
    // The old parent's Remove returns another owner of the same node; releasing it leaves child as
    // the only owner.
    std::unique_ptr<TGLBaseSceneObject> same = child->FParent->Remove(child.get(), false);
    same.release();
  }
  // From here FChildren owns the node: DeleteChildren frees it, or Remove hands it back.
  TGLBaseSceneObject* raw = child.release();
  // Asked now, while it has no parent: its class is whole by now.
  raw->ProgressChanged();
  // Out-of-range indexes are pinned: -5 becomes 0, and 99 with three children becomes 3, an
  // append.
  index = std::clamp(index, 0, GetCount());
  FChildren.insert(FChildren.begin() + index, raw);
  raw->FParent = this;
  // The child's list entry is recorded first, then its count is added to this node and every
  // ancestor.
  if (raw->FProgressingCount > 0) {
    ProgressingChildChanged(raw, true);
    AddToProgressingCount(raw->FProgressingCount);
  }
  // Moving to another scene destroys the subtree's handles through SetScene.
  if (raw->FScene != FScene) raw->SetScene(FScene);
  if (FScene) FScene->RegisterLightsOf(raw);
  // The child may come from another parent with fresh matrices of its
  // own: its whole subtree must be recomputed under this one.
  raw->InvalidateAbsoluteMatrices(true);
  // AddChild flags this node's transformation as changed, Insert flags the child's.
  if (transformSelf)
    TransformationChanged();
  else
    raw->TransformationChanged();
  NotifyChange(this);
  return raw;
}

TGLBaseSceneObject* TGLBaseSceneObject::AddChild(std::unique_ptr<TGLBaseSceneObject> child) {
  // Appends at the end, with transformSelf set.
  return AttachChild(GetCount(), std::move(child), true);
}

TGLBaseSceneObject* TGLBaseSceneObject::Insert(int index, std::unique_ptr<TGLBaseSceneObject> child) {
  // Inserts at index without flagging this node's transformation.
  return AttachChild(index, std::move(child), false);
}

// Returns null if child is not a direct child; otherwise the caller owns it. Bumping FChildLeaves
// tells a running DoProgress that its snapshot may hold departed children.
std::unique_ptr<TGLBaseSceneObject> TGLBaseSceneObject::Remove(TGLBaseSceneObject* child, bool keepChildren) {
  auto it = std::find(FChildren.begin(), FChildren.end(), child);
  if (it == FChildren.end()) return nullptr;
  if (FScene) FScene->UnregisterLightsOf(child);
  FChildren.erase(it);
  ++FChildLeaves;
  TakeOutProgressingChild(child);
  child->FParent = nullptr;
  std::unique_ptr<TGLBaseSceneObject> owned(child);
  // The grandchildren are appended to this node through MoveTo, at the end rather than at the
  // removed child's place; EndUpdate sends the single notification.
  if (keepChildren) {
    BeginUpdate();
    while (child->GetCount() > 0) child->GetChild(0)->MoveTo(this);
    EndUpdate();
  } else {
    NotifyChange(this);
  }
  return owned;
}

// With a new parent the node ends up owned by it and null is returned; with null the detached node
// goes back to the caller with its scene cleared.
std::unique_ptr<TGLBaseSceneObject> TGLBaseSceneObject::MoveTo(TGLBaseSceneObject* newParent) {
  CLIENT_ASSERT(newParent != this);
  std::unique_ptr<TGLBaseSceneObject> self = FParent ? FParent->Remove(this, false) : nullptr;
  if (newParent) {
    if (self)
      newParent->AddChild(std::move(self));
    else {
      // A detached node has no owner to take it from: whoever holds it
      // keeps it, so it cannot be moved into a tree this way.
      CLIENT_ASSERT(false, "MoveTo of a node without a parent");
    }
    return nullptr;
  }
  SetScene(nullptr);
  return self;
}

std::unique_ptr<TGLBaseSceneObject> TGLBaseSceneObject::Detach() {
  // A node without a parent yields null.
  if (!FParent) return nullptr;
  return FParent->Remove(this, false);
}

// Children are freed from the back, so ProgressingChildChanged takes its pop_back path each time;
// FChildLeaves is bumped once for the whole batch.
void TGLBaseSceneObject::DeleteChildren() {
  if (!FChildren.empty()) TellWatcher(TSceneObjectChange::Shape);
  // Camera children are removed first, freeing each camera and appending its children here, so the
  // loop below frees those too.
  FreeCameraDescendants();
  if (FScene)
    for (TGLBaseSceneObject* child : FChildren) FScene->UnregisterLightsOf(child);
  if (!FChildren.empty()) ++FChildLeaves;
  while (!FChildren.empty()) {
    TGLBaseSceneObject* child = FChildren.back();
    FChildren.pop_back();
    TakeOutProgressingChild(child);
    child->FParent = nullptr;
    delete child;
  }
}

// Depth first: each child's own cameras go before the child is checked. After a removal i stays
// put, since the next sibling has moved into slot i and the camera's children were appended at the
// end.
void TGLBaseSceneObject::FreeCameraDescendants() {
  for (size_t i = 0; i < FChildren.size();) {
    TGLBaseSceneObject* child = FChildren[i];
    child->FreeCameraDescendants();
    if (child->Is<TGLCamera>()) {
      // The returned owner is discarded, which frees the camera.
      Remove(child, true);  // the camera's children stay, the camera goes
      continue;
    }
    ++i;
  }
}

TGLBaseSceneObject* TGLBaseSceneObject::GetChild(int index) const {
  // Asserts the index lies in 0..count-1.
  CLIENT_ASSERT(index >= 0 && index < GetCount(), "Invalid list index");
  return FChildren[static_cast<size_t>(index)];
}

int TGLBaseSceneObject::GetIndex() const {
  // Returns -1 for a node without a parent.
  if (!FParent) return -1;
  const auto& list = FParent->FChildren;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TGLBaseSceneObject::SetIndex(int newIndex) {
  if (!FParent) return;
  // Pinned to the sibling range: with three siblings, 10 becomes 2.
  newIndex = std::clamp(newIndex, 0, FParent->GetCount() - 1);
  const int current = GetIndex();
  if (newIndex == current) return;
  TGL3DScene* scene = FScene;
  if (scene) scene->BeginUpdate();
  TGLBaseSceneObject* parent = FParent;
  auto& list = parent->FChildren;
  list.erase(list.begin() + current);
  list.insert(list.begin() + newIndex, this);
  // The cached progressing list follows FChildren order, so a moved progressing child makes it
  // stale for the next DoProgress.
  if (FProgressingCount > 0) parent->FProgressingChildrenStale = true;
  TransformationChanged();
  parent->NotifyChange(parent);
  if (scene) scene->EndUpdate();
}

void TGLBaseSceneObject::SetScene(TGL3DScene* scene) {
  // Nothing happens when the scene is unchanged; otherwise handles are destroyed here, and the
  // recursion below only sets FScene through the subtree.
  if (scene == FScene) return;
  DestroyHandles();
  SetSceneRecursive(scene);
}

void TGLBaseSceneObject::SetSceneRecursive(TGL3DScene* scene) {
  FScene = scene;
  for (TGLBaseSceneObject* child : FChildren) child->SetSceneRecursive(scene);
}

// Finds a child by case-insensitive name. When the deep search runs, a match inside any child's
// subtree wins over a direct child found first: with direct child A named x and sibling B holding
// a child x, B's child is returned.
TGLBaseSceneObject* TGLBaseSceneObject::FindChild(const std::string& name, bool ownChildrenOnly) const {
  TGLBaseSceneObject* candidate = nullptr;
  for (TGLBaseSceneObject* child : FChildren)
    if (SameTextAscii(child->GetName(), name)) {
      candidate = child;
      break;
    }
  if (!ownChildrenOnly)
    for (TGLBaseSceneObject* child : FChildren)
      if (TGLBaseSceneObject* deeper = child->FindChild(name, false)) return deeper;
  return candidate;
}

void TGLBaseSceneObject::GetChildren(const std::function<void(TGLBaseSceneObject*)>& proc) const {
  for (TGLBaseSceneObject* child : FChildren) proc(child);
}

// Detaches the node, then appends it under the scene's camera root for cameras or its object root
// otherwise, or under another node; for any other value the node stays out of any tree.
void TGLBaseSceneObject::SetParentComponent(TComponent* value) {
  std::unique_ptr<TGLBaseSceneObject> self = Detach();
  if (auto* scene = dynamic_cast<TGL3DScene*>(value)) {
    TGLBaseSceneObject* root = Is<TGLCamera>() ? scene->GetCameras() : scene->GetObjects();
    CLIENT_ASSERT(self != nullptr, "SetParentComponent of a node without a parent");
    root->AddChild(std::move(self));
  } else if (auto* object = dynamic_cast<TGLBaseSceneObject*>(value)) {
    CLIENT_ASSERT(self != nullptr, "SetParentComponent of a node without a parent");
    object->AddChild(std::move(self));
  } else {
    SetScene(nullptr);
    self.release();  // held by whoever created it
  }
}

// Reorders only direct children of this node; other components are ignored.
void TGLBaseSceneObject::SetChildOrder(TComponent* child, int order) {
  auto* object = dynamic_cast<TGLBaseSceneObject*>(child);
  if (object && object->FParent == this) object->SetIndex(order);
}

// --- Transformation ------------------------------------------------------------

void TGLBaseSceneObject::SetPosition(const TGLCoordinates* value) {
  if (value) FPosition->SetPoint(value->GetX(), value->GetY(), value->GetZ());
}

void TGLBaseSceneObject::SetDirection(const TGLCoordinates* value) {
  // A null or zero-length direction is ignored here.
  if (value && !VectorIsNull(value->AsVector())) FDirection->SetVector(value->GetX(), value->GetY(), value->GetZ());
}

void TGLBaseSceneObject::SetUp(const TGLCoordinates* value) {
  if (value && !VectorIsNull(value->AsVector())) FUp->SetVector(value->GetX(), value->GetY(), value->GetZ());
}

void TGLBaseSceneObject::SetScale(const TGLCoordinates* value) {
  if (!value) return;
  // Scaling is written directly and TransformationChanged is then called explicitly.
  FScaling->SetDirectVector(value->AsVector());
  TransformationChanged();
}

void TGLBaseSceneObject::SetRotation(const TGLCoordinates* value) {
  if (value) FRotation->SetAsVector(value->AsVector());
}

// Moves along the direction; a negative distance moves backwards.
void TGLBaseSceneObject::Move(float distance) {
  FPosition->AddScaledVector(distance, FDirection->AsVector());
  TransformationChanged();
}

// Rotates up and direction about the same axis and renormalizes both to hold back float drift.
// They are written directly, so CoordinateChanged does not reorthogonalize the pair.
void TGLBaseSceneObject::RotateBoth(const TAffineVector& axis, float angleDegrees) {
  const float radians = DegToRad(angleDegrees);
  TAffineVector up = VectorRotateAroundAxis(FUp->GetAsAffineVector(), axis, radians);
  TAffineVector direction = VectorRotateAroundAxis(FDirection->GetAsAffineVector(), axis, radians);
  NormalizeAffineVector(up);
  NormalizeAffineVector(direction);
  FUp->SetDirectVector(VectorMakeFromAffine(up));
  FDirection->SetDirectVector(VectorMakeFromAffine(direction));
}

void TGLBaseSceneObject::Pitch(float angle) {
  // FIsCalculating keeps CoordinateChanged out while the vectors are rewritten.
  FIsCalculating = true;
  RotateBoth(Affine(GetRightVector()), -angle);
  const TVector4f& d = FDirection->AsVector();
  // Stored pitch is the direction's elevation, negated: d = (0,1,0) gives atan2(1,0) = 90, so r =
  // -90, and with x not negative it stays -90.
  float r = -RadToDeg(std::atan2(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2])));
  FRotation->SetDirectVector({FoldAngle(r, d), FRotation->GetY(), FRotation->GetZ(), FRotation->GetW()});
  FIsCalculating = false;
  TransformationChanged();
}

void TGLBaseSceneObject::Turn(float angle) {
  FIsCalculating = true;
  RotateBoth(FUp->GetAsAffineVector(), angle);
  const TVector4f& d = FDirection->AsVector();
  // Stored turn is taken from the direction's x against its length in y and z, negated.
  float r = -RadToDeg(std::atan2(d[0], std::sqrt(d[1] * d[1] + d[2] * d[2])));
  FRotation->SetDirectVector({FRotation->GetX(), FoldAngle(r, d), FRotation->GetZ(), FRotation->GetW()});
  FIsCalculating = false;
  TransformationChanged();
}

void TGLBaseSceneObject::Roll(float angle) { SetRollAngle(GetRollAngle() + angle); }

// Rotates by the difference between old and new pitch about the right vector, e.g. from 10 to 30
// by -20. While loading only the stored angle is set.
void TGLBaseSceneObject::SetPitchAngle(float angle) {
  FIsCalculating = true;
  if (angle != GetPitchAngle() && !IsLoading()) RotateBoth(Affine(GetRightVector()), GetPitchAngle() - angle);
  TVector4f r = FRotation->AsVector();
  r[0] = NormalizeDegAngle(angle);
  FRotation->SetDirectVector(r);
  FIsCalculating = false;
  TransformationChanged();
}

void TGLBaseSceneObject::SetTurnAngle(float angle) {
  FIsCalculating = true;
  // Same scheme as SetPitchAngle, rotating about the up vector.
  if (angle != GetTurnAngle() && !IsLoading()) RotateBoth(FUp->GetAsAffineVector(), GetTurnAngle() - angle);
  TVector4f r = FRotation->AsVector();
  r[1] = NormalizeDegAngle(angle);
  FRotation->SetDirectVector(r);
  FIsCalculating = false;
  TransformationChanged();
}

void TGLBaseSceneObject::SetRollAngle(float angle) {
  FIsCalculating = true;
  // Same scheme, rotating about the direction.
  if (angle != GetRollAngle() && !IsLoading())
    RotateBoth(FDirection->GetAsAffineVector(), GetRollAngle() - angle);
  TVector4f r = FRotation->AsVector();
  r[2] = NormalizeDegAngle(angle);
  FRotation->SetDirectVector(r);
  FIsCalculating = false;
  TransformationChanged();
}

// Splits m into rows: 1 and 2 give up and direction, the three row lengths give scaling, row 3
// gives position. The local matrix keeps m exactly until a vector changes.
void TGLBaseSceneObject::SetMatrix(const TMatrix& m) {
  FLocalMatrix = m;
  FDirection->SetDirectVector(VectorNormalized(m[2]));
  FUp->SetDirectVector(VectorNormalized(m[1]));
  FScaling->SetDirectVector({VectorLength(m[0]), VectorLength(m[1]), VectorLength(m[2]), 0.0f});
  FPosition->SetDirectVector({m[3][0], m[3][1], m[3][2], 1.0f});
  // The matrix stands as given until the next change of a vector.
  FChanges &= static_cast<TObjectChangeFlags>(~ocfTransformation);
  FChanges |= ocfAbsoluteMatrix | ocfInvAbsoluteMatrix;
  InvalidateAbsoluteMatrices(true);
  NotifyChange(this);
}

// Rebuilds only when the transformation flag is set. Row 0 is up cross direction, so with up
// (0,1,0), direction (0,0,1) and scaling (2,1,1) row 0 is (2,0,0,0). Afterwards both absolute
// matrices are flagged stale.
void TGLBaseSceneObject::RebuildMatrix() {
  if (!(FChanges & ocfTransformation)) return;
  const TVector4f& d = FDirection->AsVector();
  const TVector4f& u = FUp->AsVector();
  const TVector4f& s = FScaling->AsVector();
  FLocalMatrix[0] = VectorScale(VectorCross(u, d), s[0]);
  FLocalMatrix[1] = VectorScale(u, s[1]);
  FLocalMatrix[2] = VectorScale(d, s[2]);
  FLocalMatrix[0][3] = FLocalMatrix[1][3] = FLocalMatrix[2][3] = 0.0f;
  FLocalMatrix[3] = {FPosition->GetX(), FPosition->GetY(), FPosition->GetZ(), 1.0f};
  FChanges &= static_cast<TObjectChangeFlags>(~ocfTransformation);
  FChanges |= ocfAbsoluteMatrix | ocfInvAbsoluteMatrix;
}

const TMatrix& TGLBaseSceneObject::GetMatrix() {
  RebuildMatrix();
  return FLocalMatrix;
}

const TMatrix& TGLBaseSceneObject::GetAbsoluteMatrix() {
  // Local times the parent's absolute matrix, recursing up the chain; a scene root parent's
  // transform is not applied.
  if (FChanges & (ocfAbsoluteMatrix | ocfTransformation)) {
    RebuildMatrix();
    if (FParent && !FParent->Is<TGL3DSceneRootObject>())
      MatrixMultiply(FLocalMatrix, FParent->GetAbsoluteMatrix(), FAbsoluteMatrix);
    else
      FAbsoluteMatrix = FLocalMatrix;
    FChanges &= static_cast<TObjectChangeFlags>(~ocfAbsoluteMatrix);
    // A new absolute matrix makes the inverse stale.
    FChanges |= ocfInvAbsoluteMatrix;
  }
  return FAbsoluteMatrix;
}

const TMatrix& TGLBaseSceneObject::GetInvAbsoluteMatrix() {
  if (FChanges & (ocfInvAbsoluteMatrix | ocfAbsoluteMatrix | ocfTransformation)) {
    // Only this node's scaling is checked: at unit scale the local inverse is composed with the
    // parent's inverse, each parent choosing its own path; otherwise the absolute matrix is
    // inverted in full.
    if (VectorEquals(FScaling->AsVector(), XYZHmgVector)) {
      RebuildMatrix();
      const TMatrix localInverse = AnglePreservingMatrixInvert(FLocalMatrix);
      if (FParent && !FParent->Is<TGL3DSceneRootObject>())
        MatrixMultiply(FParent->GetInvAbsoluteMatrix(), localInverse, FInvAbsoluteMatrix);
      else
        FInvAbsoluteMatrix = localInverse;
    } else {
      FInvAbsoluteMatrix = MatrixInvert(GetAbsoluteMatrix());
    }
    FChanges &= static_cast<TObjectChangeFlags>(~ocfInvAbsoluteMatrix);
  }
  return FInvAbsoluteMatrix;
}

// Row 3 of the absolute matrix.
TVector4f TGLBaseSceneObject::GetAbsolutePosition() { return GetAbsoluteMatrix()[3]; }

TVector4f TGLBaseSceneObject::GetAbsoluteDirection() {
  // Normalized to strip scaling; the Z and Y vector getters below keep it.
  TVector4f v = VectorNormalized(GetAbsoluteMatrix()[2]);
  v[3] = 0.0f;
  return v;
}

TVector4f TGLBaseSceneObject::GetAbsoluteUp() {
  TVector4f v = VectorNormalized(GetAbsoluteMatrix()[1]);
  v[3] = 0.0f;
  return v;
}

TVector4f TGLBaseSceneObject::GetAbsoluteZVector() {
  TVector4f v = GetAbsoluteMatrix()[2];
  v[3] = 0.0f;
  return v;
}

TVector4f TGLBaseSceneObject::GetAbsoluteYVector() {
  TVector4f v = GetAbsoluteMatrix()[1];
  v[3] = 0.0f;
  return v;
}

TVector4f TGLBaseSceneObject::AbsoluteToLocal(const TVector4f& v) { return VectorTransform(v, GetInvAbsoluteMatrix()); }

TVector4f TGLBaseSceneObject::LocalToAbsolute(const TVector4f& v) { return VectorTransform(v, GetAbsoluteMatrix()); }

// Direction cross up. LeftVector is the opposite cross, the same as row 0 of the local matrix
// before scaling.
TVector4f TGLBaseSceneObject::GetRightVector() const { return VectorCross(FDirection->AsVector(), FUp->AsVector()); }

TVector4f TGLBaseSceneObject::LeftVector() const { return VectorCross(FUp->AsVector(), FDirection->AsVector()); }

// --- Bounding volumes -------------------------------------------------------------

TVector4f TGLBaseSceneObject::AxisAlignedDimensionsUnscaled() const { return {0.5f, 0.5f, 0.5f, 0.0f}; }

TVector4f TGLBaseSceneObject::AxisAlignedDimensions() const {
  // Scaled half-extents, with w cleared.
  TVector4f d = VectorMultiply(AxisAlignedDimensionsUnscaled(), FScaling->AsVector());
  d[3] = 0.0f;
  return d;
}

// Length of the half-extent vector: a unit cube at scale 1 gives about 0.866.
float TGLBaseSceneObject::BoundingSphereRadius() const { return VectorLength(AxisAlignedDimensions()); }

float TGLBaseSceneObject::BoundingSphereRadiusUnscaled() const {
  return VectorLength(AxisAlignedDimensionsUnscaled());
}

TVector4f TGLBaseSceneObject::BarycenterAbsolutePosition() { return GetAbsolutePosition(); }

float TGLBaseSceneObject::BarycenterSqrDistanceTo(const TVector4f& point) {
  return VectorDistance2(BarycenterAbsolutePosition(), point);
}

// Starts from this node's unscaled extents and adds each child's box moved into this node's space
// by the child's local matrix, which includes the child's own scaling.
TAABB TGLBaseSceneObject::HierarchicalAxisAlignedBox() {
  TAABB box;
  SetAABB(box, AxisAlignedDimensionsUnscaled());
  for (TGLBaseSceneObject* child : FChildren) {
    TAABB childBox = child->HierarchicalAxisAlignedBox();
    AABBTransform(childBox, child->GetMatrix());
    AddAABB(box, childBox);
  }
  return box;
}

bool TGLBaseSceneObject::PointInObject(const TVector4f& point) {
  // The point is taken into local space, scaled, and compared with the scaled half-extents on each
  // axis.
  TVector4f local = VectorTransform(point, GetInvAbsoluteMatrix());
  local = VectorMultiply(local, FScaling->AsVector());
  const TVector4f d = AxisAlignedDimensions();
  for (int i = 0; i < 3; ++i)
    if (std::fabs(local[i]) > d[i]) return false;
  return true;
}

bool TGLBaseSceneObject::RayCastIntersect(const TVector4f& rayStart, const TVector4f& rayVector,
                                          TVector4f* intersectPoint, TVector4f* intersectNormal) {
  const TVector4f centre = GetAbsolutePosition();
  TVector4f i1, i2;
  TVector4f direction = VectorNormalized(rayVector);
  // Tests only the bounding sphere; no hit, or a non-positive count, returns false, and i1 is
  // taken as the hit point.
  if (RayCastSphereIntersect(rayStart, direction, centre, BoundingSphereRadius(), i1, i2) <= 0) return false;
  if (intersectPoint) *intersectPoint = i1;
  if (intersectNormal) {
    // The normal points from the sphere's centre to the hit point, with w cleared.
    TVector4f n = VectorSubtract(i1, centre);
    NormalizeVector(n);
    n[3] = 0.0f;
    *intersectNormal = n;
  }
  return true;
}

std::unique_ptr<TGLSilhouette> TGLBaseSceneObject::GenerateSilhouette(const TGLSilhouetteParameters& parameters) {
  // Builds a 21-point circle in the plane square to SeenFrom, in local unscaled space.
  constexpr int kSegments = 21;
  float radius = BoundingSphereRadiusUnscaled();
  const float distance = AffineVectorLength(parameters.SeenFrom);
  switch (parameters.Style) {
    case 0:
      // From inside the sphere there is no visible rim: keep the sphere's.
      if (distance > radius) radius = SphereVisibleRadius(distance, radius);
      break;
    case 1:
      break;
    default:
      CLIENT_ASSERT(false, "Unknown silhouette style");
  }
  TAffineVector u = AffineVectorCross(parameters.SeenFrom, XVector);
  // When SeenFrom is nearly parallel to the X axis, the Y axis gives the first in-plane axis.
  if (AffineVectorLength(u) < 0.001f) u = AffineVectorCross(parameters.SeenFrom, YVector);
  NormalizeAffineVector(u);
  TAffineVector v = AffineVectorCross(parameters.SeenFrom, u);
  NormalizeAffineVector(v);
  // The rim is drawn 2% inside the radius.
  radius *= 0.98f;
  auto silhouette = std::make_unique<TGLSilhouette>();
  for (int i = 0; i < kSegments; ++i) {
    float s, c;
    // The step is 2π/21, so 21 steps run round the full circle; each segment's index pair joins i
    // to i+1, wrapping to 0.
    SinCos(static_cast<float>(i) * 0.2991993f, s, c);
    const TAffineVector p = AffineVectorCombine(u, v, c * radius, s * radius);
    silhouette->GetVertices().Add(TVector4f{p[0], p[1], p[2], 1.0f});
    silhouette->GetIndices().Add(i);
    silhouette->GetIndices().Add((i + 1) % kSegments);
  }
  if (parameters.CappingRequired) {
    // A fan of triangles from a centre vertex at index 21, which is appended after the rim.
    for (int i = 0; i < kSegments; ++i) {
      silhouette->GetCapIndices().Add(kSegments);
      silhouette->GetCapIndices().Add(i);
      silhouette->GetCapIndices().Add((i + 1) % kSegments);
    }
    silhouette->GetVertices().Add(TVector4f{0, 0, 0, 1});
  }
  return silhouette;
}

// --- Changes ---------------------------------------------------------------------------

void TGLBaseSceneObject::EndUpdate() {
  // Asserts balance; only the outermost EndUpdate notifies.
  CLIENT_ASSERT(FUpdateCount > 0, "Unbalanced Begin/EndUpdate");
  if (--FUpdateCount == 0) NotifyChange(this);
}

void TGLBaseSceneObject::NotifyChange(TObject* sender) {
  // The watcher hears each call; the scene hears only outside an update bracket. sender is not
  // used.
  TellWatcher(TSceneObjectChange::Shape);
  if (FScene && !IsUpdating()) FScene->NotifyChange(this);
}

void TGLBaseSceneObject::InvalidateAbsoluteMatrices(bool force) {
  const TObjectChangeFlags both = ocfAbsoluteMatrix | ocfInvAbsoluteMatrix;
  // Without force, the walk stops at a node already holding both flags, taking its subtree as
  // flagged too.
  if (!force && (FChanges & both) == both) return;
  FChanges |= both;
  for (TGLBaseSceneObject* child : FChildren) child->InvalidateAbsoluteMatrices(force);
}

void TGLBaseSceneObject::TransformationChanged() {
  TellWatcher(TSceneObjectChange::Shape);
  // Already flagged: nobody has read the matrices since, so the subtree
  // is stale already and the scene has heard.
  if (FChanges & ocfTransformation) return;
  FChanges |= ocfTransformation;
  InvalidateAbsoluteMatrices(true);
  // While loading, the scene is not notified.
  if (!IsLoading()) NotifyChange(this);
}

// The first structure change notifies; repeats notify only for direct-draw objects.
void TGLBaseSceneObject::StructureChanged() {
  TellWatcher(TSceneObjectChange::Shape);
  if (!(FChanges & ocfStructure)) {
    FChanges |= ocfStructure;
    NotifyChange(this);
  } else if (FObjectStyle & sosDirectDraw) {
    NotifyChange(this);
  }
}

void TGLBaseSceneObject::CoordinateChanged(TGLCoordinates* sender) {
  // Guards against re-entry, since the writes below may call back here.
  if (FIsCalculating) return;
  FIsCalculating = true;
  // Right vector from direction and up; when they are parallel, Z and then X stand in for the
  // direction.
  auto rightOf = [](const TVector4f& d, const TVector4f& u) {
    TVector4f right = VectorCross(d, u);
    if (VectorLength(right) < 1e-5f) {
      right = VectorCross(ZHmgVector, u);
      if (VectorLength(right) < 1e-5f) right = VectorCross(XHmgVector, u);
    }
    return right;
  };
  // Direction wins: it is normalized and up is rebuilt square to it. E.g. d = (0,0,2), up =
  // (0,1,0.5) gives d = (0,0,1), right = (-1,0,0), up = (0,1,0).
  if (sender == FDirection.get()) {
    TVector4f d = FDirection->AsVector();
    if (VectorLength(d) == 0.0f) d = ZHmgVector;
    NormalizeVector(d);
    FDirection->SetDirectVector(d);
    TVector4f up = VectorCross(rightOf(d, FUp->AsVector()), d);
    NormalizeVector(up);
    FUp->SetDirectVector(up);
  } else if (sender == FUp.get()) {
    TVector4f u = FUp->AsVector();
    if (VectorLength(u) == 0.0f) u = YHmgVector;
    NormalizeVector(u);
    FUp->SetDirectVector(u);
    TVector4f d = VectorCross(u, rightOf(FDirection->AsVector(), u));
    NormalizeVector(d);
    FDirection->SetDirectVector(d);
  }
  TransformationChanged();
  FIsCalculating = false;
}

void TGLBaseSceneObject::Loaded() {
  TGLUpdateAbleComponent::Loaded();
  // Forces w to 1 so the loaded position is a point.
  FPosition->SetDirectVector({FPosition->GetX(), FPosition->GetY(), FPosition->GetZ(), 1.0f});
  if (FBehaviours) FBehaviours->Loaded();
  if (FEffects) FEffects->Loaded();
}

// Copies transform, flags, children, behaviours, effects, progress handler and tags from another
// node; other sources go to the base class, and self-assignment does nothing.
void TGLBaseSceneObject::Assign(const TPersistent* source) {
  auto* other = dynamic_cast<const TGLBaseSceneObject*>(source);
  if (!other) {
    TGLUpdateAbleComponent::Assign(source);
    return;
  }
  if (other == this) return;
  // GetMatrix may rebuild the source's cached matrix, hence the const_cast.
  auto* src = const_cast<TGLBaseSceneObject*>(other);
  DestroyHandles();
  FVisible = other->FVisible;
  SetMatrix(src->GetMatrix());
  // SetMatrix leaves the rows as given; take the source's vectors as they
  // stand so that Direction and Up round-trip exactly.
  FDirection->SetDirectVector(other->FDirection->AsVector());
  FUp->SetDirectVector(other->FUp->AsVector());
  FScaling->SetDirectVector(other->FScaling->AsVector());
  FPosition->SetDirectVector(other->FPosition->AsVector());
  FChanges |= ocfTransformation;
  FShowAxes = other->FShowAxes;
  FObjectsSorting = other->FObjectsSorting;
  FVisibilityCulling = other->FVisibilityCulling;
  FRotation->SetDirectVector(other->FRotation->AsVector());
  // Old children are freed; new ones are made by class and assigned recursively inside one scene
  // update bracket.
  DeleteChildren();
  if (FScene) FScene->BeginUpdate();
  for (TGLBaseSceneObject* child : other->FChildren) AddNewChild(child->ClassType())->Assign(child);
  if (FScene) FScene->EndUpdate();
  OnProgress = other->OnProgress;
  if (other->FBehaviours)
    GetBehaviours()->Assign(other->FBehaviours.get());
  else
    FBehaviours.reset();
  if (other->FEffects)
    GetEffects()->Assign(other->FEffects.get());
  else
    FEffects.reset();
  // Progress state is recomputed now that the handler and collections are copied.
  ProgressChanged();
  SetTag(other->GetTag());
  FTagFloat = other->FTagFloat;
  TransformationChanged();
}

// --- Properties --------------------------------------------------------------------------

void TGLBaseSceneObject::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  NotifyChange(this);
}

void TGLBaseSceneObject::SetShowAxes(bool value) {
  if (value == FShowAxes) return;
  FShowAxes = value;
  NotifyChange(this);
}

void TGLBaseSceneObject::SetObjectsSorting(TGLObjectsSorting value) {
  if (value == FObjectsSorting) return;
  FObjectsSorting = value;
  NotifyChange(this);
}

void TGLBaseSceneObject::SetVisibilityCulling(TGLVisibilityCulling value) {
  if (value == FVisibilityCulling) return;
  FVisibilityCulling = value;
  NotifyChange(this);
}

TGLBaseSceneObject* TGLBaseSceneObject::FindByPickId(std::uint32_t id) {
  // Zero never maps to a node.
  if (id == 0) return nullptr;
  auto& objects = Picks().objects;
  auto it = objects.find(id);
  return it == objects.end() ? nullptr : it->second;
}

TGLBehaviours* TGLBaseSceneObject::GetBehaviours() {
  // Created on first use, with this node as owner.
  if (!FBehaviours) FBehaviours = std::make_unique<TGLBehaviours>(this);
  return FBehaviours.get();
}

TGLObjectEffects* TGLBaseSceneObject::GetEffects() {
  if (!FEffects) FEffects = std::make_unique<TGLObjectEffects>(this);
  return FEffects.get();
}

std::optional<std::string> TGLBaseSceneObject::WriteBehavioursData() const { return CollectionData(FBehaviours.get()); }

std::optional<std::string> TGLBaseSceneObject::WriteEffectsData() const { return CollectionData(FEffects.get()); }

void TGLBaseSceneObject::ReadBehavioursData(const std::string& data) {
  // Replaces the collection; the old one is freed on assignment.
  FBehaviours = CollectionFromData<TGLBehaviours>(this, data);
  ProgressChanged();
  // While the object loads, its own Loaded tells the collection.
  if (!IsLoading()) FBehaviours->Loaded();
}

void TGLBaseSceneObject::ReadEffectsData(const std::string& data) {
  FEffects = CollectionFromData<TGLObjectEffects>(this, data);
  ProgressChanged();
  if (!IsLoading()) FEffects->Loaded();
}

void TGLBaseSceneObject::Notification(TComponent* component, TOperation operation) {
  TGLUpdateAbleComponent::Notification(component, operation);
}

void TGLBaseSceneObject::DoProgress(const TProgressTimes& progressTimes) {
  // The cached list is rebuilt in FChildren order from children whose count is above zero.
  if (FProgressingChildrenStale) {
    FProgressingChildrenStale = false;
    FProgressingChildren.reset();
    for (TGLBaseSceneObject* child : FChildren)
      if (child->FProgressingCount > 0) {
        if (!FProgressingChildren) FProgressingChildren = std::make_unique<std::vector<TGLBaseSceneObject*>>();
        FProgressingChildren->push_back(child);
      }
  }
  if (FProgressingChildren) {
    // The children as the step begins. A step may take some out, or free
    // them: once a child has left, each is looked up before its turn.
    struct Entry {
      TGLBaseSceneObject* child;
      std::uint32_t pickId;
    };
    std::vector<Entry> entries;
    entries.reserve(FProgressingChildren->size());
    for (TGLBaseSceneObject* child : *FProgressingChildren) entries.push_back({child, child->FPickId});
    const std::uint32_t leaves = FChildLeaves;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      // Checks are made only when some child left during this step. A child that left is skipped,
      // as is one whose id no longer maps to the same pointer because it was freed.
      if (FChildLeaves != leaves && (FindByPickId(it->pickId) != it->child || it->child->FParent != this)) continue;
      it->child->DoProgress(progressTimes);
    }
  }
  // Behaviours, then effects, then the handler run after all children.
  if (FBehaviours) FBehaviours->DoProgress(progressTimes);
  if (FEffects) FEffects->DoProgress(progressTimes);
  if (OnProgress) OnProgress(this, progressTimes.deltaTime, progressTimes.newTime);
}

void TGLBaseSceneObject::ProgressChanged() {
  // During teardown nothing changes.
  if (IsDestroying()) return;
  const bool progresses = OnProgress || (FBehaviours && FBehaviours->GetCount() > 0) ||
                          (FEffects && FEffects->GetCount() > 0) || HasOwnProgress();
  // FProgressesItself makes each node add at most one to its own count.
  if (progresses == FProgressesItself) return;
  FProgressesItself = progresses;
  AddToProgressingCount(progresses ? 1 : -1);
}

// Walks up the parent chain adding delta. When a node's count crosses zero its parent's list is
// updated, e.g. a leaf going 0 to 1 enters its parent's list, and a parent going 0 to 1 enters its
// own parent's.
void TGLBaseSceneObject::AddToProgressingCount(int delta) {
  for (TGLBaseSceneObject* node = this; node && delta != 0; node = node->FParent) {
    const bool had = node->FProgressingCount > 0;
    node->FProgressingCount += delta;
    const bool has = node->FProgressingCount > 0;
    if (had != has && node->FParent) node->FParent->ProgressingChildChanged(node, has);
  }
}

void TGLBaseSceneObject::ProgressingChildChanged(TGLBaseSceneObject* child, bool progressing) {
  if (!progressing) {
    if (FProgressingChildren) {
      // Children are freed last first: the one going is then the last, and
      // freeing a world of moving objects stays linear.
      auto& list = *FProgressingChildren;
      if (list.back() == child)
        list.pop_back();
      else
        list.erase(std::remove(list.begin(), list.end(), child), list.end());
      if (list.empty()) FProgressingChildren.reset();
    }
    return;
  }
  // A child appended at the end (the common case: the world is built by
  // appending) goes last; any other place is found at the next step.
  if (!FProgressingChildrenStale && FChildren.back() == child) {
    if (!FProgressingChildren) FProgressingChildren = std::make_unique<std::vector<TGLBaseSceneObject*>>();
    FProgressingChildren->push_back(child);
  } else {
    FProgressingChildrenStale = true;
  }
}

// Takes the child's whole count out of this node and its ancestors, after dropping it from the
// list.
void TGLBaseSceneObject::TakeOutProgressingChild(TGLBaseSceneObject* child) {
  if (child->FProgressingCount == 0) return;
  ProgressingChildChanged(child, false);
  AddToProgressingCount(-child->FProgressingCount);
}

// --- Root object ----------------------------------------------------------------------------

TGL3DSceneRootObject::TGL3DSceneRootObject(TGL3DScene* scene) : TGLBaseSceneObject(scene) {
  // Direct draw makes every StructureChanged on the root notify.
  CLIENT_ASSERT(scene != nullptr, "A scene root needs its scene");
  FObjectStyle |= sosDirectDraw;
  SetScene(scene);
}
