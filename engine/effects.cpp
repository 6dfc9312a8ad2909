/*
 * Registers the effect classes and the collection a scene object keeps them in, built like the
 * behaviour collection but admitting only effect classes. All effects share one list; each item's
 * class decides which pass draws it. RenderPreEffects draws pre-effects. RenderPostEffects draws
 * post-effects and wraps each after-effect in a closure appended to rci.afterRenderEffects, to run
 * when the scene pass ends.
 */
#include "engine/effects.h"

#include "engine/scene_node.h"
#include "platform/base/assertion.h"

CLIENT_DEFINE_CLASS(TGLObjectEffect, TGLBaseBehaviour)
CLIENT_DEFINE_CLASS(TGLObjectPreEffect, TGLObjectEffect)
CLIENT_DEFINE_CLASS(TGLObjectPostEffect, TGLObjectEffect)
CLIENT_DEFINE_CLASS(TGLObjectAfterEffect, TGLObjectEffect)
CLIENT_DEFINE_CLASS(TGLObjectEffects, TXCollection)

TGLObjectEffects::TGLObjectEffects(TPersistent* owner) : TXCollection(owner) {
  CLIENT_ASSERT(owner != nullptr && owner->Is<TGLBaseSceneObject>());
}

const TClassInfo& TGLObjectEffects::ItemsClass() const { return TGLObjectEffect::StaticClass(); }

bool TGLObjectEffects::CanAdd(const TClassInfo& itemClass) const {
  // This is the opposite test to TGLBehaviours::CanAdd, so no class fits both collections.
  return itemClass.InheritsFrom(TGLObjectEffect::StaticClass()) && TXCollection::CanAdd(itemClass);
}

std::string TGLObjectEffects::GetNamePath() const {
  TPersistent* owner = GetOwner();
  if (!owner) return ClassName();
  return owner->GetNamePath() + ".Effects";
}

TGLObjectEffect* TGLObjectEffects::GetObjectEffect(int index) const {
  return static_cast<TGLObjectEffect*>(GetItems(index));
}

void TGLObjectEffects::DoProgress(const TProgressTimes& progressTimes) {
  for (int i = 0; i < GetCount(); ++i) GetObjectEffect(i)->DoProgress(progressTimes);
}

void TGLObjectEffects::ItemsChanged() {
  if (auto* owner = dynamic_cast<TGLBaseSceneObject*>(GetOwner())) owner->ProgressChanged();
}

void TGLObjectEffects::RenderPreEffects(TGL3DSceneBuffer* sceneBuffer, TRenderContextInfo& rci) {
  for (int i = 0; i < GetCount(); ++i) {
    TGLObjectEffect* effect = GetObjectEffect(i);
    // An item that is none of the three subclasses, such as a plain TGLObjectEffect, is drawn by
    // neither pass.
    if (effect->Is<TGLObjectPreEffect>()) effect->Render(sceneBuffer, rci);
  }
}

void TGLObjectEffects::RenderPostEffects(TGL3DSceneBuffer* sceneBuffer, TRenderContextInfo& rci) {
  for (int i = 0; i < GetCount(); ++i) {
    TGLObjectEffect* effect = GetObjectEffect(i);
    // With a null buffer or no after-render list, after-effects are skipped for this frame. The
    // closure holds the raw effect pointer, so the effect must still exist when the list is run.
    if (effect->Is<TGLObjectPostEffect>())
      effect->Render(sceneBuffer, rci);
    else if (effect->Is<TGLObjectAfterEffect>() && sceneBuffer && rci.afterRenderEffects)
      rci.afterRenderEffects->push_back(
          [effect](TGL3DSceneBuffer& buffer, TRenderContextInfo& info) { effect->Render(&buffer, info); });
  }
}
