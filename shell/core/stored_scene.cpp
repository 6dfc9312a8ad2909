/*
 * Builds a fixed 3D scene in code, with no scene file: a library of five named materials, a bitmap
 * height source, and a tree of sky, cubes, planes, ground, sprites, light, solid, disk, rain line,
 * frustum, sphere and camera, plus a cadencer and a fire manager bound to the scene. The
 * constructor fills the material library before the objects, which point at it and name its
 * materials, and creates the height source before the terrain renderer points at it.
 * LoadHeightPicture later fills that source's picture, and ShowGround hides whichever of the two
 * ground objects is not in use. ApplyStoredViewerSettings binds the built camera and a grey fog to
 * a scene buffer.
 */
#include "shell/core/stored_scene.h"

#include "client/fog_distances.h"
#include "client/texture_loading.h"
#include "engine/cadencer.h"
#include "engine/camera.h"
#include "engine/face_properties.h"
#include "engine/gl_color.h"
#include "engine/gl_coordinates.h"
#include "engine/light_source.h"
#include "engine/material.h"
#include "engine/material_library.h"
#include "engine/scene.h"
#include "engine/scene_buffer.h"
#include "engine/fog_environment.h"
#include "engine/texture.h"
#include "imaging/image_library.h"
#include "objects/disk.h"
#include "objects/dummy_cube.h"
#include "objects/extrusion_solid.h"
#include "objects/fire_effect.h"
#include "objects/frustum.h"
#include "objects/height_data_bitmap.h"
#include "objects/height_field.h"
#include "objects/lines.h"
#include "objects/plane.h"
#include "objects/sky_dome.h"
#include "objects/sphere.h"
#include "objects/sprite.h"
#include "objects/terrain_renderer.h"
#include "platform/base/path_resolve.h"
#include "platform/picture/picture.h"

namespace {

// Creates the child under the parent and names it; the names matter, since ShowGround finds
// "HeightField" and "TerrainRenderer" by name through FindSceneObject.
template <class T>
T* AddNamed(TGLBaseSceneObject& parent, const char* name) {
  T* object = parent.AddNewChild<T>();
  object->SetName(name);
  return object;
}

// Both vectors carry w = 0, as directions rather than points.
void Place(TGLBaseSceneObject& object, const TVector4f& direction, const TVector4f& up) {
  object.GetDirection()->SetVector(direction);
  object.GetUp()->SetVector(up);
}

TGLDummyCube* AddCube(TGLBaseSceneObject& parent, const char* name, TGLObjectsSorting sorting, float size) {
  auto* cube = AddNamed<TGLDummyCube>(parent, name);
  cube->SetObjectsSorting(sorting);
  cube->SetCubeSize(size);
  return cube;
}

void SetColor(TGLColor* color, const TVector4f& value) { color->SetColor(value); }

// The sea and the undersea: planes of the same stored values but direction
// and blending.
TGLPlane* AddSeaPlane(TGLBaseSceneObject& parent, const char* name, const TVector4f& direction,
                      TGLMaterialLibrary& library) {
  // Sea and undersea share these values; only the direction passed in differs, and the caller adds
  // transparency to the undersea alone.
  auto* plane = AddNamed<TGLPlane>(parent, name);
  Place(*plane, direction, {0, 0, 1, 0});
  plane->GetPosition()->SetPoint(-100, 1.2f, 207);
  plane->GetScale()->SetVector(512, 512, 0);
  TGLMaterial& material = *plane->GetMaterial();
  SetColor(material.GetFrontProperties()->GetDiffuse(), {0, 0, 0, 1});
  SetColor(material.GetBackProperties()->GetDiffuse(), {0, 0, 0, 1});
  material.GetFrontProperties()->SetShininess(50);
  material.SetMaterialLibrary(&library);
  // A unit plane, so its size on each side comes from the scale: 512 by 512.
  plane->SetHeight(1);
  plane->SetWidth(1);
  plane->SetNoZWrite(false);
  return plane;
}

}  // namespace

StoredScene::StoredScene()
    : FMaterialLibrary(std::make_unique<TGLMaterialLibrary>()),
      FHeightSource(std::make_unique<TGLBitmapHDS>()),
      FScene(std::make_unique<TGL3DScene>()),
      FCadencer(std::make_unique<TGLCadencer>()),
      FFireFXManager(std::make_unique<TGLFireFXManager>()) {
  FMaterialLibrary->SetName("staticmateriallibrary");
  // The materials exist before BuildObjects runs, so the objects that name "aerial" or "small"
  // find them in the library.
  BuildMaterials();

  FHeightSource->SetName("GLBitmapHDS1");
  // Samples outside the picture are not wrapped around to its other side.
  FHeightSource->SetInfiniteWrap(false);
  FHeightSource->SetMaxPoolSize(0);

  FScene->SetName("GL3DScene1");
  FScene->SetObjectsSorting(osNone);
  // Runs after the height source is set up, because the terrain renderer takes
  // FHeightSource.get().
  BuildObjects();

  FCadencer->SetName("GLCadencer1");
  // The cadencer is tied to the scene but stays disabled here, so it does not advance anything
  // until enabled.
  FCadencer->SetEnabled(false);
  FCadencer->SetScene(FScene.get());

  TGLFireFXManager& fire = *FFireFXManager;
  fire.SetName("GLFireFXManager1");
  fire.SetCadencer(FCadencer.get());
  fire.SetMaxParticles(16);
  fire.SetParticleSize(0.15f);
  fire.GetInnerColor()->SetColor({1, 1, 1, 1});
  fire.SetFireDensity(0.6f);
  fire.SetFireEvaporation(1);
  fire.SetParticleLife(1);
  fire.SetFireRadius(0.15f);
  fire.SetParticleInterval(20);
  fire.SetUseInterval(false);
  fire.SetDisabled(false);
  fire.SetPaused(false);
}

StoredScene::~StoredScene() {
  // Released one by one in an explicit order, each before what it points at: the fire manager uses
  // the cadencer, the cadencer the scene, the terrain the height source, and the objects the
  // material library. This does not rely on the members' declaration order.
  FFireFXManager.reset();
  FCadencer.reset();
  FScene.reset();
  FHeightSource.reset();
  FMaterialLibrary.reset();
}

// Returns false with a failure recorded on the picture when the file is missing. A read error is
// also recorded and then rethrown, so the caller sees the exception and the picture keeps its
// message.
bool StoredScene::LoadHeightPicture(const std::string& programFolder) {
  // The stored relative name has its separators normalized before being joined to the program
  // folder, which must already end in a separator.
  const std::string file = programFolder + NormalizeSeparators(kHeightPictureFile);
  Picture& heights = FHeightSource->GetPicture();
  const std::optional<std::string> path = FindExistingPath(file);
  if (!path) {
    heights.SetLoadFailure(PictureReadFailure(file, "there is no such file"));
    return false;
  }
  // Stored pictures are read before the start-up registers the formats.
  StartImageLibrary();
  // The terrain samples at most the height source's largest grey bitmap: a
  // wider picture is read at that size, in grey, all the heights keep of it.
  try {
    heights.SetBitmap(LoadPictureWithin(*path, TGLBitmapHDS::kMaxBitmapSize, pf8bit));
  } catch (const std::exception& e) {
    heights.SetLoadFailure(e.what());
    throw;
  }
  return true;
}

void StoredScene::ShowGround(bool terrainRenderer) {
  // true hides the HeightField and leaves the TerrainRenderer, false does the reverse. It only
  // ever hides, so an object hidden by an earlier call stays hidden, and a missing name changes
  // nothing.
  const char* hidden = terrainRenderer ? "HeightField" : "TerrainRenderer";
  if (TGLBaseSceneObject* object = FScene->FindSceneObject(hidden)) object->SetVisible(false);
}

void StoredScene::BuildMaterials() {
  TGLLibMaterials& materials = *FMaterialLibrary->GetMaterials();
  // Appends a new library item and names it; the names are how objects refer to the items,
  // "aerial" by the terrain and "small" by Sprite1.
  auto add = [&](const char* name) {
    TGLLibMaterial* item = materials.Add();
    item->SetName(name);
    return item;
  };

  TGLMaterial& elevation = *add("elevation")->GetMaterial();
  SetColor(elevation.GetFrontProperties()->GetAmbient(), {0, 0, 0, 1});
  SetColor(elevation.GetFrontProperties()->GetDiffuse(), {0, 0, 0, 1});
  SetColor(elevation.GetFrontProperties()->GetEmission(), {0.2f, 0.2f, 0.2f, 0.992f});
  elevation.SetBlendingMode(bmTransparency);
  elevation.SetMaterialOptions({moIgnoreFog});
  elevation.GetTexture()->SetTextureMode(tmBlend);
  elevation.GetTexture()->SetDisabled(false);

  TGLMaterial& aerial = *add("aerial")->GetMaterial();
  SetColor(aerial.GetFrontProperties()->GetEmission(), {1, 1, 1, 1});
  aerial.SetBlendingMode(bmTransparency);
  aerial.GetTexture()->SetMinFilter(miLinear);
  aerial.GetTexture()->SetTextureMode(tmModulate);
  aerial.GetTexture()->SetDisabled(false);

  TGLLibMaterial* detailsItem = add("details");
  TGLMaterial& details = *detailsItem->GetMaterial();
  SetColor(details.GetFrontProperties()->GetEmission(), {1, 1, 1, 1});
  details.GetTexture()->SetTextureMode(tmModulate);
  details.GetTexture()->SetTextureFormat(tfLuminance);
  details.GetTexture()->SetCompression(tcStandard);
  details.GetTexture()->SetDisabled(false);
  // Texture coordinates on the details material are scaled down a thousandfold on each axis.
  detailsItem->GetTextureScale()->SetVector(0.001f, 0.001f, 0.001f);

  // "big" keeps every default except an enabled texture.
  add("big")->GetMaterial()->GetTexture()->SetDisabled(false);

  TGLMaterial& small = *add("small")->GetMaterial();
  small.SetBlendingMode(bmTransparency);
  // Texture pixels of pure black become transparent.
  small.GetTexture()->SetImageAlpha(tiaSuperBlackTransparent);
  small.GetTexture()->SetTextureMode(tmModulate);
  small.GetTexture()->SetDisabled(false);
}

// One place for every stored object, in the stored order.
void StoredScene::BuildObjects() {
  // Children appear under their parent in call order, which is also the order the stored scene
  // listed them.
  TGLBaseSceneObject& root = *FScene->GetObjects();
  TGLMaterialLibrary& library = *FMaterialLibrary;

  auto* sky = AddNamed<TGLSkyDome>(root, "SkyDome");
  sky->SetObjectsSorting(osNone);
  Place(*sky, {0, 1, 0, 0}, {-1, 0, 0, 0});
  sky->GetPosition()->SetPoint(0, -0.2f, 0);
  sky->SetOptions(sdoTwinkle);
  TSkyDomeBands& bands = *sky->GetBands();
  while (bands.GetCount() < 6) bands.Add();
  TSkyDomeBand& band0 = *bands.GetItems(0);
  band0.SetStartAngle(0);
  band0.SetStopAngle(20);
  band0.GetStartColor()->SetColor({0.901961f, 0.901961f, 1, 1});
  band0.GetStopColor()->SetColor({0.705882f, 0.815686f, 0.933333f, 1});
  TSkyDomeBand& band1 = *bands.GetItems(1);
  band1.SetStartAngle(20);
  band1.SetStopAngle(90);
  band1.GetStartColor()->SetColor({0.706f, 0.816f, 0.933f, 1});
  band1.GetStopColor()->SetColor({0.333333f, 0.509804f, 0.886275f, 1});
  band1.SetStacks(4);

  AddCube(root, "Intermediatecube2", osRenderFarthestFirst, 1);
  AddCube(root, "Intermediatecube3", osInherited, 1);
  TGLDummyCube* statics = AddCube(root, "Staticcube", osRenderFarthestFirst, 1);

  auto* clouds = AddNamed<TGLPlane>(*statics, "pnclouds");
  Place(*clouds, {0, -1, 0, 0}, {0, 0, -1, 0});
  clouds->GetPosition()->SetPoint(0, 15, 0);
  clouds->GetScale()->SetVector(2000, 2000, 1);
  clouds->GetMaterial()->SetMaterialOptions({moIgnoreFog, moNoLighting});
  clouds->GetMaterial()->SetMaterialLibrary(&library);
  clouds->SetHeight(1);
  clouds->SetWidth(1);
  // The cloud plane spans 2000 units, and its texture repeats 15 times each way, about 133 units
  // per repeat.
  clouds->SetXTiles(15);
  clouds->SetYTiles(15);
  clouds->SetNoZWrite(false);

  AddSeaPlane(*statics, "pnsea", {0, 1, 0, 0}, library);
  TGLPlane* undersea = AddSeaPlane(*statics, "pnundersea", {0, -1, 0, 0}, library);
  undersea->GetMaterial()->SetBlendingMode(bmTransparency);

  // The ground when the terrain renderer is not used: its height event
  // answers nothing, so the surface lies flat.
  auto* field = AddNamed<TGLHeightField>(*statics, "HeightField");
  Place(*field, {0, 1, 0, 0}, {0, 0, 1, 0});
  field->GetScale()->SetVector(256, 256, 1);
  // Both axes are sampled up to 1 in steps of 0.01, a hundred steps per unit of the field before
  // its 256 scale.
  for (TGLSamplingScale* scale : {field->GetXSamplingScale(), field->GetYSamplingScale()}) {
    scale->SetMax(1);
    scale->SetStep(0.01f);
  }
  field->SetOptions({hfoTextureCoordinates});
  field->SetOnGetHeight([](float, float, float&, TVector4f&, TTexPoint&) {});

  auto* terrain = AddNamed<TGLTerrainRenderer>(*statics, "TerrainRenderer");
  terrain->SetObjectsSorting(osNone);
  Place(*terrain, {0, 1, 0, 0}, {0, 0, 1, 0});
  // Heights are drawn at one twentieth of their data values, while x and y keep full scale.
  terrain->GetScale()->SetVector(1, 1, 0.05f);
  terrain->SetMaterialLibrary(&library);
  terrain->GetMaterial()->SetMaterialLibrary(&library);
  terrain->GetMaterial()->SetLibMaterialName("aerial");
  terrain->SetHeightDataSource(FHeightSource.get());
  // Tiles of 256 height samples, each with its own texture.
  terrain->SetTileSize(256);
  terrain->SetTilesPerTexture(1);
  terrain->SetCLODPrecision(1);

  AddCube(root, "Intermediatecube", osRenderFarthestFirst, 1);
  AddCube(root, "Mobsquare", osRenderFarthestFirst, 1);
  TGLDummyCube* nullCube = AddCube(root, "Nullcube", osInherited, 1);

  auto* nullSphere = AddNamed<TGLSphere>(*nullCube, "spnull");
  nullSphere->GetDirection()->SetVector(1, 0, 0);
  nullSphere->GetMaterial()->SetMaterialLibrary(&library);
  // Normals face inward, so the sphere of radius 5 is lit as seen from inside.
  nullSphere->SetNormalDirection(ndInside);
  nullSphere->SetRadius(5);

  auto* nullPlane = AddNamed<TGLPlane>(*nullCube, "pnnullplane");
  Place(*nullPlane, {0, 1, 0, 0}, {0, 0, -1, 0});
  nullPlane->GetMaterial()->SetMaterialLibrary(&library);
  nullPlane->SetHeight(7);
  nullPlane->SetWidth(7);
  nullPlane->SetNoZWrite(false);

  auto* sprite1 = AddNamed<TGLSprite>(root, "Sprite1");
  sprite1->SetVisible(false);
  sprite1->GetMaterial()->SetMaterialLibrary(&library);
  sprite1->GetMaterial()->SetLibMaterialName("small");
  sprite1->SetWidth(0.4f);
  sprite1->SetHeight(0.4f);
  sprite1->SetNoZWrite(false);
  sprite1->SetMirrorU(false);
  sprite1->SetMirrorV(false);

  // Kept in FLight for later use; it is created switched off, an omni light whose spot settings
  // have no narrowing (cutoff 180).
  FLight = AddNamed<TGLLightSource>(root, "gllight");
  FLight->SetConstAttenuation(1);
  FLight->SetLinearAttenuation(0.5f);
  FLight->SetLightStyle(lsOmni);
  FLight->SetShining(false);
  FLight->SetSpotCutOff(180);
  FLight->GetSpotDirection()->SetVector(0, -1, 0);

  // A unit square notched from its bottom edge, a slab 0.1 high.
  auto* houseBase = AddNamed<TGLExtrusionSolid>(root, "eshousebase");
  houseBase->GetDirection()->SetVector(0, 0, 1);
  SetColor(houseBase->GetMaterial()->GetFrontProperties()->GetEmission(), {0.439216f, 0.858824f, 0.576471f, 1});
  const TAffineVector contours[2][4] = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                        {{0.3f, 0, 0}, {0.6f, 0, 0}, {0.6f, 0.8f, 0}, {0.3f, 0.8f, 0}}};
  // The second contour lies inside the first and meets its bottom edge from x 0.3 to 0.6, 0.8
  // high, cutting the notch. The outside part plus the start and stop polygons give the walls and
  // both faces of the slab.
  for (const auto& contour : contours) {
    TGLContourNodes* nodes = houseBase->GetContours()->Add()->GetNodes();
    for (const TAffineVector& point : contour) nodes->AddNode(point);
  }
  houseBase->SetParts({espOutside, espStartPolygon, espStopPolygon});
  houseBase->SetHeight(0.1f);
  houseBase->SetMinSmoothAngle(5);

  auto* sprite2 = AddNamed<TGLSprite>(root, "Sprite2");
  sprite2->SetVisible(false);
  sprite2->GetMaterial()->SetBlendingMode(bmTransparency);
  // Pixels with the colour of the texture's top-left pixel become transparent.
  sprite2->GetMaterial()->GetTexture()->SetImageAlpha(tiaTopLeftPointColorTransparent);
  sprite2->SetWidth(4);
  sprite2->SetHeight(2);
  sprite2->SetNoZWrite(false);
  sprite2->SetMirrorU(false);
  sprite2->SetMirrorV(false);

  auto* disk = AddNamed<TGLDisk>(root, "Disk1");
  disk->SetVisible(false);
  Place(*disk, {0, 1, 0, 0}, {0, 0, 1, 0});
  TGLMaterial& diskMaterial = *disk->GetMaterial();
  SetColor(diskMaterial.GetBackProperties()->GetDiffuse(), {0.2f, 0.2f, 0.2f, 1});
  SetColor(diskMaterial.GetBackProperties()->GetEmission(), {0, 0, 0, 0});
  // The front is mostly transparent (alpha 0.2) under transparency blending; the back is darker
  // grey.
  SetColor(diskMaterial.GetFrontProperties()->GetDiffuse(), {0.65f, 0.65f, 0.65f, 0.2f});
  SetColor(diskMaterial.GetFrontProperties()->GetEmission(), {0, 0, 0, 0.4f});
  SetColor(diskMaterial.GetFrontProperties()->GetSpecular(), {0, 0, 0, 0});
  diskMaterial.SetBlendingMode(bmTransparency);
  disk->SetOuterRadius(0.07f);
  disk->SetSweepAngle(360);

  // A rain cube of size 2 holding one line from (0,0,0) to (0,1,0), a unit vertical streak with
  // its end nodes not drawn.
  TGLDummyCube* rain = AddCube(root, "Raincube", osInherited, 2);
  auto* rainLine = AddNamed<TGLLines>(*rain, "rainline");
  rainLine->SetAntiAliased(true);
  rainLine->GetLineColor()->SetColor({0.505f, 0.505f, 0.505f, 0.1f});
  rainLine->AddNode(0, 0, 0);
  rainLine->AddNode(0, 1, 0);
  rainLine->SetNodesAspect(lnaInvisible);
  rainLine->SetOptions({});

  AddNamed<TGLFrustrum>(root, "Frustrum1")->SetVisible(false);

  AddNamed<TGLSphere>(root, "GLSphere3")->SetRadius(0.5f);

  // The camera goes under the scene's cameras, not its objects, and is kept in FCamera. It starts
  // at z = -5 and sees up to 1000 units away.
  FCamera = AddNamed<TGLCamera>(*FScene->GetCameras(), "GLCamera");
  FCamera->SetDepthOfView(1000);
  FCamera->SetFocalLength(25);
  FCamera->GetPosition()->SetPoint(0, 0, -5);
  FCamera->GetUp()->SetVector(0, 1, 0);
}

// A free function: binds the given camera to the buffer and switches on a light grey fog. The fog
// runs between the clear-weather distances from fog_distances, converted to float because the
// buffer takes floats.
void ApplyStoredViewerSettings(TGL3DSceneBuffer& buffer, TGLCamera* camera) {
  buffer.SetCamera(camera);
  TGLFogEnvironment& fog = *buffer.GetFogEnvironment();
  fog.GetFogColor()->SetColor({0.8f, 0.8f, 0.8f, 1});
  fog.SetFogStart(static_cast<float>(fog_distances::kClearStart));
  fog.SetFogEnd(static_cast<float>(fog_distances::kClearEnd));
  buffer.SetFogEnable(true);
}
