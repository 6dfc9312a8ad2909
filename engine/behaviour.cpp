/*
 * Registers the behaviour classes and implements their archiving and the collection a scene object
 * keeps them in. The collection takes any class its base rule allows except effects, steps its
 * items in index order, and tells its owning scene object whenever its items change. An item finds
 * its scene object through two owner hops: item to collection, then collection to scene object.
 */
#include "engine/behaviour.h"

#include "engine/effects.h"
#include "engine/scene_node.h"
#include "platform/base/assertion.h"

CLIENT_DEFINE_CLASS(TGLBaseBehaviour, TXCollectionItem)
CLIENT_DEFINE_CLASS(TGLBehaviour, TGLBaseBehaviour)
CLIENT_DEFINE_CLASS(TGLBehaviours, TXCollection)

void TGLBaseBehaviour::WriteToFiler(TVirtualWriter& writer) const {
  TXCollectionItem::WriteToFiler(writer);
  writer.WriteInteger(0);  // archive version
}

void TGLBaseBehaviour::ReadFromFiler(TVirtualReader& reader) {
  TXCollectionItem::ReadFromFiler(reader);
  const int version = reader.ReadInteger();
  // Reading must mirror WriteToFiler, so the base part is read before the version integer.
  CLIENT_ASSERT(version == 0);
}

TGLBaseSceneObject* TGLBaseBehaviour::OwnerBaseSceneObject() const {
  TXCollection* collection = GetOwner();
  // The cast gives nullptr when the collection's owner is not a scene object.
  return collection ? dynamic_cast<TGLBaseSceneObject*>(collection->GetOwner()) : nullptr;
}

TGLBehaviours::TGLBehaviours(TPersistent* owner) : TXCollection(owner) {
  CLIENT_ASSERT(owner != nullptr && owner->Is<TGLBaseSceneObject>());
}

const TClassInfo& TGLBehaviours::ItemsClass() const { return TGLBehaviour::StaticClass(); }

bool TGLBehaviours::CanAdd(const TClassInfo& itemClass) const {
  // Effects also derive from TGLBaseBehaviour, so without this test they could land here as well
  // as in TGLObjectEffects.
  return !itemClass.InheritsFrom(TGLObjectEffect::StaticClass()) && TXCollection::CanAdd(itemClass);
}

std::string TGLBehaviours::GetNamePath() const {
  TPersistent* owner = GetOwner();
  if (!owner) return ClassName();
  return owner->GetNamePath() + ".Behaviours";
}

TGLBehaviour* TGLBehaviours::GetBehaviour(int index) const { return static_cast<TGLBehaviour*>(GetItems(index)); }

void TGLBehaviours::DoProgress(const TProgressTimes& progressTimes) {
  // The count is read again on each pass, so the loop follows the collection's size at every step.
  for (int i = 0; i < GetCount(); ++i) GetBehaviour(i)->DoProgress(progressTimes);
}

void TGLBehaviours::ItemsChanged() {
  if (auto* owner = dynamic_cast<TGLBaseSceneObject*>(GetOwner())) owner->ProgressChanged();
}
