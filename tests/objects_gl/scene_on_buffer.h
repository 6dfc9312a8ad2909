#pragma once
// What the picture tests of a whole scene share: a scene with a camera,
// drawn through a scene buffer of kSize square on the off-screen context
// and read back as a top-down picture. A test sets up its camera and
// objects, then starts the buffer.

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/custom_scene_object.h"
#include "engine/material.h"
#include "engine/scene.h"
#include "engine/scene_buffer.h"
#include "platform/egl/egl_pbuffer_context.h"

// The object drawn in plain white whatever the light: its pixels show only
// what the fog does to them.
inline void WhiteUnlit(TGLCustomSceneObject& object) {
  TGLMaterial* material = object.GetMaterial();
  material->SetMaterialOptions({moNoLighting});
  TGLColor white(nullptr, clrWhite);
  material->GetFrontProperties()->SetDiffuse(&white);
  material->GetFrontProperties()->SetEmission(&white);
}

class SceneOnBuffer : public ::testing::Test {
protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    RegisterEglContextClass();
    camera = scene.GetCameras()->AddNewChild<TGLCamera>();
  }
  void TearDown() override {
    buffer.DestroyRenderingContext();
    UnRegisterEglContextClass();
  }

  void StartBuffer(TColor background) {
    buffer.SetBackgroundColor(background);
    buffer.Resize(kSize, kSize);
    buffer.SetCamera(camera);
    buffer.CreateRenderingContext(0, true);
  }

  RasterBuffer Picture() {
    RasterBuffer bitmap;
    bitmap.Width = kSize;
    bitmap.Height = kSize;
    buffer.RenderToBitmap(bitmap, 96);
    return bitmap;
  }

  TGL3DScene scene;
  TGL3DSceneBuffer buffer;
  TGLCamera* camera = nullptr;
};
