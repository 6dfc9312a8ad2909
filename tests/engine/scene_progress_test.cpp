// What a step of the scene reaches: every object that does something on it
// (its progress event, behaviours, effects), in the order of a walk of the
// whole tree (children last to first, then behaviours, effects and the
// event), however the tree changed before; the subtrees where nothing
// happens are passed by; and a step that takes children out or adds some.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/behaviour.h"
#include "engine/effects.h"
#include "engine/scene.h"
#include "engine/scene_node.h"

std::vector<std::string>* g_stepLog = nullptr;

// A behaviour and an effect that say whose they are when a step runs them.
class StepBehaviour : public TGLBehaviour {
  CLIENT_DECLARE_CLASS(StepBehaviour)
public:
  std::string FriendlyName() const override { return "StepBehaviour"; }
  void DoProgress(const TProgressTimes&) override { g_stepLog->push_back("b:" + OwnerBaseSceneObject()->GetHint()); }
};
CLIENT_DEFINE_CLASS(StepBehaviour, TGLBehaviour)

class StepEffect : public TGLObjectPostEffect {
  CLIENT_DECLARE_CLASS(StepEffect)
public:
  std::string FriendlyName() const override { return "StepEffect"; }
  void DoProgress(const TProgressTimes&) override { g_stepLog->push_back("e:" + OwnerBaseSceneObject()->GetHint()); }
};
CLIENT_DEFINE_CLASS(StepEffect, TGLObjectPostEffect)

// An object that does nothing on a step; it counts the steps that reach it
// while nothing below it does anything either.
class IdleObject : public TGLBaseSceneObject {
  CLIENT_DECLARE_CLASS(IdleObject)
public:
  void DoProgress(const TProgressTimes& times) override {
    if (GetProgressingCount() == 0) ++idleReached;
    TGLBaseSceneObject::DoProgress(times);
  }
  static inline int idleReached = 0;
};
CLIENT_DEFINE_CLASS(IdleObject, TGLBaseSceneObject)

namespace {

// The order of a walk of every object, as a step must look from outside.
void WalkAll(const TGLBaseSceneObject& node, std::vector<std::string>& log, int& progressing) {
  for (int i = node.GetCount() - 1; i >= 0; --i) WalkAll(*node.GetChild(i), log, progressing);
  const int behaviours = node.GetBehavioursIfAny() ? node.GetBehavioursIfAny()->GetCount() : 0;
  const int effects = node.GetEffectsIfAny() ? node.GetEffectsIfAny()->GetCount() : 0;
  for (int i = 0; i < behaviours; ++i) log.push_back("b:" + node.GetHint());
  for (int i = 0; i < effects; ++i) log.push_back("e:" + node.GetHint());
  if (node.OnProgress) log.push_back(node.GetHint());
  if (behaviours || effects || node.OnProgress) ++progressing;
}

bool Inside(const TGLBaseSceneObject* node, const TGLBaseSceneObject* subtree) {
  for (; node; node = node->GetParent())
    if (node == subtree) return true;
  return false;
}

class SceneSteps : public ::testing::Test {
protected:
  void SetUp() override {
    g_stepLog = &log;
    IdleObject::idleReached = 0;
  }
  void TearDown() override { g_stepLog = nullptr; }

  TGLProgressEvent Logging(TGLBaseSceneObject* node) {
    return [this, node](TObject*, double, double) { log.push_back(node->GetHint()); };
  }

  // A step, against the walk of every object.
  void ExpectStepAsAWalkOfEverything() {
    std::vector<std::string> expected;
    int progressing = 0;
    WalkAll(*scene.GetObjects(), expected, progressing);
    log.clear();
    scene.Progress(0.1, time += 0.1);
    EXPECT_EQ(log, expected);
    EXPECT_EQ(scene.GetObjects()->GetProgressingCount(), progressing);
    EXPECT_EQ(IdleObject::idleReached, 0);
  }

  TGL3DScene scene;
  std::vector<std::string> log;
  double time = 0;
};

TEST_F(SceneSteps, ReachWhatProgressesInTheOrderOfAWalkOfEverythingWhileTheTreeChanges) {
  std::mt19937 random(61);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  std::vector<TGLBaseSceneObject*> nodes;  // every object below the root
  auto anyNode = [&]() -> TGLBaseSceneObject* {
    const int i = pick(static_cast<int>(nodes.size()) + 1);
    return i == 0 ? scene.GetObjects() : nodes[i - 1];
  };
  auto forget = [&](TGLBaseSceneObject* subtree) {
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [&](auto* n) { return Inside(n, subtree); }), nodes.end());
  };
  int made = 0;
  for (int round = 0; round < 60; ++round) {
    for (int change = 0; change < 8; ++change) {
      TGLBaseSceneObject* node = anyNode();
      const bool below = node != scene.GetObjects();
      switch (pick(10)) {
        case 0:
        case 1: {  // a new object at the end, first or between
          std::unique_ptr<TGLBaseSceneObject> fresh;
          if (pick(3) == 0)
            fresh = std::make_unique<IdleObject>();
          else
            fresh = std::make_unique<TGLBaseSceneObject>();
          fresh->SetHint("n" + std::to_string(made++));
          TGLBaseSceneObject* added = pick(2) ? node->AddChild(std::move(fresh))
                                              : node->Insert(pick(node->GetCount() + 1), std::move(fresh));
          nodes.push_back(added);
          break;
        }
        case 2:  // the event set or cleared
          if (below) {
            if (node->OnProgress && pick(2))
              node->OnProgress = nullptr;
            else
              node->OnProgress = Logging(node);
          }
          break;
        case 3:  // a behaviour or an effect comes
          if (below) {
            if (pick(2))
              node->GetBehaviours()->Add(std::make_unique<StepBehaviour>());
            else
              node->GetEffects()->Add(std::make_unique<StepEffect>());
          }
          break;
        case 4:  // one goes, deleted or freed by itself
          if (below && node->GetBehavioursIfAny() && node->GetBehavioursIfAny()->GetCount() > 0) {
            if (pick(2))
              node->GetBehavioursIfAny()->Delete(0);
            else
              delete node->GetBehavioursIfAny()->GetItems(node->GetBehavioursIfAny()->GetCount() - 1);
          } else if (below && node->GetEffectsIfAny() && node->GetEffectsIfAny()->GetCount() > 0) {
            node->GetEffectsIfAny()->Clear();
          }
          break;
        case 5:  // another place among its siblings
          if (below) node->SetIndex(pick(node->GetParent()->GetCount()));
          break;
        case 6: {  // another parent, anywhere outside its own subtree
          TGLBaseSceneObject* target = anyNode();
          if (below && !Inside(target, node)) node->MoveTo(target);
          break;
        }
        case 7:  // freed with its subtree
          if (below && pick(3) == 0) {
            forget(node);
            node->GetParent()->Remove(node, false);
          }
          break;
        case 8:  // taken out, its children staying
          if (below && pick(2) == 0) {
            TGLBaseSceneObject* parent = node->GetParent();
            nodes.erase(std::find(nodes.begin(), nodes.end(), node));
            parent->Remove(node, true);
          }
          break;
        case 9:  // every child freed
          if (below && pick(4) == 0) {
            for (int i = 0; i < node->GetCount(); ++i) forget(node->GetChild(i));
            node->DeleteChildren();
          }
          break;
      }
    }
    ExpectStepAsAWalkOfEverything();
  }
  EXPECT_GT(scene.GetObjects()->GetProgressingCount(), 0);
}

TEST_F(SceneSteps, CopiedOrReadCollectionsAndEventsAreReachedOnceInTheTree) {
  TGLBaseSceneObject source;
  source.SetHint("copy");
  source.GetEffects()->Add(std::make_unique<StepEffect>());
  source.OnProgress = Logging(&source);
  auto* idle = scene.GetObjects()->AddNewChild<IdleObject>();
  auto* copy = idle->AddNewChild<TGLBaseSceneObject>();
  copy->Assign(&source);  // takes the event too, which names the source
  copy->SetHint("copy");
  log.clear();
  scene.Progress(0.1, 0.1);
  EXPECT_EQ(log, (std::vector<std::string>{"e:copy", "copy"}));
  EXPECT_EQ(idle->GetProgressingCount(), 1);

  // Collections read from their stored form count as they are read.
  RegisterXCollectionItemClass(StepBehaviour::StaticClass());
  TGLBaseSceneObject stored;
  stored.GetBehaviours()->Add(std::make_unique<StepBehaviour>());
  auto* reader = idle->AddNewChild<TGLBaseSceneObject>();
  reader->SetHint("read");
  reader->ReadBehavioursData(*stored.WriteBehavioursData());
  copy->Assign(&stored);  // no event, no effects: nothing left to step but its copied behaviour
  copy->SetHint("copy");
  ExpectStepAsAWalkOfEverything();
  EXPECT_EQ(log, (std::vector<std::string>{"b:read", "b:copy"}));
  UnregisterXCollectionItemClass(StepBehaviour::StaticClass());
}

TEST_F(SceneSteps, AStepThatTakesChildrenOutOrAddsSomeGoesOnWithThoseThereFromTheStart) {
  TGLBaseSceneObject* root = scene.GetObjects();
  std::vector<TGLBaseSceneObject*> children;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    children.push_back(root->AddNewChild<TGLBaseSceneObject>());
    children.back()->SetHint(name);
    children.back()->OnProgress = Logging(children.back());
  }
  // "e" frees "d" and "b" and adds "f" first; "c" moves "a" away and back.
  children[4]->OnProgress = [&](TObject*, double, double) {
    log.push_back("e");
    root->Remove(children[3], false);
    root->Remove(children[1], false);
    auto* added = root->AddNewChildFirst<TGLBaseSceneObject>();
    added->SetHint("f");
    added->OnProgress = Logging(added);
  };
  children[2]->OnProgress = [&](TObject*, double, double) {
    log.push_back("c");
    auto* holder = root->AddNewChild<TGLBaseSceneObject>();
    children[0]->MoveTo(holder);
    children[0]->MoveTo(root);
  };
  scene.Progress(0.1, 0.1);
  EXPECT_EQ(log, (std::vector<std::string>{"e", "c", "a"}));
  // The next step: the freshly ordered children, "a" last now.
  children[4]->OnProgress = Logging(children[4]);
  children[2]->OnProgress = Logging(children[2]);
  log.clear();
  scene.Progress(0.1, 0.2);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "e", "c", "f"}));
}

}  // namespace
