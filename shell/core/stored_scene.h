#pragma once
// The main window's stored scene and the engine components around it: the
// scene "GL3DScene1" with its objects in their stored order, names and
// values, the material library "staticmateriallibrary" with its five
// materials, the cadencer "GLCadencer1", the fire-effect template
// "GLFireFXManager1" and the height source "GLBitmapHDS1".
//
// The client core (TMud) never creates these; it reaches them in three ways,
// so names, order and values are fixed:
// - by name in the scene (the name search ignores case): the camera, the
//   sky dome, the clouds, sea, undersea and null planes, the null sphere,
//   the static, intermediate, monster, null and rain cubes, the rain line
//   and the terrain renderer; and by name in the library, "aerial";
// - handed to it by the main window when it is created
//   (Tfmtallowmer3dclient::NewMud): the scene, the material library, the
//   fire-effect template, the light "gllight" and the height source;
// - set up for it by the main window at start-up: the detail map goes into
//   the library's material 3 ("big") and the elevation picture into
//   material 0 ("elevation"), by their index.
//
// Nothing here needs a GL context or a window: tests and benchmarks build
// the same scene as the program. The viewer's part (camera, fog) is applied
// to a scene buffer by ApplyStoredViewerSettings.

#include <memory>
#include <string>

class Picture;
class TGL3DScene;
class TGL3DSceneBuffer;
class TGLBitmapHDS;
class TGLCadencer;
class TGLCamera;
class TGLFireFXManager;
class TGLLightSource;
class TGLMaterialLibrary;

class StoredScene {
public:
  // The world's file of the stored height picture, relative to the program
  // folder.
  static constexpr const char* kHeightPictureFile = "maps\\elevation.bmp";

  StoredScene();
  // The cadencer and the scene's users go before the scene.
  ~StoredScene();
  StoredScene(const StoredScene&) = delete;
  StoredScene& operator=(const StoredScene&) = delete;

  // Loads the stored height picture of a program folder into the height
  // source; false (picture left empty) when the folder has none. The
  // picture records why it stays empty (Picture::GetLoadFailure): no file,
  // or the reason a damaged one raised.
  bool LoadHeightPicture(const std::string& programFolder);
  // The ground the view shows: the terrain renderer, or the flat height
  // field; the other is hidden.
  void ShowGround(bool terrainRenderer);

  TGL3DScene* GetScene() const { return FScene.get(); }
  TGLMaterialLibrary* GetMaterialLibrary() const { return FMaterialLibrary.get(); }
  TGLCadencer* GetCadencer() const { return FCadencer.get(); }
  TGLFireFXManager* GetFireFXManager() const { return FFireFXManager.get(); }
  TGLBitmapHDS* GetHeightSource() const { return FHeightSource.get(); }
  TGLCamera* GetCamera() const { return FCamera; }
  TGLLightSource* GetLight() const { return FLight; }

private:
  void BuildMaterials();
  void BuildObjects();

  std::unique_ptr<TGLMaterialLibrary> FMaterialLibrary;
  std::unique_ptr<TGLBitmapHDS> FHeightSource;
  std::unique_ptr<TGL3DScene> FScene;
  std::unique_ptr<TGLCadencer> FCadencer;
  std::unique_ptr<TGLFireFXManager> FFireFXManager;
  TGLCamera* FCamera = nullptr;
  TGLLightSource* FLight = nullptr;
};

// The stored viewer's values on a buffer: the camera, fog colour
// (0.8, 0.8, 0.8), fog on, from where a clear sky's fog starts to where it
// ends at a visual scale of 1 (client/fog_distances.h), until the client
// core sets the world's.
void ApplyStoredViewerSettings(TGL3DSceneBuffer& buffer, TGLCamera* camera);
